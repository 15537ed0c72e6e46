// The ADDRESS layouts of the file format, field by field.
#include "address_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "temp_root.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace contactbook::test {

// ADDRESS, field by field as the format gives it: name, type, width, tagged.
const std::vector<Descriptor> kAddressFields = {
    {"PERSON_ID", 'N', 20, true},
    {"ADDR1", 'C', 64, false},
    {"ADDR2", 'C', 64, false},
    {"CITY", 'C', 64, false},
    {"COMPANY", 'C', 128, false},
    {"TITLE", 'C', 64, false},
    {"FIRST_NAME", 'C', 64, true},
    {"LAST_NAME", 'C', 64, true},
    {"COUNTRY", 'C', 64, false},
    {"STATE", 'C', 64, false},
    {"ZIP", 'C', 16, false},
    {"DONOT_RING", 'N', 1, false},
    {"DIFF_GREET", 'C', 254, false},
    {"USE_DIFFG", 'N', 1, false},
    {"OTHER_RING", 'C', 254, false},
    {"USE_OTHER", 'N', 1, false},
    {"DONOT_ANSR", 'N', 1, false},
    {"ANS_HANGUP", 'N', 1, false},
    {"DATA_DESCR", 'C', 254, false},
    {"TERM_EMUL", 'N', 2, false},
    {"TRAN_PROTO", 'N', 2, false},
    {"BAUD_RATE", 'N', 2, false},
    {"PARITY", 'N', 2, false},
    {"FLOW_CTRL", 'N', 2, false},
    {"SEVEN_DATB", 'N', 1, false},
    {"ONE_STOPB", 'N', 1, false},
    {"SPEED_DIAL", 'N', 1, false},
    {"EMAIL_ADR1", 'C', 128, false},
    {"EMAIL_DES1", 'C', 128, false},
    {"EMAIL_ADR2", 'C', 128, false},
    {"EMAIL_DES2", 'C', 128, false},
    {"EMAIL_ADR3", 'C', 128, false},
    {"EMAIL_DES3", 'C', 128, false},
    {"EMAIL_ADR4", 'C', 128, false},
    {"EMAIL_DES4", 'C', 128, false},
    {"EMAIL_ADR5", 'C', 128, false},
    {"EMAIL_DES5", 'C', 128, false},
    {"NUM_DES1", 'C', 64, false},
    {"NUM_DES2", 'C', 64, false},
    {"NUM_DES3", 'C', 64, false},
    {"NUM_DES4", 'C', 64, false},
    {"NUM_DES5", 'C', 64, false},
    {"NUM_DES6", 'C', 64, false},
    {"NUM_DES7", 'C', 64, false},
    {"NUM_DES8", 'C', 64, false},
    {"NUM_CTRY1", 'C', 5, false},
    {"HNUM_ARA1", 'C', 6, false},
    {"NUM_AREA1", 'C', 6, false},
    {"HNUM_1", 'C', 21, true},
    {"NUM_1", 'C', 21, false},
    {"NUM_TYPE1", 'N', 3, false},
    {"NT_STR1", 'C', 20, true},
    {"NUM_CTRY2", 'C', 5, false},
    {"HNUM_ARA2", 'C', 6, false},
    {"NUM_AREA2", 'C', 6, false},
    {"HNUM_2", 'C', 21, true},
    {"NUM_2", 'C', 21, false},
    {"NUM_TYPE2", 'N', 3, false},
    {"NT_STR2", 'C', 20, true},
    {"NUM_CTRY3", 'C', 5, false},
    {"HNUM_ARA3", 'C', 6, false},
    {"NUM_AREA3", 'C', 6, false},
    {"HNUM_3", 'C', 21, true},
    {"NUM_3", 'C', 21, false},
    {"NUM_TYPE3", 'N', 3, false},
    {"NT_STR3", 'C', 20, true},
    {"NUM_CTRY4", 'C', 5, false},
    {"HNUM_ARA4", 'C', 6, false},
    {"NUM_AREA4", 'C', 6, false},
    {"HNUM_4", 'C', 21, true},
    {"NUM_4", 'C', 21, false},
    {"NUM_TYPE4", 'N', 3, false},
    {"NT_STR4", 'C', 20, true},
    {"NUM_CTRY5", 'C', 5, false},
    {"HNUM_ARA5", 'C', 6, false},
    {"NUM_AREA5", 'C', 6, false},
    {"HNUM_5", 'C', 21, true},
    {"NUM_5", 'C', 21, false},
    {"NUM_TYPE5", 'N', 3, false},
    {"NT_STR5", 'C', 20, true},
    {"NUM_CTRY6", 'C', 5, false},
    {"HNUM_ARA6", 'C', 6, false},
    {"NUM_AREA6", 'C', 6, false},
    {"HNUM_6", 'C', 21, true},
    {"NUM_6", 'C', 21, false},
    {"NUM_TYPE6", 'N', 3, false},
    {"NT_STR6", 'C', 20, true},
    {"NUM_CTRY7", 'C', 5, false},
    {"HNUM_ARA7", 'C', 6, false},
    {"NUM_AREA7", 'C', 6, false},
    {"HNUM_7", 'C', 21, true},
    {"NUM_7", 'C', 21, false},
    {"NUM_TYPE7", 'N', 3, false},
    {"NT_STR7", 'C', 20, true},
    {"NUM_CTRY8", 'C', 5, false},
    {"HNUM_ARA8", 'C', 6, false},
    {"NUM_AREA8", 'C', 6, false},
    {"HNUM_8", 'C', 21, true},
    {"NUM_8", 'C', 21, false},
    {"NUM_TYPE8", 'N', 3, false},
    {"NT_STR8", 'C', 20, true},
    {"DEF_NUM", 'N', 10, true},
    {"DEF_TYPE", 'N', 3, false},
    {"DEFNT_STR", 'C', 20, true},
    {"MAPI_ENTRY", 'N', 1, false},
    {"DISP_NAME", 'C', 254, false},
    {"NOTES", 'M', 10, false},
    {"SORT", 'C', 64, false},
};
// Written out whole because it differs in kind, not just in widths: NUM_TYPE and DEF_TYPE are text
// of 20, there are five phone slots instead of eight, and only PERSON_ID is tagged. Its country
// and area widths of 4 and 5 are also larger than the 3 of layouts 2 and 3.
const std::vector<Descriptor> kVersion1Fields = {
    {"PERSON_ID", 'N', 20, true},
    {"ADDR1", 'C', 64, false},
    {"ADDR2", 'C', 64, false},
    {"CITY", 'C', 64, false},
    {"COMPANY", 'C', 128, false},
    {"FIRST_NAME", 'C', 64, false},
    {"LAST_NAME", 'C', 64, false},
    {"COUNTRY", 'C', 64, false},
    {"STATE", 'C', 2, false},
    {"ZIP", 'C', 10, false},
    {"DONOT_RING", 'N', 1, false},
    {"DIFF_GREET", 'C', 254, false},
    {"USE_DIFFG", 'N', 1, false},
    {"OTHER_RING", 'C', 254, false},
    {"USE_OTHER", 'N', 1, false},
    {"DONOT_ANSR", 'N', 1, false},
    {"ANS_HANGUP", 'N', 1, false},
    {"DATA_DESCR", 'C', 254, false},
    {"TERM_EMUL", 'N', 2, false},
    {"TRAN_PROTO", 'N', 2, false},
    {"BAUD_RATE", 'N', 2, false},
    {"PARITY", 'N', 2, false},
    {"FLOW_CTRL", 'N', 2, false},
    {"SEVEN_DATB", 'N', 1, false},
    {"ONE_STOPB", 'N', 1, false},
    {"SPEED_DIAL", 'N', 1, false},
    {"EMAIL_ADR1", 'C', 128, false},
    {"EMAIL_DES1", 'C', 128, false},
    {"EMAIL_ADR2", 'C', 128, false},
    {"EMAIL_DES2", 'C', 128, false},
    {"EMAIL_ADR3", 'C', 128, false},
    {"EMAIL_DES3", 'C', 128, false},
    {"EMAIL_ADR4", 'C', 128, false},
    {"EMAIL_DES4", 'C', 128, false},
    {"EMAIL_ADR5", 'C', 128, false},
    {"EMAIL_DES5", 'C', 128, false},
    {"NUM_DES1", 'C', 64, false},
    {"NUM_DES2", 'C', 64, false},
    {"NUM_DES3", 'C', 64, false},
    {"NUM_DES4", 'C', 64, false},
    {"NUM_DES5", 'C', 64, false},
    {"NUM_CTRY1", 'C', 4, false},
    {"HNUM_ARA1", 'C', 5, false},
    {"NUM_AREA1", 'C', 5, false},
    {"HNUM_1", 'C', 21, false},
    {"NUM_1", 'C', 21, false},
    {"NUM_TYPE1", 'C', 20, false},
    {"NUM_CTRY2", 'C', 4, false},
    {"HNUM_ARA2", 'C', 5, false},
    {"NUM_AREA2", 'C', 5, false},
    {"HNUM_2", 'C', 21, false},
    {"NUM_2", 'C', 21, false},
    {"NUM_TYPE2", 'C', 20, false},
    {"NUM_CTRY3", 'C', 4, false},
    {"HNUM_ARA3", 'C', 5, false},
    {"NUM_AREA3", 'C', 5, false},
    {"HNUM_3", 'C', 21, false},
    {"NUM_3", 'C', 21, false},
    {"NUM_TYPE3", 'C', 20, false},
    {"NUM_CTRY4", 'C', 4, false},
    {"HNUM_ARA4", 'C', 5, false},
    {"NUM_AREA4", 'C', 5, false},
    {"HNUM_4", 'C', 21, false},
    {"NUM_4", 'C', 21, false},
    {"NUM_TYPE4", 'C', 20, false},
    {"NUM_CTRY5", 'C', 4, false},
    {"HNUM_ARA5", 'C', 5, false},
    {"NUM_AREA5", 'C', 5, false},
    {"HNUM_5", 'C', 21, false},
    {"NUM_5", 'C', 21, false},
    {"NUM_TYPE5", 'C', 20, false},
    {"DEF_NUM", 'N', 10, false},
    {"DEF_TYPE", 'C', 20, false},
    {"NOTES", 'M', 10, false},
};

