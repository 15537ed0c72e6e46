// Fax image pages: page counts, the document name read from the file's TIFF structure, and
// printing a range of pages on a worker thread.
#include "faxutil/fax_pages.h"

#include <algorithm>
#include <cstring>

#include "cover_draw.h"
#include "fax_print.h"
#include "gdi/dc.h"
#include "gdi/objects.h"
#include "gdi/printing.h"
#include "imaging/imaging.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/threads.h"
#include "tiff_tags.h"

namespace qv::faxutil {
namespace {

// A kernel handle closed when the scope ends.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // CreateFileA reports failure as INVALID_HANDLE_VALUE and CreateFileMappingA as null, so either
  // value counts as no handle and is not closed.
  bool valid() const { return h_ && h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Unmaps a mapped file view when the scope ends; a null view is left alone. Pointers taken from
// get() must not be used after that.
class View {
 public:
  explicit View(LPVOID p) : p_(p) {}
  ~View() {
    if (p_) UnmapViewOfFile(p_);
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  const BYTE* get() const { return static_cast<const BYTE*>(p_); }

 private:
  LPVOID p_;
};

// Strictly less leaves room for the terminating zero: a 256-byte field takes at most 255
// characters.
bool fits(LPCSTR s, size_t size) { return std::strlen(s) < size; }

}  // namespace

// The page count is worked out in 64 bits, since last - first + 1 can overflow an int. With first
// 5 and last 20000 the count is 19996, so the job ends at 5 + 10000 - 1 = 10004. A last page below
// first passes through unchanged and gives an empty range.
int BoundedLastPage(int first, int last) {
  if (static_cast<long long>(last) - first + 1 > kMaxPrintPages) return first + kMaxPrintPages - 1;
  return last;
}

void SetFaxLoadPage(int page) {
  IMGLOADOPTIONS options{};
  options.nPage = page;
  ImgSetLoadOptions(&options);
}

void PrintFaxPage(HDC dc, LPCSTR path, int page) {
  IMGIMAGE image;
  ImgCreate(&image, 0, 0, 0);
  // The selector set here governs both the ImgGetFileInfo and the ImgLoadFile call below, so the
  // bit depth passed to the load is that of the same page.
  SetFaxLoadPage(page);
  IMGFILEINFO info{};
  if (ImgGetFileInfo(path, &info) != IMG_SUCCESS) return;
  ImgCreate(&image, 0, 0, 0);
  if (ImgLoadFile(path, &image, info.nBitsPerPixel, IMG_ORDER_BGR) != IMG_SUCCESS) return;
  // Standard resolution has half the rows of fine: doubling them keeps the page's proportions.
  if (image.nXResolution == 204 && image.nYResolution == 98) ImgResize(&image, image.nWidth, image.nHeight * 2);
  RECT target = FitRectToAspect(RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)}, image.nWidth,
                                image.nHeight);
  // A null palette is not an error: the image is then painted without selecting one.
  HPALETTE palette = ImgCreatePalette(&image);
  HPALETTE previous = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
  if (palette) RealizePalette(dc);
  ImgPaint(dc, &image, nullptr, &target, SRCCOPY);
  if (palette) {
    // The old palette goes back first, because GDI does not delete a palette properly while it is
    // selected into a device context.
    SelectPalette(dc, previous, FALSE);
    DeleteObject(palette);
  }
  ImgFree(&image);
}

int PrintFaxPageRange(HDC dc, LPCSTR path, int first, int last) {
  SetMapMode(dc, MM_TEXT);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = path;
  if (StartDocA(dc, &info) <= 0) return 0;
  // The counter is 64 bits wide so that the loop still ends when last is the largest int. An empty
  // range starts and ends the document without a page.
  for (long long page = first; page <= last; ++page) {
    StartPage(dc);
    PrintFaxPage(dc, path, static_cast<int>(page));
    EndPage(dc);
  }
  EndDoc(dc);
  return 1;
}

// Takes over the block from PrintFaxPages, prints its range, then releases everything it was
// handed. A printer context that cannot be created skips the printing but not the clean-up, and
// the exit code is 0 either way.
DWORD WINAPI PrintFaxPagesThread(LPVOID parameter) {
  auto* block = static_cast<PrintJobBlock*>(parameter);
  if (HDC dc = CreateDCA(nullptr, block->printer, nullptr, nullptr)) {
    PrintFaxPageRange(dc, block->file, block->first, block->last);
    DeleteDC(dc);
  }
  // Closing its own handle does not stop the running thread. It has to happen before the block is
  // freed, as the handle is stored there.
  CloseHandle(block->thread);
  // The block arrives as a locked pointer, so its memory handle is recovered from the address
  // before unlocking and freeing.
  HGLOBAL memory = GlobalHandle(block);
  GlobalUnlock(memory);
  GlobalFree(memory);
  return 0;
}

}  // namespace qv::faxutil

