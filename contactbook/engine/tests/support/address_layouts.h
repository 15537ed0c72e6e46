// The ADDRESS layouts as the file format fixes them, written out field by field, for tests that
// check the code's descriptors, numbering and conversions against them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace contactbook::test {

struct Descriptor {
  std::string name;
  char type;  // 'C', 'N', 'M'
  int width;
  bool tagged;  // byte 31: the production index has a tag of this name
};

// The current layout (version 6), 108 fields in file order.
extern const std::vector<Descriptor> kAddressFields;
// Version 1, 74 fields in file order.
extern const std::vector<Descriptor> kVersion1Fields;
// The fields of layout 1..6, the older ones from their differences to the next newer layout.
std::vector<Descriptor> LayoutDescriptors(int version);

// The 32 bytes of one field descriptor, and of a whole layout.
std::string DescriptorBytes(const Descriptor& d);
std::string DescriptorBytes(const std::vector<Descriptor>& fields);

// The field that each common field number 0..107 names, and whether it is read as a number.
std::string NumberedField(int n);
bool IsNumberedNumber(int n);

// One row of an older table: its text and number fields by name, its notes.
struct OldRow {
  std::map<std::string, std::string> texts;
  std::map<std::string, int> numbers;
  std::string notes;
  bool deleted = false;
};

// A table of layout `version` at `path` (a Windows path without extension, whose .DBF file is
// `dbf` on this system) holding the rows, its descriptors carrying that layout's index flags, as
// the older releases left it.
void WriteOlderTable(const std::string& path, const std::filesystem::path& dbf, int version,
                     const std::vector<OldRow>& rows);

}  // namespace contactbook::test
