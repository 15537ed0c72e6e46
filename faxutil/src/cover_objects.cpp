// The cover-page drawing objects: constructors, corner ordering, the polyline point heap and
// storage.
//
// Stored forms, little-endian, after the object's tag (see cover_document.cpp for the file):
//   common head     DWORD kind, DOUBLE pen width, DWORD pen style
//   CLineInfo       head, POINT start, POINT end, RECT bounds, DWORD colour
//   CPolyInfo       head, DWORD count, POINT min, POINT max, count x POINT, BYTE flag,
//                   RECT bounds, DWORD colour
//   CRectInfo,      head, DWORD fill, DWORD shape, POINT start, POINT end, RECT bounds
//   CEllipseInfo
//   CTextInfo       the rectangle's fields, LONG height, width, escapement, orientation, weight,
//                   BYTE italic, underline, strike-out, charset, out precision, clip precision,
//                   quality, pitch and family, STRING face, DWORD point size, DOUBLE margin,
//                   STRING text, DWORD text colour, DWORD field kind, DWORD alignment
//   CBitmapInfo     the rectangle's fields, DWORD mode, BYTE flag, STRING file name
//   CBlockInfo      nothing
// POINT is LONG x, y; RECT LONG left, top, right, bottom; STRING the archive's string form.
#include "faxutil/cover_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/objects.h"
#include "kernel/memory.h"
#include "mfc/archive.h"
#include "mfc/exceptions.h"

namespace {

// Fields that every class but the block begins with.
struct Head {
  int& kind;
  double& penWidth;
  int& penStyle;
};

void serialize_head(CArchive& ar, Head h) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(h.kind) << h.penWidth << static_cast<DWORD>(h.penStyle);
  } else {
    DWORD kind, style;
    ar >> kind >> h.penWidth >> style;
    h.kind = static_cast<int>(kind);
    h.penStyle = static_cast<int>(style);
  }
}

void serialize_point(CArchive& ar, POINT& pt) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(pt.x) << static_cast<LONG>(pt.y);
  } else {
    LONG x, y;
    ar >> x >> y;
    pt = {x, y};
  }
}

void serialize_rect(CArchive& ar, RECT& rc) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(rc.left) << static_cast<LONG>(rc.top) << static_cast<LONG>(rc.right)
       << static_cast<LONG>(rc.bottom);
  } else {
    LONG l, t, r, b;
    ar >> l >> t >> r >> b;
    rc = {l, t, r, b};
  }
}

void serialize_int(CArchive& ar, int& value) {
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(value);
  } else {
    DWORD v;
    ar >> v;
    value = static_cast<int>(v);
  }
}

void serialize_flag_byte(CArchive& ar, BOOL& flag) {
  if (ar.IsStoring()) {
    ar << static_cast<BYTE>(flag & 0xFF);
  } else {
    BYTE b;
    ar >> b;
    flag = b;
  }
}

// A string loaded into a fixed member: at most size - 1 characters survive, always terminated.
void load_into(CArchive& ar, char* member, size_t size) {
  CString text;
  ar >> text;
  size_t n = std::min(static_cast<size_t>(text.GetLength()), size - 1);
  std::memcpy(member, static_cast<LPCTSTR>(text), n);
  member[n] = '\0';
}

// The eight fields that rectangles, ellipses, texts and bitmaps share.
template <typename Shape>
void serialize_shape(CArchive& ar, Shape& s) {
  serialize_head(ar, {s.m_nKind, s.m_dPenWidth, s.m_nPenStyle});
  serialize_int(ar, s.m_nFill);
  serialize_int(ar, s.m_nShape);
  serialize_point(ar, s.m_ptStart);
  serialize_point(ar, s.m_ptEnd);
  serialize_rect(ar, s.m_rcBounds);
}

