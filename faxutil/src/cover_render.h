// The cover-page renderer: a loaded document's objects drawn into a device context, a whole
// page rendered into a one-bit fax image, and thumbnails. Internal to the fax utility; the
// exports in faxutil/cover_page.h call it.
#pragma once

#include "faxutil/cover_page.h"
#include "kernel/types.h"

class CFaxCoverInfo;

namespace qv::faxutil {

// Draws every visible line, polyline, rectangle, bitmap, ellipse and text of doc with its scale
// and zoom; texts show their own text or the field their kind selects.
void DrawCoverObjects(HDC dc, CFaxCoverInfo& doc, CoverPageFields* fields);
// Whether the text object is drawn, and with which text (a field's value is copied into
// m_strText first).
bool SelectFieldText(CTextInfo& text, const CoverPageFields* fields);
// The directory part of a cover file's path (through its last separator) into doc; false when
// it does not fit.
bool SetCoverDirectory(CFaxCoverInfo& doc, LPCSTR coverFile);

// The page in a 32-bit colour bitmap reduced to the one-bit image's pixels; false when the
// pixels cannot be had.
bool RenderCoverPage(IMGIMAGE& image, CFaxCoverInfo& doc, CoverPageFields* fields);
// DrawFaxCoverPageThumbnail on a plain device context.
int DrawCoverThumbnail(HDC dc, LPCSTR coverFile, int width, int height, CoverPageFields* fields);

}  // namespace qv::faxutil
