// CDC, its window forms, and the GDI objects.
#include "mfc/dc.h"

#include <cstring>
#include <span>
#include <utility>

#include "mfc/app.h"
#include "mfc/exceptions.h"
#include "mfc/wnd.h"
#include "resources/lookup.h"
#include "resources/resources.h"
#include "text/strings.h"
#include "thread_state.h"

using qv::mfc::thread_state;

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

// ---- GDI objects ----------------------------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject) {
  qv::mfc::ThreadState* s = thread_state();
  if (!s) return nullptr;
  return s->gdi_objects.from_handle(hObject, [](HGDIOBJ h) -> std::unique_ptr<CGdiObject> {
    std::unique_ptr<CGdiObject> object;
    switch (::GetObjectType(h)) {
      case OBJ_PEN:
      case OBJ_EXTPEN: object = std::make_unique<CPen>(); break;
      case OBJ_BRUSH: object = std::make_unique<CBrush>(); break;
      case OBJ_FONT: object = std::make_unique<CFont>(); break;
      case OBJ_BITMAP: object = std::make_unique<CBitmap>(); break;
      case OBJ_REGION: object = std::make_unique<CRgn>(); break;
      default: object = std::make_unique<CGdiObject>(); break;
    }
    object->m_hObject = h;
    return object;
  });
}

void PASCAL CGdiObject::DeleteTempMap() {
  if (qv::mfc::ThreadState* s = thread_state()) s->gdi_objects.delete_temporaries([](CGdiObject& o) { o.m_hObject = nullptr; });
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  qv::mfc::ThreadState* s = thread_state();
  return s && s->gdi_objects.attach(this, m_hObject, hObject);
}

HGDIOBJ CGdiObject::Detach() {
  qv::mfc::ThreadState* s = thread_state();
  return s ? s->gdi_objects.detach(this, m_hObject) : std::exchange(m_hObject, nullptr);
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  return ::DeleteObject(Detach());
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) {
  if (!CreatePen(nPenStyle, nWidth, crColor)) AfxThrowResourceException();
}
CPen* PASCAL CPen::FromHandle(HPEN hPen) { return static_cast<CPen*>(CGdiObject::FromHandle(hPen)); }

CBrush::CBrush(COLORREF crColor) {
  if (!CreateSolidBrush(crColor)) AfxThrowResourceException();
}
CBrush::CBrush(int nIndex, COLORREF crColor) {
  if (!CreateHatchBrush(nIndex, crColor)) AfxThrowResourceException();
}
CBrush* PASCAL CBrush::FromHandle(HBRUSH hBrush) { return static_cast<CBrush*>(CGdiObject::FromHandle(hBrush)); }
BOOL CBrush::CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }

CFont* PASCAL CFont::FromHandle(HFONT hFont) { return static_cast<CFont*>(CGdiObject::FromHandle(hFont)); }

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename) {
  return Attach(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                              nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC) {
  HDC hdc = pDC ? pDC->m_hDC : ::GetDC(nullptr);
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  if (lpszFaceName) ::lstrcpynA(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
  // Tenths of a point to pixels at the device's vertical resolution, then a character height.
  const int dpi = hdc ? ::GetDeviceCaps(hdc, LOGPIXELSY) : 96;
  lf.lfHeight = -((nPointSize * dpi + 360) / 720);
  if (!pDC && hdc) ::ReleaseDC(nullptr, hdc);
  return CreateFontIndirect(&lf);
}

CBitmap* PASCAL CBitmap::FromHandle(HBITMAP hBitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(hBitmap)); }

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
  // A bitmap resource is a DIB without its file header: BITMAPINFOHEADER, colour table, bits.
  HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
  std::span<const std::uint8_t> bytes = qv::resources::find(hInst, RT_BITMAP, lpszResourceName);
  if (bytes.size() < sizeof(BITMAPINFOHEADER)) return FALSE;
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.biSize < sizeof header || header.biSize > bytes.size() || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biWidth > 0x8000 || header.biHeight > 0x8000 || header.biHeight < -0x8000 || header.biPlanes != 1)
    return FALSE;
  const int bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return FALSE;
  std::uint64_t colours = header.biClrUsed ? header.biClrUsed : (bits <= 8 ? (1u << bits) : 0u);
  if (bits <= 8 && colours > (1u << bits)) return FALSE;
  const std::uint64_t table = header.biSize + colours * sizeof(RGBQUAD) + (header.biCompression == BI_BITFIELDS ? 12 : 0);
  const std::uint64_t stride = ((static_cast<std::uint64_t>(header.biWidth) * bits + 31) / 32) * 4;
  const std::uint64_t rows = header.biHeight < 0 ? -static_cast<std::int64_t>(header.biHeight) : header.biHeight;
  if (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS) return FALSE;
  if (table > bytes.size() || stride * rows > bytes.size() - table) return FALSE;
  HDC screen = ::GetDC(nullptr);
  HBITMAP hbm = ::CreateDIBitmap(screen, &header, CBM_INIT, bytes.data() + table,
                                 reinterpret_cast<const BITMAPINFO*>(bytes.data()), DIB_RGB_COLORS);
  if (screen) ::ReleaseDC(nullptr, screen);
  return Attach(hbm);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  return Attach(::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight));
}