namespace {

// What each older layout changes against the next newer one: a width, or 0 for a field it lacks.
struct Difference {
  // The newest layout that has the change; it also holds for the older ones down to 2.
  int version;
  std::string field;
  // The resulting width itself, not an amount to take off.
  int width;
};

// Four single changes and five for each of the eight slots, 44 in all. A field may appear under
// two versions: NUM_AREA1 is 6 wide in layout 6, 5 in layouts 5 and 4, and 3 from layout 3 down.
// No field appears twice under one version, so the order of the entries is free.
std::vector<Difference> Differences() {
  std::vector<Difference> out = {{5, "ZIP", 10}, {4, "STATE", 2}, {3, "SORT", 0}, {2, "TITLE", 0}};
  for (int n = 1; n <= 8; ++n) {
    const std::string s = std::to_string(n);
    out.push_back({5, "HNUM_ARA" + s, 5});
    out.push_back({5, "NUM_AREA" + s, 5});
    out.push_back({3, "NUM_CTRY" + s, 3});
    out.push_back({3, "HNUM_ARA" + s, 3});
    out.push_back({3, "NUM_AREA" + s, 3});
  }
  return out;
}

}  // namespace

// Derives a layout by taking the current one back step by step. Version 6 skips the loop and
// returns the current fields; version 4 narrows ZIP, the area codes and STATE but keeps all 108
// fields; version 3 loses SORT, leaving 107, and version 2 also loses TITLE, leaving 106.
std::vector<Descriptor> LayoutDescriptors(int version) {
  if (version == 1) return kVersion1Fields;
  std::vector<Descriptor> fields = kAddressFields;
  // The steps must run from newest to oldest, since a later one overwrites an earlier width:
  // HNUM_ARA1 goes 6, 5, 3 for version 3. In the other order it would end at 5.
  for (int v = 5; v >= version; --v) {
    for (const Difference& d : Differences()) {
      if (d.version != v) continue;
      // Looked up by name, because an erased field shifts the positions of those after it.
      auto it = std::find_if(fields.begin(), fields.end(), [&](const Descriptor& f) { return f.name == d.field; });
      if (it == fields.end()) continue;
      if (d.width == 0) fields.erase(it);
      else it->width = d.width;
    }
  }
  return fields;
}

