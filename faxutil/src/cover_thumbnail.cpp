// DrawFaxCoverPageThumbnail: the host's device context is a class-library CDC, which the host
// and this library share.
#include "cover_render.h"
#include "faxutil/cover_page.h"
#include "mfc/dc.h"

int WINAPI DrawFaxCoverPageThumbnail(CDC* pDC, LPCSTR lpszCoverFile, int nWidth, int nHeight, CoverPageFields* pFields) {
  if (!pDC || !pDC->GetSafeHdc()) return 0;
  return qv::faxutil::DrawCoverThumbnail(pDC->GetSafeHdc(), lpszCoverFile, nWidth, nHeight, pFields);
}
