// A platform root with a C:\DATA folder and helpers to make small tables in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_root.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace qv::xbase::test {

class XbaseTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root_.drive_c() / "DATA"); }
  std::filesystem::path native(const std::string& name) const { return root_.drive_c() / "DATA" / name; }
  static std::string path(const std::string& base) { return "C:\\DATA\\" + base; }

  // Creates a table of the fields and appends one row per entry of rows (values in field order,
  // numbers as text).
  void make_table(Table& t, const std::string& base, const std::vector<FieldSpec>& fields,
                  const std::vector<std::vector<std::string>>& rows, const std::vector<TagSpec>& tags = {}) {
    ASSERT_EQ(0, t.create(ctx_, path(base), fields, tags));
    for (const auto& row : rows) {
      ASSERT_EQ(0, t.append_start());
      t.blank();
      for (std::size_t i = 0; i < row.size(); ++i) {
        Field f = t.field_at(int(i));
        if (f.type() == 'M') { ASSERT_EQ(0, f.set_memo(row[i])); }
        else if (f.type() == 'N') { ASSERT_EQ(0, f.assign_double(std::stod(row[i].empty() ? "0" : row[i]))); }
        else ASSERT_EQ(0, f.assign(row[i]));
      }
      ASSERT_EQ(0, t.append());
    }
    ASSERT_EQ(0, t.unlock());
  }

  qv::test::TempRoot root_;
  Context ctx_;
};

}  // namespace qv::xbase::test
