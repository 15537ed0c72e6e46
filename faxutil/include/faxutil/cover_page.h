// Cover pages: the test for a cover-page file and the renderer. A cover-page file is an archive
// of the drawing objects in faxutil/cover_objects.h, written by a cover-page editor outside the
// library.
#pragma once

#include "faxutil/cover_objects.h"
#include "imaging/imaging.h"
#include "kernel/types.h"
#include "mfc/string.h"

class CDC;

// The host's 26 field values; a text object whose m_nFieldKind is one of the field commands
// (32814 to 32840, 32838 excepted) shows the field it selects.
struct CoverPageFields {
  CString Field[26];
};

// The exports have C linkage under their own names, for hosts that find them with GetProcAddress.
extern "C" {

// 1 when the file at lpszPath begins with the cover-page signature (and is longer than 36
// bytes); 0 otherwise, also for a missing or unopenable file.
int WINAPI IsQVPFile(LPCSTR lpszPath);

// Renders the cover page, its texts filled from fields (NULL: field texts are not drawn), into
// a one-bit CCITT Group 3 fax image of the page's size at 204 x 196 dots per inch. 1 when the
// image file was written; 0 otherwise, and then no earlier file of that name is left in its
// place. Must be called on a thread that may own windows.
int WINAPI CreateFaxCoverPage(LPCSTR lpszCoverFile, LPCSTR lpszImageFile, CoverPageFields* pFields);

// Draws the cover page, fitted to its proportions, into (0, 0, nWidth, nHeight) of the device
// context, from its top-left corner: 1 when drawn. A file that is not a readable cover page
// gets a grey rectangle of the whole size and 0; a missing file draws nothing and gives 0.
int WINAPI DrawFaxCoverPageThumbnail(CDC* pDC, LPCSTR lpszCoverFile, int nWidth, int nHeight,
                                     CoverPageFields* pFields);

}  // extern "C"
