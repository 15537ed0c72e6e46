// OutputDebugString and where its text goes.
#pragma once

#include <functional>
#include <string_view>

#include "kernel/types.h"

void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
#define OutputDebugString OutputDebugStringA

namespace qv::kernel {

// Receives each OutputDebugString text as given (ANSI, no line end added).
using DebugSink = std::function<void(std::string_view text)>;

// Replaces the sink and returns the previous one; an empty sink discards, which is the default.
// Tests capture with it; a host sends the output to standard error with stderr_debug_sink().
DebugSink set_debug_sink(DebugSink sink);
// Writes each text to standard error, converted from Windows-1252 to UTF-8 for the terminal.
DebugSink stderr_debug_sink();

}  // namespace qv::kernel
