// The address book's trace line writer for its delimited files: its trace facility at level 4.
#include "contactbook/trace.h"
#include "delimited_file.h"

void DelimitedFileTrace(LPCSTR lpszLine) { DebugOutputString(4, "%s", lpszLine); }