// The name starts at byte 0, the type is at 11, the width at 16 and the tag flag at 31; the other
// bytes stay zero. The longest names in the layouts have 10 characters, so the zero fill also ends
// the name before the type byte.
std::string DescriptorBytes(const Descriptor& d) {
  std::string bytes(32, '\0');
  std::memcpy(bytes.data(), d.name.data(), d.name.size());
  bytes[11] = d.type;
  // Widths above 127 keep their bit pattern in the char: 254 is stored as byte 0xFE.
  bytes[16] = static_cast<char>(d.width);
  bytes[31] = d.tagged ? 1 : 0;
  return bytes;
}

// Descriptors follow each other without a gap, so the current layout gives 108 * 32 = 3456 bytes;
// the table header before them is not included.
std::string DescriptorBytes(const std::vector<Descriptor>& fields) {
  std::string bytes;
  for (const Descriptor& d : fields) bytes += DescriptorBytes(d);
  return bytes;
}

// Numbers 0..43 come from the first list, 44..99 are eight phone slots of seven parts, and
// 100..107 come from the last list. This is not file order: TITLE is sixth in the file but has
// number 107. The caller must keep n within 0..107, as the lists are indexed directly.
std::string NumberedField(int n) {
  static const char* kFirst[] = {
      "PERSON_ID",  "ADDR1",      "ADDR2",      "CITY",       "COMPANY",    "FIRST_NAME", "LAST_NAME",
      "COUNTRY",    "STATE",      "ZIP",        "DONOT_RING", "DIFF_GREET", "USE_DIFFG",  "OTHER_RING",
      "USE_OTHER",  "DONOT_ANSR", "ANS_HANGUP", "DATA_DESCR", "TERM_EMUL",  "TRAN_PROTO", "BAUD_RATE",
      "PARITY",     "FLOW_CTRL",  "SEVEN_DATB", "ONE_STOPB",  "SPEED_DIAL", "EMAIL_ADR1", "EMAIL_DES1",
      "EMAIL_ADR2", "EMAIL_DES2", "EMAIL_ADR3", "EMAIL_DES3", "EMAIL_ADR4", "EMAIL_DES4", "EMAIL_ADR5",
      "EMAIL_DES5", "NUM_DES1",   "NUM_DES2",   "NUM_DES3",   "NUM_DES4",   "NUM_DES5",   "NUM_DES6",
      "NUM_DES7",   "NUM_DES8"};
  static const char* kSlot[] = {"NUM_CTRY", "HNUM_ARA", "NUM_AREA", "HNUM_", "NUM_", "NUM_TYPE", "NT_STR"};
  static const char* kLast[] = {"DEF_NUM", "DEF_TYPE", "DEFNT_STR", "MAPI_ENTRY", "DISP_NAME", "NOTES", "SORT", "TITLE"};
  if (n < 44) return kFirst[n];
  // For n = 65 the offset is 21: 21 % 7 = 0 picks NUM_CTRY and 21 / 7 + 1 = 4 the slot, giving
  // NUM_CTRY4.
  if (n < 100) return kSlot[(n - 44) % 7] + std::to_string((n - 44) / 7 + 1);
  return kLast[n - 100];
}

