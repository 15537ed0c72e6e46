// The per-thread last-error value.
#include "kernel/errors.h"

namespace {
// Keeps one code per thread, so threads cannot overwrite each other's errors.
thread_local DWORD t_last_error = ERROR_SUCCESS;
}

DWORD WINAPI GetLastError() { return t_last_error; }

void WINAPI SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }
