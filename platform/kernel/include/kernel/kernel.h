// Every API header of the kernel area.
// The API functions are declared with their ANSI ("A") names, as the libraries are built with
// TCHAR = char; each one that Windows names with an A/W suffix also gets the unsuffixed name as a
// macro (`#define CreateFile CreateFileA`), exactly as the Windows headers do for ANSI builds.
// The layer-internal C++ interfaces (kernel/paths.h, kernel/platform_root.h, kernel/module_data.h,
// kernel/testing.h) are not included here.
#pragma once

#include "kernel/atoms.h"
#include "kernel/debug.h"
#include "kernel/environment.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/handles.h"
#include "kernel/memory.h"
#include "kernel/modules.h"
#include "kernel/threads.h"
#include "kernel/time.h"
#include "kernel/types.h"
