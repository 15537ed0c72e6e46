// Print jobs on a printer DC. Each job becomes one PDF file: in the printer's spool directory
// (<platform root>/spool/<printer>/) under a name of its own, or in lpszOutput when that is given.
// The document name is the PDF's title. Pages are the printer's page size in device pixels;
// drawing outside StartPage ... EndPage is dropped. A job that ends without a page leaves no file.
#pragma once

#include "kernel/types.h"

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA;
typedef DOCINFOA DOCINFO;
typedef LPDOCINFOA LPDOCINFO;

#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

// The job's identifier (> 0), or SP_ERROR: not a printer DC, a job already running, or the output
// file cannot be made.
int WINAPI StartDocA(HDC hdc, const DOCINFOA* lpdi);
#define StartDoc StartDocA
int WINAPI StartPage(HDC hdc);
int WINAPI EndPage(HDC hdc);
// Ends an open page too.
int WINAPI EndDoc(HDC hdc);
// Drops the job and its file.
int WINAPI AbortDoc(HDC hdc);

typedef BOOL(CALLBACK* ABORTPROC)(HDC, int);
// Kept and called once per page with 0; a FALSE answer aborts the job.
int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc);