CRgn* PASCAL CRgn::FromHandle(HRGN hRgn) { return static_cast<CRgn*>(CGdiObject::FromHandle(hRgn)); }

// ---- CDC ----------------------------------------------------------------------------------------------

CDC::~CDC() { DeleteDC(); }

CDC* PASCAL CDC::FromHandle(HDC hDC) {
  qv::mfc::ThreadState* s = thread_state();
  if (!s) return nullptr;
  return s->dcs.from_handle(hDC, [](HDC h) {
    auto dc = std::make_unique<CDC>();
    dc->m_hDC = dc->m_hAttribDC = h;
    return dc;
  });
}

void PASCAL CDC::DeleteTempMap() {
  if (qv::mfc::ThreadState* s = thread_state()) s->dcs.delete_temporaries([](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
}

BOOL CDC::Attach(HDC hDC) {
  qv::mfc::ThreadState* s = thread_state();
  if (!s || !s->dcs.attach(this, m_hDC, hDC)) return FALSE;
  m_hAttribDC = hDC;
  return TRUE;
}

HDC CDC::Detach() {
  qv::mfc::ThreadState* s = thread_state();
  m_hAttribDC = nullptr;
  return s ? s->dcs.detach(this, m_hDC) : std::exchange(m_hDC, nullptr);
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

CPen* CDC::SelectObject(CPen* pPen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* pBrush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* pFont) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr)));
}
int CDC::SelectObject(CRgn* pRgn) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, pRgn ? pRgn->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int nIndex) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex))); }

CPoint CDC::SetWindowOrg(int x, int y) {
  CPoint old;
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::SetViewportOrg(int x, int y) {
  CPoint old;
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight) {
  CPoint old;
  ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
  return old;
}
CSize CDC::SetWindowExt(int cx, int cy) {
  CSize old;
  ::SetWindowExtEx(m_hDC, cx, cy, &old);
  return old;
}
CSize CDC::SetViewportExt(int cx, int cy) {
  CSize old;
  ::SetViewportExtEx(m_hDC, cx, cy, &old);
  return old;
}

CPoint CDC::MoveTo(int x, int y) {
  CPoint old;
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  COLORREF old = ::SetBkColor(m_hDC, clr);
  ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  const int x = lpRect->left, y = lpRect->top, cx = lpRect->right - lpRect->left, cy = lpRect->bottom - lpRect->top;
  FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
  FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
  FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
  FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const {
  CSize size;
  ::GetTextExtentPoint32A(m_hAttribDC ? m_hAttribDC : m_hDC, lpszString, nCount, &size);
  return size;
}

int CDC::StartDoc(LPCTSTR lpszDocName) {
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = lpszDocName;
  return StartDoc(&di);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowResourceException();
}
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
  if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowResourceException();
}
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
