// The registration store: where the registration data file lives (the Windows directory, as
// "QVREG.DAT").
#pragma once

#include "kernel/types.h"

extern "C" {
// Fills in the file's Windows path; 1 when it fits the buffer (nSize counts the terminating
// zero), else 0 with an empty buffer when there is room for one.
int WINAPI GetRegistrationDataFilename(LPSTR lpszBuffer, int nSize);
}
