// Resource texts used as formats: only "%s" insertions and "%%" are honoured, anything else is
// kept as text, and missing inserts stay empty, so a resource never reads past its arguments.
#pragma once

#include <initializer_list>
#include <string>

std::string FormatTextInsertions(const char* lpszFormat, std::initializer_list<std::string> inserts);
