// Switches the ANSI code page for one test and restores the previous one afterwards.
#pragma once

#include "text/codepage.h"

namespace qv::test {

class CodePageScope {
 public:
  explicit CodePageScope(UINT code_page) : previous_(qv::text::code_page()) { qv::text::set_code_page(code_page); }
  ~CodePageScope() { qv::text::set_code_page(previous_); }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

 private:
  UINT previous_;
};

}  // namespace qv::test