using namespace qv::faxutil;

int WINAPI CountFaxPages(LPCSTR lpszPath) {
  // The selector is this thread's: put back what the caller had.
  IMGLOADOPTIONS saved{};
  ImgGetLoadOptions(&saved);
  IMGLOADOPTIONS options{};
  options.nPage = 10000;
  ImgSetLoadOptions(&options);
  IMGFILEINFO info{};
  int result = ImgGetFileInfo(lpszPath, &info);
  ImgSetLoadOptions(&saved);
  return result == IMG_SUCCESS ? info.nTotalPages : -1;
}

// Maps the file read-only, looks up the document name tag and copies its text into the caller's
// buffer. Returns 0 without touching the buffer on any failure. View, mapping and file are
// released in reverse order of declaration, after the copy is done.
int WINAPI GetFaxDocumentTitle(LPCSTR lpszPath, LPSTR lpszBuffer, int nSize) {
  if (!lpszPath) return 0;
  Handle file(CreateFileA(lpszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                          nullptr));
  if (!file.valid()) return 0;
  LARGE_INTEGER size{};
  // An empty file is turned away here, since Windows cannot create a mapping of zero length.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0) return 0;
  Handle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.valid()) return 0;
  View view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view.get()) return 0;
  // The span takes the file's size, not the view's, because a view is rounded up to whole memory
  // pages.
  std::span<const BYTE> bytes(view.get(), static_cast<size_t>(size.QuadPart));
  auto entry = FindTiffTag(bytes, kDocumentNameTag);
  if (!entry) return 0;
  auto text = TiffEntryBytes(bytes, *entry);
  if (!text || !lpszBuffer || nSize <= 0) return 0;
  // At most min(count, size) - 1 characters, always followed by a zero.
  size_t limit = std::min<size_t>(text->size(), static_cast<size_t>(nSize));
  size_t n = 0;
  while (n + 1 < limit && (*text)[n] != 0) {
    lpszBuffer[n] = static_cast<char>((*text)[n]);
    ++n;
  }
  lpszBuffer[n] = '\0';
  return 1;
}

// Returns 1 once the print thread is running, which says nothing about whether the pages came out.
// Passing -1 for both page numbers asks for the whole file, counted first.
int WINAPI PrintFaxPages(LPCSTR lpszPrinter, LPCSTR lpszPath, int nFirst, int nLast) {
  if (nFirst == -1 && nLast == -1) {
    nFirst = 1;
    nLast = CountFaxPages(lpszPath);
  }
  if (!lpszPrinter || !lpszPath) return 0;
  if (!fits(lpszPrinter, sizeof PrintJobBlock::printer) || !fits(lpszPath, sizeof PrintJobBlock::file)) return 0;
  nLast = BoundedLastPage(nFirst, nLast);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(PrintJobBlock));
  auto* block = memory ? static_cast<PrintJobBlock*>(GlobalLock(memory)) : nullptr;
  if (!block) {
    if (memory) GlobalFree(memory);
    return 0;
  }
  std::strcpy(block->printer, lpszPrinter);
  std::strcpy(block->file, lpszPath);
  block->first = nFirst;
  block->last = nLast;
  // The thread starts suspended, so its handle is in the block before the thread can read the
  // block (or free it); after that the block is the thread's alone.
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &PrintFaxPagesThread, block, CREATE_SUSPENDED, &id);
  if (!thread) {
    GlobalUnlock(memory);
    GlobalFree(memory);
    return 0;
  }
  block->thread = thread;
  if (ResumeThread(thread) == static_cast<DWORD>(-1)) {
    // The thread never ran: the block is still ours.
    CloseHandle(thread);
    GlobalUnlock(memory);
    GlobalFree(memory);
    return 0;
  }
  return 1;
}