template <typename Shape>
void init_shape(Shape& s, int kind, double penWidth, int penStyle, int fill, int shape, CPoint pt) {
  s.m_nKind = kind;
  s.m_dPenWidth = penWidth;
  s.m_nPenStyle = penStyle;
  s.m_nFill = fill;
  s.m_nShape = shape;
  s.m_ptStart = s.m_ptEnd = pt;
  s.m_rcBounds = {pt.x, pt.y, pt.x, pt.y};
}

void order_corners(POINT& start, POINT& end) {
  if (start.x > end.x) std::swap(start.x, end.x);
  if (start.y > end.y) std::swap(start.y, end.y);
}

void widen(POINT& min, POINT& max, POINT pt) {
  if (pt.x < min.x) min.x = pt.x;
  if (pt.y < min.y) min.y = pt.y;
  if (pt.x > max.x) max.x = pt.x;
  if (pt.y > max.y) max.y = pt.y;
}

}  // namespace

// Registered with the class library in this order when the library loads.
IMPLEMENT_SERIAL(CLineInfo, CObject, 0)
IMPLEMENT_SERIAL(CPolyInfo, CObject, 0)
IMPLEMENT_SERIAL(CRectInfo, CObject, 0)
IMPLEMENT_SERIAL(CBlockInfo, CObject, 0)
IMPLEMENT_SERIAL(CEllipseInfo, CObject, 0)
IMPLEMENT_SERIAL(CTextInfo, CObject, 0)
IMPLEMENT_SERIAL(CBitmapInfo, CObject, 0)

// ---- CLineInfo

CLineInfo::CLineInfo(int kind, double penWidth, int penStyle, CPoint pt)
    : m_nKind(kind), m_dPenWidth(penWidth), m_nPenStyle(penStyle), m_ptStart(pt), m_ptEnd(pt),
      m_rcBounds{pt.x, pt.y, pt.x, pt.y} {}

void CLineInfo::Serialize(CArchive& ar) {
  serialize_head(ar, {m_nKind, m_dPenWidth, m_nPenStyle});
  serialize_point(ar, m_ptStart);
  serialize_point(ar, m_ptEnd);
  serialize_rect(ar, m_rcBounds);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_crColor);
  } else {
    ar >> m_crColor;
    m_bHidden = FALSE;
  }
}

// ---- CPolyInfo

HANDLE CPolyInfo::s_hHeap = nullptr;
UINT CPolyInfo::s_uNumAllocsInHeap = 0;

CPolyInfo::CPolyInfo(int kind, double penWidth, int penStyle, CPoint pt)
    : m_nKind(kind), m_dPenWidth(penWidth), m_nPenStyle(penStyle), m_ptMin(pt), m_ptMax(pt) {
  CreateArray(pt);
  m_rcBounds = {m_ptMin.x, m_ptMin.y, m_ptMax.x, m_ptMax.y};
}

CPolyInfo::~CPolyInfo() { FreeArray(); }

void CPolyInfo::FreeArray() {
  if (!m_pPoints) return;
  if (s_hHeap && HeapFree(s_hHeap, 0, m_pPoints)) {
    if (s_uNumAllocsInHeap > 0) --s_uNumAllocsInHeap;
    if (s_uNumAllocsInHeap == 0) {
      HeapDestroy(s_hHeap);
      s_hHeap = nullptr;
    }
  }
  m_pPoints = nullptr;
  m_nCount = 0;
}

void CPolyInfo::CreateArray(CPoint pt) {
  FreeArray();  // a polyline holds one array at a time
  if (!s_hHeap) {
    s_hHeap = HeapCreate(HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS, 0, 0);
    if (!s_hHeap) return;
  }
  auto* points = static_cast<POINT*>(HeapAlloc(s_hHeap, HEAP_GENERATE_EXCEPTIONS, 2 * sizeof(POINT)));
  if (!points) AfxThrowMemoryException();
  points[0] = points[1] = pt;
  m_pPoints = points;
  m_nCount = 2;
  ++s_uNumAllocsInHeap;
}

