// A fresh platform root per test with the product named, the product resource library as the
// resource handle and a default directory C:\QVDATA for the tables.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kernel/types.h"
#include "temp_root.h"

namespace contactbook::test {

inline constexpr const char* kDataDir = "C:\\QVDATA";

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;

  // Native path of a Windows path under the root's drive C.
  std::filesystem::path native(const std::string& windows_path) const;

  qv::test::TempRoot root_;

 private:
  HMODULE resources_ = nullptr;
  HINSTANCE previous_resources_ = nullptr;
};

// A resource module of the given strings is the resource handle while this lives, so that a test
// sees which string id the code chose.
class TestStrings {
 public:
  explicit TestStrings(std::initializer_list<std::pair<UINT, const char*>> strings);
  explicit TestStrings(const std::vector<std::pair<UINT, const char*>>& strings);
  ~TestStrings();
  TestStrings(const TestStrings&) = delete;
  TestStrings& operator=(const TestStrings&) = delete;

 private:
  HMODULE module_ = nullptr;
  HINSTANCE previous_ = nullptr;
};

}  // namespace contactbook::test
