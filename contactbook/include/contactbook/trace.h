// The address book's trace facility: one process-wide filter and writer of diagnostic lines,
// set up from an INI section ("database" of "quorvane.ini" in this library). Lines that pass go
// to a log file, or the debugger output (OutputDebugString), and to a trace monitor window.
#pragma once

#include "kernel/types.h"

// Reads the settings and starts tracing, announcing it to a monitor window titled "PelDB32"; 0. Call once before any other operation here.
int WINAPI DebugInitializeApp(LPCSTR lpszIniFile, LPCSTR lpszSection);
// One line at a level; printf-style with Windows' widths (%lu is 32-bit); 0. Lines longer than
// the 1000-byte line buffer are cut, the line ending kept.
int WINAPIV DebugOutputString(WORD wLevel, LPCSTR lpszFormat, ...);
// Sets the trace and maximum levels: 0, or -1 when "DebugDynamicLevels" is 0.
int WINAPI DebugSetDynamicLevel(WORD wLevel);
// Ends tracing, announcing it to the monitor; 0. Nothing of the facility may be called after it but DebugInitializeApp.
int WINAPI DebugTerminateApp();
