// The six layouts of the ADDRESS table: recognising a table file of each, reading its rows in one
// field numbering common to all layouts, and (for the current layout) filling a new table from
// another layout. Paths are table paths without extension (directory and base name).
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

// What examining a table file found.
enum class LayoutCheck { Match, Other, Missing, Unreadable };

// The descriptors of a layout (1..6) in file order.
std::vector<LayoutField> LayoutFields(int nVersion);

// The V6 name of a common field number ("" outside 0..107), and whether it is a number field.
std::string CommonFieldName(int nField);
bool IsCommonNumberField(int nField);

}  // namespace qv::contactbook

class CAddressLayout {
 public:
  virtual ~CAddressLayout();

  // The table file's descriptors against this layout's template.
  qv::contactbook::LayoutCheck Examine(const std::string& path);
  BOOL Detect(const std::string& path) { return Examine(path) == qv::contactbook::LayoutCheck::Match; }
  // Opens the table read-only in record order without touching its index and stands on the first
  // live row: FALSE when it cannot be opened. *pbRow tells whether a live row is current.
  BOOL Open(const std::string& path, qv::xbase::Context& context, BOOL* pbRow);
  BOOL Next();
  void Close();
  qv::xbase::Table& Table() { return m_table; }

  // Texts keep their memo exactly; other texts lose trailing blanks. FALSE when not given.
  virtual BOOL GetString(std::string& strOut, int nField);
  virtual BOOL GetNumber(LONG& lOut, int nField);

  int Version() const { return m_nVersion; }
  std::span<const qv::contactbook::LayoutField> Fields() const { return m_fields; }
  // The template: one 32-byte descriptor per field.
  std::string Template() const;

 protected:
  CAddressLayout(int nVersion, std::vector<qv::contactbook::LayoutField> fields);
  virtual void OnRow() {}
  qv::xbase::Field FieldOf(const std::string& name) const { return m_table.field(name); }

 private:
  BOOL SkipDeleted();
  int m_nVersion;
  std::vector<qv::contactbook::LayoutField> m_fields;
  qv::xbase::Table m_table;
};

// Versions 2 to 6 read field by field; version 1 converts its five slots into eight.
class CAddressLayoutV1;
std::unique_ptr<CAddressLayout> MakeAddressLayout(int nVersion);

// The current layout's conversion: creates the table at `path` (complete with its production
// index) and appends every live row of `source`. FALSE when the table cannot be made or any row
// fails; the new files are then left for the caller to remove.
BOOL UpgradeAddressLayout(CAddressLayout& source, const std::string& path, qv::xbase::Context& context);
