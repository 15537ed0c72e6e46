// The three address book tables: their descriptors, where they lie, and open-or-create.
#include "contactbook/tables.h"

#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "contactbook/trace.h"
#include "kernel/debug.h"
#include "qvhelp/qvhelp.h"

namespace qv::contactbook {
namespace {

// Finds each table's path, opens or creates the table there, and binds its columns and index tags
// to the members of ADDRESS, GROUPINF and GROUPDAT. Open gets the path from the registry or the
// default directory and passes it to OpenAt, which can also be called directly with a path. OpenAt
// goes through OpenOrCreateTable with that table's field and tag lists, and binds only if this
// succeeds. The ADDRESS layout comes from list macros that are expanded both for creating and for
// binding, so the two cannot drift apart. Open methods return 0 or an error code.
constexpr const char* kContactbookKey = "\\Contactbook";
constexpr DWORD kLocationSize = 256;

std::vector<xbase::FieldSpec> MakeAddressFields() {
  std::vector<xbase::FieldSpec> fields;
// The list macro passes four arguments, but the tag argument plays no part in the column's
// description.
#define CONTACTBOOK_FIELD_SPEC(name, type, width, tag) fields.push_back({#name, type, width, 0});
  CONTACTBOOK_ADDRESS_FIELDS(CONTACTBOOK_FIELD_SPEC)
#undef CONTACTBOOK_FIELD_SPEC
  return fields;
}

std::vector<xbase::TagSpec> MakeAddressTags() {
  std::vector<xbase::TagSpec> tags;
#define CONTACTBOOK_TAG_SPEC(name) tags.push_back({#name, #name, "", false, false});
  CONTACTBOOK_ADDRESS_TAGS(CONTACTBOOK_TAG_SPEC)
#undef CONTACTBOOK_TAG_SPEC
  return tags;
}

// These vectors are filled during static initialization, so initializers in other source files
// must not rely on them: they may still be empty then.
const std::vector<xbase::FieldSpec> kAddressFields = MakeAddressFields();
const std::vector<xbase::TagSpec> kAddressTags = MakeAddressTags();
const std::array<xbase::FieldSpec, 2> kGroupInfFields = {{{"GROUP_NAME", 'C', 35, 0}, {"GROUP_ID", 'N', 20, 0}}};
const std::array<xbase::TagSpec, 1> kGroupInfTags = {{{"GROUP_ID", "GROUP_ID", "", false, false}}};
// GROUP_ID has the same type and width here as in the group table, so the keys of both tables hold
// the same range.
const std::array<xbase::FieldSpec, 2> kGroupDatFields = {{{"GROUP_ID", 'N', 20, 0}, {"PERSON_ID", 'N', 20, 0}}};
const std::array<xbase::TagSpec, 2> kGroupDatTags = {
    {{"GROUP_ID", "GROUP_ID", "", false, false}, {"PERSON_ID", "PERSON_ID", "", false, false}}};

}  // namespace

// A table that lacks a field still opens (its rows read that field as empty); the trace names
// the field and the file so that the damage can be found.
void ReportMissingField(const xbase::Table& table, const xbase::Field& field, const char* name) {
  if (field.valid()) return;
  // This trace is written at each open; only the message to the host further down is limited to
  // once.
  DebugOutputString(1, "Table %s has no field %s; it reads as empty\n", table.path().c_str(), name);
  // The host hears of it too: a field the layout names that the file's header lacks is damage of
  // the file (a name changed in its descriptor, say), though the table still opens.
  // Once per file and field: every registration opens the tables again.
  const std::string note =
      table.path() + ".DBF: its header names no field " + name + " of the address book's layout; it reads as empty\n";
  static std::mutex told_mutex;
  static std::set<std::string> told;
  {
    // The lock covers just the set, so the debug output runs without holding it.
    std::lock_guard lock(told_mutex);
    if (!told.insert(note).second) return;
  }
  OutputDebugStringA(note.c_str());
}

// Returns a path without extension. The registry value names the file with its extension, and the
// last four characters are cut: "C:\MOVED\ADDRESS.DBF" gives "C:\MOVED\ADDRESS". A value of four
// characters or fewer, or none at all, leads to the default directory plus the table name.
std::string TableLocator::Path(const char* lpszValueName, const char* lpszTableName) {
  char buffer[kLocationSize] = {};
  if (!qvhelpGetRegistryLocalString(kContactbookKey, lpszValueName, buffer, kLocationSize)) buffer[0] = '\0';
  // The length is bounded by the buffer, so a value that fills it without a terminator is not read
  // past its end.
  std::string value(buffer, strnlen(buffer, kLocationSize));
  if (value.size() > 4) return value.substr(0, value.size() - 4);
  // The directory is looked up once per locator, and only when a table needs it; the registry
  // value is read at each call.
  if (!m_bDirRead) {
    char dir[kLocationSize] = {};
    if (!qvhelpGetDefaultDirectory(dir, static_cast<int>(kLocationSize))) dir[0] = '\0';
    m_strDir.assign(dir, strnlen(dir, kLocationSize));
    if (m_strDir.empty() || m_strDir.back() != '\\') m_strDir += '\\';
    m_bDirRead = true;
  }
  return m_strDir + lpszTableName;
}

// Uses a new locator for each call, so a changed location takes effect at the next call.
std::string TablePath(const char* lpszValueName, const char* lpszTableName) {
  return TableLocator().Path(lpszValueName, lpszTableName);
}

std::string TableDirectory(const char* lpszValueName, const char* lpszTableName) {
  std::string path = TablePath(lpszValueName, lpszTableName);
  auto slash = path.find_last_of("\\/");
  // A path without a slash or backslash has no directory part and gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The spans refer to the constants above and own nothing; those constants last as long as the
// program.
std::span<const xbase::FieldSpec> AddressFieldSpecs() { return kAddressFields; }
std::span<const xbase::TagSpec> AddressTagSpecs() { return kAddressTags; }
std::span<const xbase::FieldSpec> GroupInfFieldSpecs() { return kGroupInfFields; }
std::span<const xbase::TagSpec> GroupInfTagSpecs() { return kGroupInfTags; }
std::span<const xbase::FieldSpec> GroupDatFieldSpecs() { return kGroupDatFields; }
std::span<const xbase::TagSpec> GroupDatTagSpecs() { return kGroupDatTags; }

// On return of 0 the table is open with an index. Three cases lead there: it opened, it was
// created here, or creating failed because of an existing file and a second open worked.
int OpenOrCreateTable(xbase::Context& context, xbase::Table& table, const std::string& path,
                      std::span<const xbase::FieldSpec> fields, std::span<const xbase::TagSpec> tags) {
  if (table.open(context, path) != 0) {
    // The failed open leaves its error in the context; cleared, the error read after create is the
    // one from create.
    context.clear_error();
    // The table and its index are made in one step, so another process sees both or neither.
    if (table.create(context, path, fields, tags) != 0) {
      // Another program made the table meanwhile (or it is there and cannot be opened): open it, so
      // the caller gets that table or the reason it cannot be opened.
      if (context.error() != xbase::kErrCreate) return context.error();
      context.clear_error();
      if (table.open(context, path) != 0) return context.error();
    }
  }
  if (table.has_index() || table.open_index() == 0) return 0;
  // A whole table without its index (or with one that is not ours): make the index.
  context.clear_error();
  if (int error = table.create_index(tags); error != 0) {
    // The table itself did open, so it is closed here: a caller that gets an error has no open
    // table left to clean up.
    table.close();
    return error;
  }
  return 0;
}

}  // namespace qv::contactbook

using qv::contactbook::OpenOrCreateTable;
using qv::contactbook::TablePath;

int ADDRESS::Open(qv::xbase::Context& context) { return OpenAt(context, TablePath("Address Database", "ADDRESS")); }

int ADDRESS::OpenAt(qv::xbase::Context& context, const std::string& path) {
  int error = OpenOrCreateTable(context, data, path, qv::contactbook::AddressFieldSpecs(),
                                qv::contactbook::AddressTagSpecs());
  if (error != 0) return error;
  // Binding needs the open table, because columns and tags are looked up in it by name.
  Bind();
  // Gives up locks held on the table, so that an opened table does not keep other programs
  // waiting.
  data.unlock();
  return 0;
}

// A column absent from the file does not stop the binding; it is reported and the rest are bound
// as usual.
void ADDRESS::Bind() {
#define CONTACTBOOK_BIND_FIELD(name, type, width, tag) \
  name = data.field(#name);                            \
  qv::contactbook::ReportMissingField(data, name, #name);
  CONTACTBOOK_ADDRESS_FIELDS(CONTACTBOOK_BIND_FIELD)
#undef CONTACTBOOK_BIND_FIELD
#define CONTACTBOOK_BIND_TAG(name) TAG_##name = data.tag(#name);
  CONTACTBOOK_ADDRESS_TAGS(CONTACTBOOK_BIND_TAG)
#undef CONTACTBOOK_BIND_TAG
}

void ADDRESS::Close() {
  // The check allows Close after a failed open or a second time. Bound members are left alone
  // until the next OpenAt replaces them.
  if (data.is_open()) data.close();
}

namespace {
// N is deduced from the braced list at the call, so the range check follows the number of columns
// listed.
template <std::size_t N>
qv::xbase::Field& Pick(qv::xbase::Field* (&&fields)[N], int slot) {
  // An index out of range falls back to the first column: with eight columns, 7 gives the eighth,
  // while 8 and -1 both give the first.
  return *fields[(slot >= 0 && slot < static_cast<int>(N)) ? slot : 0];
}
}  // namespace

// Slots count from 0 but column names from 1, so NumDes(2) is NUM_DES3.
#define CONTACTBOOK_SLOT_ACCESSOR(method, stem)                                                       \
  qv::xbase::Field& ADDRESS::method(int slot) {                                                      \
    return Pick({&stem##1, &stem##2, &stem##3, &stem##4, &stem##5, &stem##6, &stem##7, &stem##8}, slot); \
  }
CONTACTBOOK_SLOT_ACCESSOR(NumDes, NUM_DES)
CONTACTBOOK_SLOT_ACCESSOR(NumCtry, NUM_CTRY)
CONTACTBOOK_SLOT_ACCESSOR(HNumAra, HNUM_ARA)
CONTACTBOOK_SLOT_ACCESSOR(NumArea, NUM_AREA)
CONTACTBOOK_SLOT_ACCESSOR(HNum, HNUM_)
CONTACTBOOK_SLOT_ACCESSOR(Num, NUM_)
CONTACTBOOK_SLOT_ACCESSOR(NumType, NUM_TYPE)
CONTACTBOOK_SLOT_ACCESSOR(NtStr, NT_STR)
#undef CONTACTBOOK_SLOT_ACCESSOR

qv::xbase::Field& ADDRESS::EMailAdr(int slot) {
  // There are five e-mail columns against eight for phones, so slot 5 already falls back to the
  // first.
  return Pick({&EMAIL_ADR1, &EMAIL_ADR2, &EMAIL_ADR3, &EMAIL_ADR4, &EMAIL_ADR5}, slot);
}
qv::xbase::Field& ADDRESS::EMailDes(int slot) {
  return Pick({&EMAIL_DES1, &EMAIL_DES2, &EMAIL_DES3, &EMAIL_DES4, &EMAIL_DES5}, slot);
}

int GROUPINF::Open(qv::xbase::Context& context) { return OpenAt(context, TablePath("Group Database", "GROUPINF")); }

int GROUPINF::OpenAt(qv::xbase::Context& context, const std::string& path) {
  int error = OpenOrCreateTable(context, data, path, qv::contactbook::GroupInfFieldSpecs(),
                                qv::contactbook::GroupInfTagSpecs());
  if (error != 0) return error;
  GROUP_NAME = data.field("GROUP_NAME");
  GROUP_ID = data.field("GROUP_ID");
  qv::contactbook::ReportMissingField(data, GROUP_NAME, "GROUP_NAME");
  qv::contactbook::ReportMissingField(data, GROUP_ID, "GROUP_ID");
  TAG_GROUP_ID = data.tag("GROUP_ID");
  data.unlock();
  return 0;
}

void GROUPINF::Close() {
  if (data.is_open()) data.close();
}

int GROUPDAT::Open(qv::xbase::Context& context) { return OpenAt(context, TablePath("Group Member Data", "GROUPDAT")); }

// Each row pairs one group with one person. The two tags allow a search from either side: the
// members of a group, or the groups of a person.
int GROUPDAT::OpenAt(qv::xbase::Context& context, const std::string& path) {
  int error = OpenOrCreateTable(context, data, path, qv::contactbook::GroupDatFieldSpecs(),
                                qv::contactbook::GroupDatTagSpecs());
  if (error != 0) return error;
  GROUP_ID = data.field("GROUP_ID");
  PERSON_ID = data.field("PERSON_ID");
  qv::contactbook::ReportMissingField(data, GROUP_ID, "GROUP_ID");
  qv::contactbook::ReportMissingField(data, PERSON_ID, "PERSON_ID");
  TAG_GROUP_ID = data.tag("GROUP_ID");
  TAG_PERSON_ID = data.tag("PERSON_ID");
  data.unlock();
  return 0;
}

void GROUPDAT::Close() {
  if (data.is_open()) data.close();
}
