// Whether a record's default connection can be dialled.
#pragma once

#include "contactbook/records.h"

extern "C" BOOL WINAPI CanWeDialThisNumber(tagADDR_RECORD* pRecord);
