// The layouts of the ADDRESS table, from the oldest (version 1, five phone slots) to the current.
#include "contactbook/layouts.h"

#include <algorithm>
#include <cstring>

#include "contactbook/address_fields.h"
#include "contactbook/names.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "kernel/files.h"
#include "kernel/handles.h"
#include "mfc/string.h"

namespace qv::contactbook {
namespace {

// Knows the layouts of the ADDRESS table as field lists, recognises a table on disk by them, and
// copies an old table row by row into a new one. LayoutFields derives a version's list, and
// MakeTemplate turns it into the header bytes that Detect compares. Upgrade links two layouts
// through common field numbers: the source answers GetString or GetNumber for a number, and the
// target writes the answer to its field of that name. Open and Next call OnRow on the row they
// reach, and version 1 depends on this, since its getters read the m_map filled there.
std::vector<LayoutField> CurrentFields() {
  std::vector<LayoutField> fields;
// Expands the shared list of address fields, so a field added there appears in the layouts from
// version 2 up. LayoutFields must then drop it for the older ones, or Detect stops recognising
// their tables.
#define CONTACTBOOK_LAYOUT_FIELD(name, type, width, tag) fields.push_back({#name, type, width, tag != 0});
  CONTACTBOOK_ADDRESS_FIELDS(CONTACTBOOK_LAYOUT_FIELD)
#undef CONTACTBOOK_LAYOUT_FIELD
  return fields;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Matches the stem itself or the stem plus one character: "STATE" sets STATE, and "NUM_AREA" sets
// NUM_AREA1, NUM_AREA2 and so on. The length test keeps a short stem from catching longer names
// that merely begin with it.
void SetWidth(std::vector<LayoutField>& fields, const char* stem, int width) {
  for (LayoutField& f : fields) {
    if (StartsWith(f.name, stem) && (f.name.size() == std::strlen(stem) + 1 || f.name == stem)) f.width = width;
  }
}

void Drop(std::vector<LayoutField>& fields, const char* name) {
  std::erase_if(fields, [&](const LayoutField& f) { return f.name == name; });
}

// The order of the entries is part of the layout, because Detect compares the descriptors as one
// run of bytes.
std::vector<LayoutField> Version1Fields() {
  std::vector<LayoutField> fields = {{"PERSON_ID", 'N', 20, true}};
  for (auto [n, w] : {std::pair{"ADDR1", 64}, {"ADDR2", 64}, {"CITY", 64}, {"COMPANY", 128}, {"FIRST_NAME", 64},
                      {"LAST_NAME", 64}, {"COUNTRY", 64}, {"STATE", 2}, {"ZIP", 10}})
    fields.push_back({n, 'C', w, false});
  const std::vector<LayoutField> current = CurrentFields();
  // DONOT_RING .. NUM_DES5 keep their current descriptors without index flags.
  auto from = std::find_if(current.begin(), current.end(), [](const LayoutField& f) { return f.name == "DONOT_RING"; });
  // Both names must be in the current list, DONOT_RING ahead of NUM_DES6; otherwise the loop below
  // would run past the end.
  auto to = std::find_if(current.begin(), current.end(), [](const LayoutField& f) { return f.name == "NUM_DES6"; });
  for (auto it = from; it != to; ++it) fields.push_back({it->name, it->type, it->width, false});
  for (int s = 1; s <= 5; ++s) {
    const std::string n = std::to_string(s);
    fields.push_back({"NUM_CTRY" + n, 'C', 4, false});
    fields.push_back({"HNUM_ARA" + n, 'C', 5, false});
    fields.push_back({"NUM_AREA" + n, 'C', 5, false});
    fields.push_back({"HNUM_" + n, 'C', 21, false});
    fields.push_back({"NUM_" + n, 'C', 21, false});
    fields.push_back({"NUM_TYPE" + n, 'C', 20, false});
  }
  fields.push_back({"DEF_NUM", 'N', 10, false});
  fields.push_back({"DEF_TYPE", 'C', 20, false});
  fields.push_back({"NOTES", 'M', 10, false});
  return fields;
}

}  // namespace

// Works backwards from the current list, each test adding the differences of one more step into
// the past. The order matters: for version 3 the area codes first get width 5 and then 3. That
// version also ends with ZIP 10, STATE 2 and no SORT, but keeps TITLE. Version 1 differs too much
// and has its own list.
std::vector<LayoutField> LayoutFields(int version) {
  if (version == 1) return Version1Fields();
  std::vector<LayoutField> fields = CurrentFields();
  if (version <= 5) {
    SetWidth(fields, "ZIP", 10);
    SetWidth(fields, "HNUM_ARA", 5);
    SetWidth(fields, "NUM_AREA", 5);
  }
  if (version <= 4) SetWidth(fields, "STATE", 2);
  if (version <= 3) {
    SetWidth(fields, "NUM_CTRY", 3);
    SetWidth(fields, "HNUM_ARA", 3);
    SetWidth(fields, "NUM_AREA", 3);
    Drop(fields, "SORT");
  }
  if (version <= 2) Drop(fields, "TITLE");
  return fields;
}

// Maps the common number to a name: 0-25 fixed, 26-35 e-mail address and description in turn,
// 36-43 NUM_DES1 to NUM_DES8, 44-99 eight phone slots of seven fields, from 100 the tail. For 51,
// (51 - 44) % 7 = 0 picks NUM_CTRY and (51 - 44) / 7 + 1 = 2 the slot, giving NUM_CTRY2. The tail
// has eight names, so ADDR_FIELD_COUNT cannot exceed 108 without more.
std::string CommonFieldName(int n) {
  static const char* kFixed[] = {"PERSON_ID", "ADDR1", "ADDR2", "CITY", "COMPANY", "FIRST_NAME", "LAST_NAME",
                                 "COUNTRY", "STATE", "ZIP", "DONOT_RING", "DIFF_GREET", "USE_DIFFG", "OTHER_RING",
                                 "USE_OTHER", "DONOT_ANSR", "ANS_HANGUP", "DATA_DESCR", "TERM_EMUL", "TRAN_PROTO",
                                 "BAUD_RATE", "PARITY", "FLOW_CTRL", "SEVEN_DATB", "ONE_STOPB", "SPEED_DIAL"};
  static const char* kSlotStems[] = {"NUM_CTRY", "HNUM_ARA", "NUM_AREA", "HNUM_", "NUM_", "NUM_TYPE", "NT_STR"};
  static const char* kTail[] = {"DEF_NUM", "DEF_TYPE", "DEFNT_STR", "MAPI_ENTRY", "DISP_NAME", "NOTES", "SORT", "TITLE"};
  if (n < 0 || n >= ADDR_FIELD_COUNT) return "";
  if (n <= 25) return kFixed[n];
  if (n <= 35) return std::string((n - 26) % 2 ? "EMAIL_DES" : "EMAIL_ADR") + std::to_string((n - 26) / 2 + 1);
  if (n <= 43) return "NUM_DES" + std::to_string(n - 35);
  if (n <= 99) return kSlotStems[(n - 44) % 7] + std::to_string((n - 44) / 7 + 1);
  return kTail[n - 100];
}

// Has to stay in step with CommonFieldName, since it decides which getter answers for a number. In
// the slots only offset 5, NUM_TYPE, is numeric: 49 is NUM_TYPE1.
bool IsCommonNumberField(int n) {
  if (n == 0 || n == 10 || n == 12 || (n >= 14 && n <= 16) || (n >= 18 && n <= 25)) return true;
  if (n >= 44 && n <= 99) return (n - 44) % 7 == 5;
  return n == 100 || n == 101 || n == 103;
}

}  // namespace qv::contactbook

using qv::contactbook::LayoutField;

namespace {

std::string Join(LPCSTR lpszDirectory, const char* name) {
  std::string path = lpszDirectory ? lpszDirectory : "";
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + name;
}

// Builds one 32-byte dBASE field descriptor per field: name from byte 0, zero-padded to 11, type
// at 11, width at 16, index flag at 31, the rest zero. STATE in version 4 thus has 'C' at 11 and 2
// at 16. The width gets a single byte, so 255 is the most it can express.
std::string MakeTemplate(const std::vector<LayoutField>& fields) {
  std::string bytes;
  for (const LayoutField& f : fields) {
    std::string d(32, '\0');
    std::memcpy(d.data(), f.name.data(), std::min<std::size_t>(f.name.size(), 11));
    d[11] = f.type;
    d[16] = static_cast<char>(f.width);
    d[31] = f.indexed ? 1 : 0;
    bytes += d;
  }
  return bytes;
}

std::string TrimTrailingBlanks(std::string text) {
  // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

// m_template is computed from m_fields, so the class must declare m_fields first; members are
// initialised in the order of declaration.
CAddressLayoutTable::CAddressLayoutTable(int nVersion)
    : m_nVersion(nVersion), m_fields(qv::contactbook::LayoutFields(nVersion)), m_template(MakeTemplate(m_fields)) {}

BOOL CAddressLayoutTable::Detect(LPCSTR lpszDirectory) {
  const std::string file = Join(lpszDirectory, "address.dbf");
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  // Skips the 32-byte file header and takes in as many descriptors as the layout has fields. A
  // file too short for that fails the length test below and is not this layout.
  std::string bytes(32 + m_template.size(), '\0');
  DWORD read = 0;
  BOOL ok = ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(h);
  return ok && read == bytes.size() && bytes.compare(32, m_template.size(), m_template) == 0;
}

// The index is neither opened nor made: rows are read in file order, and the table read is the
// backup's copy, whose index file stays as it was.
BOOL CAddressLayoutTable::Open(LPCSTR lpszDirectory, qv::xbase::Context& context) {
  Close();
  if (m_table.open(context, Join(lpszDirectory, "ADDRESS")) != 0) {
    context.clear_error();
    return FALSE;
  }
  m_tagPersonID = m_table.tag("PERSON_ID");
  // FALSE also stands for a table without a live row; the table then remains open until Close or
  // the next Open.
  if (m_table.top() != qv::xbase::kOk || !SkipDeleted()) return FALSE;
  OnRow();
  return TRUE;
}

// Stays put if the current row is live, so Open can use it right after top and Next after its own
// skip.
BOOL CAddressLayoutTable::SkipDeleted() {
  while (!m_table.eof() && m_table.deleted()) {
    if (m_table.skip(1) != qv::xbase::kOk) return FALSE;
  }
  return !m_table.eof();
}

BOOL CAddressLayoutTable::Next() {
  if (!m_table.is_open() || m_table.skip(1) != qv::xbase::kOk || !SkipDeleted()) return FALSE;
  OnRow();
  return TRUE;
}

// A table of this layout with an index of every field that the layout marks as indexed, so that
// the table is recognised as this layout as soon as it exists.
BOOL CAddressLayoutTable::Create(LPCSTR lpszDirectory, qv::xbase::Context& context) {
  // Only versions 5 and 6 can be written; the older layouts serve as sources.
  if (m_nVersion < 5) return FALSE;
  Close();
  std::vector<qv::xbase::FieldSpec> specs;
  std::vector<qv::xbase::TagSpec> tags;
  for (const LayoutField& f : m_fields) {
    specs.push_back({f.name, f.type, f.width, 0});
    if (f.indexed) tags.push_back({f.name, f.name, "", false, false});
  }
  if (qv::contactbook::OpenOrCreateTable(context, m_table, Join(lpszDirectory, "ADDRESS"), specs, tags) != 0) {
    context.clear_error();
    return FALSE;
  }
  m_tagPersonID = m_table.tag("PERSON_ID");
  m_table.top();
  return TRUE;
}

void CAddressLayoutTable::Close() {
  if (m_table.is_open()) m_table.close();
  m_tagPersonID = qv::xbase::Tag();
}

BOOL CAddressLayoutTable::GetString(std::string& strOut, int nField) {
  strOut.clear();
  // The two getters split the numbers between them: one that belongs to GetNumber is refused here,
  // and the other way round. A field this layout lacks, such as SORT in version 3, also gives
  // FALSE, with the output left empty.
  if (qv::contactbook::IsCommonNumberField(nField)) return FALSE;
  qv::xbase::Field field = FieldOf(qv::contactbook::CommonFieldName(nField));
  if (!field.valid() || field.type() == 'N') return FALSE;
  strOut = field.type() == 'M' ? TrimTrailingBlanks(field.memo()) : field.text();
  return TRUE;
}

BOOL CAddressLayoutTable::GetNumber(LONG& lOut, int nField) {
  lOut = 0;
  if (!qv::contactbook::IsCommonNumberField(nField)) return FALSE;
  qv::xbase::Field field = FieldOf(qv::contactbook::CommonFieldName(nField));
  // A number that the layout stores as text is refused; version 1 has such type fields and
  // converts them in its own override.
  if (!field.valid() || field.type() != 'N') return FALSE;
  lOut = field.as_long();
  return TRUE;
}

// Any row that cannot be written ends the conversion as failed: a converted table never lacks a
// row of the old one.
BOOL CAddressLayoutTable::Upgrade(LPCSTR lpszBackup, LPCSTR lpszDirectory, CAddressLayout& source,
                                  qv::xbase::Context& context) {
  if (m_nVersion < 5) return FALSE;
  if (!source.Open(lpszBackup, context)) return FALSE;
  if (!Create(lpszDirectory, context)) {
    source.Close();
    return FALSE;
  }
  BOOL ok = TRUE;
  // Open has already placed the source on its first live row, so the row is copied before Next is
  // asked.
  do {
    if (m_table.append_start() != 0) {
      ok = FALSE;
      break;
    }
    m_table.blank();
    for (int n = 0; n < ADDR_FIELD_COUNT && ok; ++n) {
      qv::xbase::Field field = FieldOf(qv::contactbook::CommonFieldName(n));
      if (!field.valid()) continue;
      if (qv::contactbook::IsCommonNumberField(n)) {
        LONG value = 0;
        // FALSE from the source is no failure: the old layout has no such value and the field
        // stays as blank() left it.
        if (source.GetNumber(value, n) && field.assign_long(value) != 0) ok = FALSE;
      } else {
        std::string text;
        if (!source.GetString(text, n)) continue;
        if (field.type() == 'M') {
          // An empty memo is not written, so the row keeps its blank memo field.
          if (!text.empty() && field.set_memo(text) != 0) ok = FALSE;
        } else {
          field.assign(text);
        }
      }
    }
    if (ok && m_table.append() != 0) ok = FALSE;
    m_table.unlock();
  } while (ok && source.Next());
  if (!ok) DebugOutputString(4, "Upgrade: a row could not be written to %s\n", m_table.path().c_str());
  source.Close();
  // The close counts towards the result as well: if it fails, the conversion is reported as failed
  // even though each append succeeded.
  if (m_table.close() != 0) ok = FALSE;
  return ok;
}

namespace {

// Exact texts of the old number types; any other text is "any other", code 6.
int TypeCode(const std::string& text) {
  // The position in this table is the code, so the order must not change. The match is exact:
  // "Voice/Fax" gives 2, while "voice" counts as other.
  static const char* kTypes[] = {"Voice", "Fax", "Voice/Fax", "Pager", "Data", "Voice/Fax/Data"};
  for (int code = 0; code < 6; ++code) {
    if (text == kTypes[code]) return code;
  }
  return NUMBER_TYPE_OTHER;
}

std::string Digits(int code) { return static_cast<LPCSTR>(GetNumberTypeDigits(static_cast<DWORD>(code))); }

}  // namespace

BOOL CAddressLayoutV1::GetString(std::string& strOut, int nField) {
  strOut.clear();
  // MAPI_ENTRY, DISP_NAME, SORT and TITLE do not exist in version 1.
  if (nField == 103 || nField == 104 || nField == 106 || nField == 107) return FALSE;
  if (nField == 102) {
    strOut = Digits(TypeCode(FieldOf("DEF_TYPE").text()));
    return TRUE;
  }
  if (nField >= 36 && nField <= 43) {
    // The old slot's own description; the default description where no old slot moves in.
    const int slot = nField - 36;
    if (m_map[slot] > 0) {
      strOut = FieldOf("NUM_DES" + std::to_string(m_map[slot])).text();
    } else {
      static const UINT kDefaults[] = {40017, 40018, 84, 40019, 40020, 40021, 40022, 40023};
      CString text;
      text.LoadString(kDefaults[slot]);
      strOut = static_cast<LPCSTR>(text);
    }
    return TRUE;
  }
  if (nField >= 44 && nField <= 99) {
    // Splits the number into new slot and field. For 62, 18 / 7 = 2 and 18 % 7 = 4, so NUM_ of the
    // third slot is wanted; if m_map[2] is 4, the text comes from the old NUM_4.
    const int slot = (nField - 44) / 7, k = (nField - 44) % 7;
    if (k == 5) return FALSE;
    const int old = m_map[slot];
    static const char* kStems[] = {"NUM_CTRY", "HNUM_ARA", "NUM_AREA", "HNUM_", "NUM_"};
    if (k == 6) {
      strOut = Digits(old > 0 ? TypeCode(FieldOf("NUM_TYPE" + std::to_string(old)).text()) : NUMBER_TYPE_VOICE);
    } else if (old > 0) {
      strOut = FieldOf(kStems[k] + std::to_string(old)).text();
    } else if (k == 0) {
      // A slot that no old number moved into gets country code "1"; its other texts stay empty,
      // yet TRUE is returned so that they are written.
      strOut = "1";
    }
    return TRUE;
  }
  return CAddressLayoutTable::GetString(strOut, nField);
}

BOOL CAddressLayoutV1::GetNumber(LONG& lOut, int nField) {
  lOut = 0;
  if (nField == 103) return FALSE;
  if (nField >= 44 && nField <= 99 && (nField - 44) % 7 == 5) {
    const int old = m_map[(nField - 44) / 7];
    lOut = old > 0 ? TypeCode(FieldOf("NUM_TYPE" + std::to_string(old)).text()) : NUMBER_TYPE_VOICE;
    return TRUE;
  }
  if (nField == 101) {
    lOut = TypeCode(FieldOf("DEF_TYPE").text());
    return TRUE;
  }
  if (nField == ADDR_FIELD_DEF_NUM) {
    // DEF_NUM counts slots from 0, while m_map holds old slot numbers from 1, hence d + 1. If old
    // number 3 moved to the second slot, m_map[1] is 3 and a stored 2 becomes 1. A value that
    // matches no slot is passed on unchanged.
    const LONG d = FieldOf("DEF_NUM").as_long();
    lOut = d;
    for (int slot = 0; slot < 8; ++slot) {
      if (m_map[slot] == d + 1) lOut = slot;
    }
    return TRUE;
  }
  return CAddressLayoutTable::GetNumber(lOut, nField);
}

// Spreads the five old numbers over the eight new slots, each taking the first free one in its
// type's order of preference. Voice, Voice, Fax go to slots 1, 3 and 2. Each order offers five
// slots and at most four are taken by earlier numbers, so none is left without a place. Entries of
// m_map that stay -1 mark slots with no old number.
void CAddressLayoutV1::OnRow() {
  std::fill(std::begin(m_map), std::end(m_map), -1);
  static const int kFax[] = {2, 4, 7, 8, 5}, kOther[] = {1, 3, 7, 8, 5};
  for (int old = 1; old <= 5; ++old) {
    const int* order = TypeCode(FieldOf("NUM_TYPE" + std::to_string(old)).text()) == NUMBER_TYPE_FAX ? kFax : kOther;
    for (int i = 0; i < 5; ++i) {
      if (m_map[order[i] - 1] < 0) {
        m_map[order[i] - 1] = old;
        break;
      }
    }
  }
}

// Gives null for a version outside 1 to 6, so a caller with an unchecked number has to test the
// result.
std::unique_ptr<CAddressLayoutTable> MakeAddressLayout(int nVersion) {
  switch (nVersion) {
    case 1: return std::make_unique<CAddressLayoutV1>();
    case 2: return std::make_unique<CAddressLayoutV2>();
    case 3: return std::make_unique<CAddressLayoutV3>();
    case 4: return std::make_unique<CAddressLayoutV4>();
    case 5: return std::make_unique<CAddressLayoutV5>();
    case 6: return std::make_unique<CAddressLayoutV6>();
    default: return nullptr;
  }
}
