// QVINST32, the fax product's installer library: adds and removes the fax printer.
#include "gdi/fax_printer.h"
#include "kernel/types.h"

#define QVINST_EXPORT extern "C" __attribute__((visibility("default")))

// The argument is the host's and means nothing to this installer. 1 when the fax printer is
// there afterwards.
QVINST_EXPORT int WINAPI AddQVFax(DWORD) { return qv::gdi::fax::install_fax_printer() ? 1 : 0; }

// 1 when the printer was removed.
QVINST_EXPORT int WINAPI DeleteQuorvFax(LPCSTR lpszPrinter) {
  return lpszPrinter && qv::gdi::fax::remove_fax_printer(lpszPrinter) ? 1 : 0;
}
