// A fixture for window tests: a fresh platform root, and a window manager reset after each test;
// plus a message log that window procedures of test classes write into.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_root.h"
#include "kernel/errors.h"
#include "user/user.h"

namespace qv::user::test {

// One message as a window procedure saw it.
struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
  HELPINFO help{};  // a copy of WM_HELP's record, which lives only while the message is handled
};

// The messages that reached windows of the logging class, in order.
std::vector<Logged>& message_log();
// The names of the logged messages, optionally only those of one window.
std::vector<std::string> logged_names(HWND only = nullptr);
std::string message_name(UINT msg);

// A window class whose procedure logs every message and then calls DefWindowProc; registered
// once per test under `name`.
void register_logging_class(const char* name = "QvLog");

class UserTest : public ::testing::Test {
 protected:
  UserTest();
  ~UserTest() override;

  qv::test::TempRoot root_;
};

}  // namespace qv::user::test