void CPolyInfo::AddToArray(CPoint pt) {
  if (!m_pPoints) return;  // no heap could be made
  auto* points = static_cast<POINT*>(
      HeapReAlloc(s_hHeap, HEAP_GENERATE_EXCEPTIONS, m_pPoints, (static_cast<size_t>(m_nCount) + 1) * sizeof(POINT)));
  if (!points) AfxThrowMemoryException();
  m_pPoints = points;
  m_pPoints[m_nCount++] = pt;
  widen(m_ptMin, m_ptMax, pt);
}

CPoint CPolyInfo::GetAt(int i) const {
  if (!m_pPoints || m_nCount <= 0) return CPoint(0, 0);
  return m_pPoints[std::clamp(i, 0, m_nCount - 1)];
}

void CPolyInfo::Serialize(CArchive& ar) {
  serialize_head(ar, {m_nKind, m_dPenWidth, m_nPenStyle});
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_pPoints ? m_nCount : 0);
    serialize_point(ar, m_ptMin);
    serialize_point(ar, m_ptMax);
    for (int i = 0; m_pPoints && i < m_nCount; ++i) serialize_point(ar, m_pPoints[i]);
  } else {
    DWORD count;
    ar >> count;
    // The array needs two points to start with; the points must be in the file before any
    // room is made for them.
    if (count < 2 || count > 0x7FFFFFFF / sizeof(POINT))
      AfxThrowArchiveException(CArchiveException::generic, ar.m_strFileName);
    ar.EnsureAvailable(16 + static_cast<ULONGLONG>(count) * sizeof(POINT));
    serialize_point(ar, m_ptMin);
    serialize_point(ar, m_ptMax);
    CPoint first, second;
    serialize_point(ar, first);
    serialize_point(ar, second);
    CreateArray(first);
    if (!m_pPoints) AfxThrowMemoryException();
    m_pPoints[1] = second;
    // The rest as AddToArray would append them, with the room made once.
    auto* points = static_cast<POINT*>(
        HeapReAlloc(s_hHeap, HEAP_GENERATE_EXCEPTIONS, m_pPoints, static_cast<size_t>(count) * sizeof(POINT)));
    if (!points) AfxThrowMemoryException();
    m_pPoints = points;
    for (DWORD i = 2; i < count; ++i) {
      POINT pt;
      serialize_point(ar, pt);
      m_pPoints[i] = pt;
      m_nCount = static_cast<int>(i) + 1;
      widen(m_ptMin, m_ptMax, pt);
    }
  }
  serialize_flag_byte(ar, m_bFlag);
  serialize_rect(ar, m_rcBounds);
  if (ar.IsStoring()) {
    ar << static_cast<DWORD>(m_crColor);
  } else {
    ar >> m_crColor;
    m_bHidden = FALSE;
  }
}

// ---- CRectInfo, CEllipseInfo

CRectInfo::CRectInfo(int kind, double penWidth, int penStyle, int fill, int shape, CPoint pt) {
  init_shape(*this, kind, penWidth, penStyle, fill, shape, pt);
}

void CRectInfo::Serialize(CArchive& ar) {
  serialize_shape(ar, *this);
  if (ar.IsLoading()) m_bHidden = FALSE;
}

void CRectInfo::AdjustPoints() { order_corners(m_ptStart, m_ptEnd); }

CEllipseInfo::CEllipseInfo(int kind, double penWidth, int penStyle, int fill, int shape, CPoint pt) {
  init_shape(*this, kind, penWidth, penStyle, fill, shape, pt);
}

void CEllipseInfo::Serialize(CArchive& ar) {
  serialize_shape(ar, *this);
  if (ar.IsLoading()) m_bHidden = FALSE;
}

void CEllipseInfo::AdjustPoints() { order_corners(m_ptStart, m_ptEnd); }

// ---- CBlockInfo