// The 25 numbers match the 'N' fields of the current layout. Those from 49 to 98 are seven apart,
// being NUM_TYPE of slots 1 to 8.
bool IsNumberedNumber(int n) {
  static const int kNumbers[] = {0,  10, 12, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25,
                                 49, 56, 63, 70, 77, 84, 91, 98, 100, 101, 103};
  return std::find(std::begin(kNumbers), std::end(kNumbers), n) != std::end(kNumbers);
}

// Writes the rows through the table library first, then sets the index flags straight in the
// finished file. Both path arguments must therefore name the same table. A text for a field the
// layout lacks, such as SORT in version 3, fails the test.
void WriteOlderTable(const std::string& path, const std::filesystem::path& dbf, int version,
                     const std::vector<OldRow>& rows) {
  const std::vector<Descriptor> fields = LayoutDescriptors(version);
  {
    std::vector<qv::xbase::FieldSpec> specs;
    for (const Descriptor& d : fields) specs.push_back({d.name, d.type, d.width, 0});
    // Declared before the table so that it is destroyed after it. Both end with this block, before
    // the file is read back as bytes.
    qv::xbase::Context context;
    qv::xbase::Table table;
    ASSERT_EQ(table.create(context, path, specs), 0);
    for (const OldRow& row : rows) {
      ASSERT_EQ(table.append_start(), 0);
      // Clears the new record before any value goes in, so fields the row does not name are blank.
      table.blank();
      for (const auto& [name, text] : row.texts) {
        ASSERT_TRUE(table.field(name).valid()) << name;
        table.field(name).assign(text);
      }
      for (const auto& [name, n] : row.numbers) table.field(name).assign_long(n);
      if (!row.notes.empty()) table.field("NOTES").set_memo(row.notes);
      ASSERT_EQ(table.append(), 0);
      // Marked once the row has been appended; a deleted row still takes its place in the file.
      if (row.deleted) table.mark_deleted();
      table.unlock();
    }
  }
  std::string bytes = qv::test::read_file(dbf);
  // Descriptor i starts at 32 + 32 * i, after the 32-byte header, and its flag is its last byte:
  // offset 63 for the first field, 95 for the second.
  for (std::size_t i = 0; i < fields.size(); ++i) bytes[32 + 32 * i + 31] = fields[i].tagged ? 1 : 0;
  qv::test::write_file(dbf, bytes);
}

}  // namespace contactbook::test
