// The trace line writer of a library that defines none of its own: it writes nothing. The linker
// takes this only when the library has no DelimitedFileTrace.
#include "delimited_file.h"

void DelimitedFileTrace(LPCSTR) {}
