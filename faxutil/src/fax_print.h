// The steps of printing fax image pages, run on the print thread. Internal to the fax utility.
#pragma once

#include "kernel/types.h"

namespace qv::faxutil {

// The most pages one print job prints (the imaging library's page selector limit).
inline constexpr int kMaxPrintPages = 10000;

// The last page of a job from first to last, bounded so that it prints at most kMaxPrintPages.
int BoundedLastPage(int first, int last);

// The block PrintFaxPages hands to its thread, which owns it from its start: a movable, locked,
// zero-initialised global memory block.
struct PrintJobBlock {
  HANDLE thread;
  int first;
  int last;
  char printer[256];
  char file[256];
};

// Prints pages first..last of the file as one document named by the path; 1 when the document
// was started (and ended), 0 when it could not be started.
int PrintFaxPageRange(HDC dc, LPCSTR path, int first, int last);
// Paints one page over the printer's printable area, keeping its proportions; a page that cannot
// be read leaves the page blank.
void PrintFaxPage(HDC dc, LPCSTR path, int page);
// The imaging library's page selector for this thread.
void SetFaxLoadPage(int page);
DWORD WINAPI PrintFaxPagesThread(LPVOID block);

}  // namespace qv::faxutil
