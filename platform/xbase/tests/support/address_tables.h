// The address book's three tables as field and tag descriptors, shared by the tests and the bench.
#pragma once

#include <string>
#include <vector>

#include "xbase/codes.h"

namespace qv::xbase::test {

// Describes table layouts as plain data, ready to be passed to Table::create. Each function below
// builds a new TableSpec, so a caller may change its copy freely. The order of the fields is part
// of the layout: the table test compares the header descriptors with it byte for byte.
struct TableSpec {
  std::vector<FieldSpec> fields;
  std::vector<TagSpec> tags;
};

inline TableSpec address_table() {
  TableSpec t;
  // Each call appends one field with no decimals, so the order of the calls is the order of the
  // fields.
  auto c = [&](const std::string& n, int w) { t.fields.push_back({n, 'C', w, 0}); };
  auto n = [&](const std::string& name, int w) { t.fields.push_back({name, 'N', w, 0}); };
  n("PERSON_ID", 20);
  c("ADDR1", 64); c("ADDR2", 64); c("CITY", 64); c("COMPANY", 128); c("TITLE", 64);
  c("FIRST_NAME", 64); c("LAST_NAME", 64); c("COUNTRY", 64); c("STATE", 64); c("ZIP", 16);
  n("DONOT_RING", 1); c("DIFF_GREET", 254); n("USE_DIFFG", 1); c("OTHER_RING", 254); n("USE_OTHER", 1);
  n("DONOT_ANSR", 1); n("ANS_HANGUP", 1); c("DATA_DESCR", 254); n("TERM_EMUL", 2); n("TRAN_PROTO", 2);
  n("BAUD_RATE", 2); n("PARITY", 2); n("FLOW_CTRL", 2); n("SEVEN_DATB", 1); n("ONE_STOPB", 1);
  n("SPEED_DIAL", 1);
  for (int i = 1; i <= 5; ++i) {
    c("EMAIL_ADR" + std::to_string(i), 128);
    c("EMAIL_DES" + std::to_string(i), 128);
  }
  for (int i = 1; i <= 8; ++i) c("NUM_DES" + std::to_string(i), 64);
  // The seven fields of one number slot stay together: all of slot 1 from NUM_CTRY1 to NT_STR1,
  // then slot 2.
  for (int i = 1; i <= 8; ++i) {
    std::string s = std::to_string(i);
    c("NUM_CTRY" + s, 5); c("HNUM_ARA" + s, 6); c("NUM_AREA" + s, 6); c("HNUM_" + s, 21); c("NUM_" + s, 21);
    n("NUM_TYPE" + s, 3); c("NT_STR" + s, 20);
  }
  n("DEF_NUM", 10); n("DEF_TYPE", 3); c("DEFNT_STR", 20); n("MAPI_ENTRY", 1); c("DISP_NAME", 254);
  // The one memo field in the three layouts.
  t.fields.push_back({"NOTES", 'M', 10, 0});
  c("SORT", 64);
  std::vector<std::string> tagged = {"PERSON_ID", "FIRST_NAME", "LAST_NAME"};
  for (int i = 1; i <= 8; ++i) {
    tagged.push_back("HNUM_" + std::to_string(i));
    tagged.push_back("NT_STR" + std::to_string(i));
  }
  tagged.push_back("DEF_NUM");
  tagged.push_back("DEFNT_STR");
  // A tag carries the name of its field and has that field as its expression. The header test
  // finds tagged fields by comparing these names, so they must stay equal.
  for (const auto& name : tagged) t.tags.push_back({name, name, "", false, false});
  return t;
}

inline TableSpec group_info_table() {
  return {{{"GROUP_NAME", 'C', 35, 0}, {"GROUP_ID", 'N', 20, 0}}, {{"GROUP_ID", "GROUP_ID", "", false, false}}};
}

inline TableSpec group_data_table() {
  return {{{"GROUP_ID", 'N', 20, 0}, {"PERSON_ID", 'N', 20, 0}},
          {{"GROUP_ID", "GROUP_ID", "", false, false}, {"PERSON_ID", "PERSON_ID", "", false, false}}};
}

}  // namespace qv::xbase::test
