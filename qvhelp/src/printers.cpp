// The default printer: which local printer carries the default attribute, and giving it to one.
#include "gdi/spooler.h"
#include "internal.h"
#include "kernel/memory.h"
#include "qvhelp/qvhelp.h"

using namespace qvhelp::detail;

namespace {

// A movable, zero-initialised global block, locked while it lives.
class LockedBlock {
 public:
  explicit LockedBlock(DWORD size) : block_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size)) {
    // data() stays NULL when either the allocation or the lock fails, so callers need just one
    // check.
    if (block_) data_ = static_cast<BYTE*>(GlobalLock(block_));
  }
  ~LockedBlock() {
    if (data_) GlobalUnlock(block_);
    if (block_) GlobalFree(block_);
  }
  // A copy would unlock and free the same block a second time.
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  BYTE* data() const { return data_; }

 private:
  HGLOBAL block_;
  BYTE* data_ = nullptr;
};

}  // namespace

BOOL WINAPI qvhelpGetDefaultPrinter(LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize < 1) return FALSE;
  DWORD needed = 0, count = 0;
  // This call has no buffer and is made for the size alone, so its result is ignored; needed stays
  // 0 when there is nothing to list.
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  if (!needed) return FALSE;
  LockedBlock block(needed);
  if (!block.data() || !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, block.data(), needed, &needed, &count))
    return FALSE;
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(block.data());
  for (DWORD i = 0; i < count; ++i) {
    if ((printers[i].Attributes & PRINTER_ATTRIBUTE_DEFAULT) && printers[i].pPrinterName) {
      // The name points into the block and must be copied before the block is freed. A long name
      // is cut and still counts as success: with nSize 32, at most 30 bytes and the NUL are
      // written.
      copy_cut(printers[i].pPrinterName, lpszBuffer, nSize - 2);
      return TRUE;
    }
  }
  // The buffer is emptied when the list was read but held no default; the earlier failures leave
  // it untouched.
  lpszBuffer[0] = '\0';
  return FALSE;
}

// Reads the printer's whole level 2 record, adds the default attribute and writes the record back,
// so the other settings return as they were read.
BOOL WINAPI qvhelpSetDefaultPrinter(LPCSTR lpszPrinterName) {
  if (!lpszPrinterName) return FALSE;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(lpszPrinterName), &printer, nullptr)) return FALSE;
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  BOOL ok = FALSE;
  if (needed) {
    LockedBlock block(needed);
    if (block.data() && GetPrinterA(printer, 2, block.data(), needed, &needed)) {
      auto* info = reinterpret_cast<PRINTER_INFO_2A*>(block.data());
      info->pSecurityDescriptor = nullptr;  // the security settings stay out of the update
      info->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
      ok = SetPrinterA(printer, 2, block.data(), 0);
    }
  }
  // Reached on every path once the printer is open; the block has already been freed by then.
  ClosePrinter(printer);
  return ok;
}
