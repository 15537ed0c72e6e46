// The per-user numbers of the call log's windows: 4-byte binary values under "\Phonelog".
#pragma once

#include "phonelog/phonelog.h"

// The stored number, or fallback when the value is missing or not 4-byte binary.
LONG GetUserLong(CCallLog* pLog, const char* value, LONG fallback);
void SetUserLong(CCallLog* pLog, const char* value, LONG number);
// A call's LineName, read within its field.
CString LineNameOf(CCLogInfo* pCall);
