// Test support for the call log: a platform root with a resource library of the call log's
// strings, sample records, golden files, and a builder of log file bytes for damaged files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "phonelog/phonelog.h"
#include "resources/module_builder.h"
#include "temp_root.h"

namespace phonelog_test {

inline constexpr char kProductKey[] = "Quorvane";
inline constexpr char kDataDirectory[] = "C:\\DATA\\";

// The record of the golden files' calls: every field set, so that each lands where it should.
// CallId 0 (a call new to the log); TextB is the name.
tagCLOGINFO SampleCall(const char* name = "Alice Example");
// The golden files' activity: Kind 1, one minute, Status 1, ActivityId 0.
tagCLOGACTIVITYINFO SampleActivity();

// A callback as CCallLog::Register takes it.
inline void* AsCallback(CallLogSinkProc callback) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(callback));
}

// The bytes a golden file (tests/golden/<name>.hex) describes. Its text: two-digit hex bytes,
// "quoted ASCII", `fill XX N` for N bytes XX, and # comments.
std::string Golden(std::string_view name);

// A call as the log file holds it, for building files the log did not write.
struct StoredCall {
  tagCLOGINFO record;
  std::string comments;
  std::vector<tagCLOGACTIVITYINFO> activities;
};
// The bytes of a log file of these calls, with the tags as the class library writes them.
std::string LogFileBytes(const std::vector<StoredCall>& calls);
// The end offset of each call in LogFileBytes(calls).
std::vector<size_t> CallEnds(const std::vector<StoredCall>& calls);

// The bytes of a string as the archive writes it (length form, then the bytes).
std::string ArchiveString(const std::string& text);

// Adds the three pages of the call's property sheet, each a column of edit controls.
void AddCallPages(qv::resources::ModuleBuilder& builder);
// Adds the export dialog (127) and its option controls (128).
void AddExportTemplates(qv::resources::ModuleBuilder& builder);

// A platform root whose "\Phonelog" settings name a resource library with the call log's strings.
class CallLogTest : public ::testing::Test {
 protected:
  CallLogTest();
  ~CallLogTest() override;

  // Replaces strings of the resource library (before MakeLog).
  void SetStrings(const std::vector<std::pair<UINT, std::u16string>>& strings);
  std::unique_ptr<CCallLog> MakeLog(const char* dataDirectory = kDataDirectory);
  // The native path of a file in the data directory.
  std::filesystem::path DataFile(const char* name = "CALL.LOG") const;
  std::string LogBytes() const;
  void PutLog(const std::string& bytes) const;
  // The calls of a log, in order.
  static std::vector<CCLogInfo*> Calls(CCallLog& log);

  qv::test::TempRoot root_;
  // Adds further resources to the library each time SetStrings writes it.
  std::function<void(qv::resources::ModuleBuilder&)> add_resources_;

 private:
  std::vector<std::pair<UINT, std::u16string>> strings_;
};

}  // namespace phonelog_test
