// Fax image pages: how many pages a fax image file has, the document name stored in it, and
// printing a range of its pages on a printer in the background.
#pragma once

#include "kernel/types.h"

// C linkage under their own names, for hosts that find them with GetProcAddress.
extern "C" {

// The number of pages of the fax image file, or -1 when it cannot be read.
int WINAPI CountFaxPages(LPCSTR lpszPath);

// 1 when the file has a DocumentName (TIFF tag 269) and it was copied into the buffer: at most
// nSize - 1 characters and a terminating zero. 0 otherwise (a missing or damaged file, no name,
// no room), with the buffer untouched.
int WINAPI GetFaxDocumentTitle(LPCSTR lpszPath, LPSTR lpszBuffer, int nSize);

// Starts printing pages nFirst to nLast (from 1; -1, -1 means all pages) of the file on the
// printer, as one print job named by the file's path, on a thread of its own; 1 when the thread
// was started. The caller is not told when printing ends. A page that cannot be read comes out
// blank; a range whose last page is before its first prints an empty job. Printer names and
// paths of 256 characters or more are refused, and a job prints at most 10000 pages.
int WINAPI PrintFaxPages(LPCSTR lpszPrinter, LPCSTR lpszPath, int nFirst, int nLast);

}  // extern "C"