CBlockInfo::CBlockInfo(int kind, CPoint pt)
    : m_nKind(kind), m_nBlockStyle(5), m_crBlockColor(0xFFFFFF), m_ptStart(pt), m_ptEnd(pt),
      m_rcBounds{pt.x, pt.y, pt.x, pt.y} {}

void CBlockInfo::AdjustPoints() { order_corners(m_ptStart, m_ptEnd); }

// ---- CTextInfo

CTextInfo::CTextInfo(int kind, double penWidth, int penStyle, int fill, int shape, unsigned long textColor,
                     int align, CPoint pt)
    : m_dPointSize(12.0), m_crText(static_cast<COLORREF>(textColor)), m_nFieldKind(COVER_FIELD_OWN_TEXT),
      m_nAlign(align) {
  init_shape(*this, kind, penWidth, penStyle, fill, shape, pt);
}

void CTextInfo::AdjustPoints() { order_corners(m_ptStart, m_ptEnd); }

void CTextInfo::Serialize(CArchive& ar) {
  serialize_shape(ar, *this);
  LOGFONT& lf = m_lfFont;
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(lf.lfHeight) << static_cast<LONG>(lf.lfWidth) << static_cast<LONG>(lf.lfEscapement)
       << static_cast<LONG>(lf.lfOrientation) << static_cast<LONG>(lf.lfWeight);
    ar << lf.lfItalic << lf.lfUnderline << lf.lfStrikeOut << lf.lfCharSet << lf.lfOutPrecision
       << lf.lfClipPrecision << lf.lfQuality << lf.lfPitchAndFamily;
    // A face that fills the member has no NUL.
    ar << CString(lf.lfFaceName, static_cast<int>(strnlen(lf.lfFaceName, LF_FACESIZE)));
    // Whole points; a size no 32-bit number holds is stored as the nearest one that does.
    double size = std::trunc(m_dPointSize);
    LONG points = std::isnan(size) ? 0 : static_cast<LONG>(std::clamp(size, -2147483648.0, 2147483647.0));
    ar << points << m_dMargin << m_strText << static_cast<DWORD>(m_crText) << static_cast<DWORD>(m_nFieldKind)
       << static_cast<DWORD>(m_nAlign);
  } else {
    ar >> lf.lfHeight >> lf.lfWidth >> lf.lfEscapement >> lf.lfOrientation >> lf.lfWeight;
    ar >> lf.lfItalic >> lf.lfUnderline >> lf.lfStrikeOut >> lf.lfCharSet >> lf.lfOutPrecision >>
        lf.lfClipPrecision >> lf.lfQuality >> lf.lfPitchAndFamily;
    load_into(ar, lf.lfFaceName, sizeof lf.lfFaceName);
    LONG points;
    ar >> points >> m_dMargin >> m_strText >> m_crText;
    m_dPointSize = points;
    serialize_int(ar, m_nFieldKind);
    serialize_int(ar, m_nAlign);
    m_bHidden = FALSE;
  }
}

// ---- CBitmapInfo

CBitmapInfo::CBitmapInfo(int kind, double penWidth, int penStyle, int fill, int shape, CPoint pt)
    : m_nMode(COVER_BITMAP_ACTUAL_SIZE), m_bFlag(TRUE) {
  init_shape(*this, kind, penWidth, penStyle, fill, shape, pt);
}

CBitmapInfo::~CBitmapInfo() {
  if (m_hBitmap) DeleteObject(m_hBitmap);
}

void CBitmapInfo::AdjustPoints() { order_corners(m_ptStart, m_ptEnd); }

void CBitmapInfo::Serialize(CArchive& ar) {
  serialize_shape(ar, *this);
  serialize_int(ar, m_nMode);
  serialize_flag_byte(ar, m_bFlag);
  if (ar.IsStoring()) {
    ar << CString(m_szFileName, static_cast<int>(strnlen(m_szFileName, sizeof m_szFileName)));
  } else {
    load_into(ar, m_szFileName, sizeof m_szFileName);
    if (m_hBitmap) DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_bHidden = FALSE;
  }
}
