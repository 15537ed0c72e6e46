// Input method status: one input context per window, open or closed; no composition happens.
#pragma once

#include "kernel/types.h"

DECLARE_HANDLE(HIMC);

// NULL for an unknown window.
HIMC WINAPI ImmGetContext(HWND hWnd);
BOOL WINAPI ImmReleaseContext(HWND hWnd, HIMC hIMC);
// Contexts start closed.
BOOL WINAPI ImmGetOpenStatus(HIMC hIMC);
BOOL WINAPI ImmSetOpenStatus(HIMC hIMC, BOOL fOpen);
