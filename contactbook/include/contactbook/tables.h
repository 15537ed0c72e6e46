// The address book's three tables over the dBASE engine: ADDRESS (one row per person), GROUPINF
// (one row per group) and GROUPDAT (one row per membership). Open binds one field object per
// field and one tag object per tag, creating the table and its production index when missing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "contactbook/address_fields.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace qv::contactbook {

// Where a table lies: the machine-wide value under "\Contactbook" less its four-character
// extension, else the default directory and the table name. A path without extension.
std::string TablePath(const char* lpszValueName, const char* lpszTableName);
// The same for several tables located together: the default directory is read once, when the
// first table without its own value needs it.
class TableLocator {
 public:
  std::string Path(const char* lpszValueName, const char* lpszTableName);

 private:
  bool m_bDirRead = false;
  std::string m_strDir;
};
// The directory of that path (up to its last backslash, without it).
std::string TableDirectory(const char* lpszValueName, const char* lpszTableName);

// Field and tag descriptors of each table, in file order.
std::span<const xbase::FieldSpec> AddressFieldSpecs();
std::span<const xbase::TagSpec> AddressTagSpecs();
std::span<const xbase::FieldSpec> GroupInfFieldSpecs();
std::span<const xbase::TagSpec> GroupInfTagSpecs();
std::span<const xbase::FieldSpec> GroupDatFieldSpecs();
std::span<const xbase::TagSpec> GroupDatTagSpecs();

// Traces the table and field name when the table has no such field.
void ReportMissingField(const xbase::Table& table, const xbase::Field& field, const char* name);
// The open-or-create steps shared by the three tables: 0 with the table open and its index in
// place, else the engine's error with the table closed.
int OpenOrCreateTable(xbase::Context& context, xbase::Table& table, const std::string& path,
                      std::span<const xbase::FieldSpec> fields, std::span<const xbase::TagSpec> tags);

}  // namespace qv::contactbook

class ADDRESS {
 public:
  // Opens the table at its configured path on the context, or creates it: 0, or the engine's code.
  int Open(qv::xbase::Context& context);
  // The same at a given path without extension.
  int OpenAt(qv::xbase::Context& context, const std::string& path);
  void Close();

  qv::xbase::Table data;
#define CONTACTBOOK_FIELD_MEMBER(name, type, width, tag) qv::xbase::Field name;
  CONTACTBOOK_ADDRESS_FIELDS(CONTACTBOOK_FIELD_MEMBER)
#undef CONTACTBOOK_FIELD_MEMBER
  // Tags, named as their fields with "TAG_" in front.
#define CONTACTBOOK_TAG_MEMBER(name) qv::xbase::Tag TAG_##name;
  CONTACTBOOK_ADDRESS_TAGS(CONTACTBOOK_TAG_MEMBER)
#undef CONTACTBOOK_TAG_MEMBER

  // Slot fields by slot 0..7, e-mail fields by slot 0..4.
  qv::xbase::Field& NumDes(int slot);
  qv::xbase::Field& NumCtry(int slot);
  qv::xbase::Field& HNumAra(int slot);
  qv::xbase::Field& NumArea(int slot);
  qv::xbase::Field& HNum(int slot);
  qv::xbase::Field& Num(int slot);
  qv::xbase::Field& NumType(int slot);
  qv::xbase::Field& NtStr(int slot);
  qv::xbase::Field& EMailAdr(int slot);
  qv::xbase::Field& EMailDes(int slot);

  // The PERSON_ID given last and the taking of the file lock it was given under, and a new row's
  // bytes with its defaults as they were made under it (CPersonEntry).
  std::uint64_t m_uNewIDEpoch = 0;
  std::int32_t m_lNewID = 0;
  std::vector<std::uint8_t> m_newRow;

 private:
  void Bind();
};

class GROUPINF {
 public:
  int Open(qv::xbase::Context& context);
  int OpenAt(qv::xbase::Context& context, const std::string& path);
  void Close();

  qv::xbase::Table data;
  qv::xbase::Field GROUP_NAME, GROUP_ID;
  qv::xbase::Tag TAG_GROUP_ID;
};

class GROUPDAT {
 public:
  int Open(qv::xbase::Context& context);
  int OpenAt(qv::xbase::Context& context, const std::string& path);
  void Close();

  qv::xbase::Table data;
  qv::xbase::Field GROUP_ID, PERSON_ID;
  qv::xbase::Tag TAG_GROUP_ID, TAG_PERSON_ID;
};
