// The six layouts of the ADDRESS table, one class each: recognising a table file of the layout,
// reading its rows in one field numbering common to all layouts, and (versions 5 and 6) creating
// a table of the layout and filling it from another layout. Directories are Windows paths; the
// table in a directory is ADDRESS.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "xbase/context.h"
#include "xbase/table.h"

// Field numbers common to every layout.
#define ADDR_FIELD_COUNT 108
#define ADDR_FIELD_DEF_NUM 100
#define ADDR_FIELD_NOTES 105

namespace qv::contactbook {

struct LayoutField {
  std::string name;
  char type;
  int width;
  bool indexed;  // byte 31 of the descriptor
};

// The descriptors of a layout (1..6) in file order.
std::vector<LayoutField> LayoutFields(int nVersion);

// The current layout's name of a common field number ("" outside 0..107), and whether the number
// is read as a number.
std::string CommonFieldName(int nField);
bool IsCommonNumberField(int nField);

}  // namespace qv::contactbook

class CAddressLayout {
 public:
  virtual ~CAddressLayout() = default;

  // Whether the directory's "address.dbf" has this layout, by its descriptors byte for byte.
  virtual BOOL Detect(LPCSTR lpszDirectory) = 0;
  // Opens the directory's table on the context and stands on its first row not marked deleted:
  // FALSE when it cannot be opened or has no such row.
  virtual BOOL Open(LPCSTR lpszDirectory, qv::xbase::Context& context) = 0;
  virtual BOOL Next() = 0;
  // Opens or creates a table of this layout in the directory (versions 5 and 6).
  virtual BOOL Create(LPCSTR lpszDirectory, qv::xbase::Context& context) = 0;
  virtual void Close() = 0;
  // The numbered field of the current row, texts without trailing blanks; FALSE when this layout
  // does not give the number in that form.
  virtual BOOL GetString(std::string& strOut, int nField) = 0;
  virtual BOOL GetNumber(LONG& lOut, int nField) = 0;
  // Reads the source's table in lpszBackup and writes every live row into a table of this layout
  // created in lpszDirectory (versions 5 and 6). FALSE, with the new files left for the caller to
  // remove, when the source cannot be opened or has no live row, the table cannot be made, or a
  // row cannot be written.
  virtual BOOL Upgrade(LPCSTR lpszBackup, LPCSTR lpszDirectory, CAddressLayout& source,
                       qv::xbase::Context& context) = 0;
};

// What every layout shares: its descriptors, the table it has open, and the steps of Detect,
// Open, Next and Close. The table is read in file order, without its index. Create and Upgrade
// answer FALSE below version 5.
class CAddressLayoutTable : public CAddressLayout {
 public:
  BOOL Detect(LPCSTR lpszDirectory) override;
  BOOL Open(LPCSTR lpszDirectory, qv::xbase::Context& context) override;
  BOOL Next() override;
  BOOL Create(LPCSTR lpszDirectory, qv::xbase::Context& context) override;
  void Close() override;
  BOOL GetString(std::string& strOut, int nField) override;
  BOOL GetNumber(LONG& lOut, int nField) override;
  BOOL Upgrade(LPCSTR lpszBackup, LPCSTR lpszDirectory, CAddressLayout& source,
               qv::xbase::Context& context) override;

  int Version() const { return m_nVersion; }
  std::span<const qv::contactbook::LayoutField> Fields() const { return m_fields; }
  // One 32-byte descriptor per field, as the table file holds them.
  const std::string& Template() const { return m_template; }

 protected:
  explicit CAddressLayoutTable(int nVersion);
  // Called on every row that Open and Next stand on.
  virtual void OnRow() {}
  qv::xbase::Field FieldOf(const std::string& name) const { return m_table.field(name); }

 private:
  BOOL SkipDeleted();
  int m_nVersion;
  std::vector<qv::contactbook::LayoutField> m_fields;
  std::string m_template;
  qv::xbase::Table m_table;
  qv::xbase::Tag m_tagPersonID;
};

// Version 1: five phone slots of six fields, each number type as text; the slot map places them
// into the eight slots of the later layouts.
class CAddressLayoutV1 : public CAddressLayoutTable {
 public:
  CAddressLayoutV1() : CAddressLayoutTable(1) {}
  BOOL GetString(std::string& strOut, int nField) override;
  BOOL GetNumber(LONG& lOut, int nField) override;
  // The old slot (1..5) that new slot nSlot (0..7) takes for the current row, -1 for none.
  int MappedSlot(int nSlot) const { return nSlot >= 0 && nSlot < 8 ? m_map[nSlot] : -1; }

 protected:
  void OnRow() override;

 private:
  int m_map[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

class CAddressLayoutV2 : public CAddressLayoutTable {
 public:
  CAddressLayoutV2() : CAddressLayoutTable(2) {}
};

class CAddressLayoutV3 : public CAddressLayoutTable {
 public:
  CAddressLayoutV3() : CAddressLayoutTable(3) {}
};

class CAddressLayoutV4 : public CAddressLayoutTable {
 public:
  CAddressLayoutV4() : CAddressLayoutTable(4) {}
};

class CAddressLayoutV5 : public CAddressLayoutTable {
 public:
  CAddressLayoutV5() : CAddressLayoutTable(5) {}
};

// The current layout, the one the address book's tables have.
class CAddressLayoutV6 : public CAddressLayoutTable {
 public:
  CAddressLayoutV6() : CAddressLayoutTable(6) {}
};

// The layout of a version (1..6); nullptr for any other.
std::unique_ptr<CAddressLayoutTable> MakeAddressLayout(int nVersion);
