// The cover-page drawing objects: lines, polylines, rectangles, blocks, ellipses, texts and
// bitmaps, each a persistent class (schema 0) that a cover-page file names and the archive
// creates by that name. A cover-page editor outside the library creates and edits them; the
// library loads them from files and draws them.
//
// Coordinates and pen widths are in page units. Loading an object makes it visible (m_bHidden 0)
// and, for a bitmap, leaves it without a loaded bitmap.
#pragma once

#include "gdi/objects.h"
#include "kernel/types.h"
#include "mfc/geometry.h"
#include "mfc/object.h"
#include "mfc/string.h"

class CArchive;
class CMenu;

// Outline kinds of rectangles, ellipses, texts and bitmaps (m_nShape): any value but these two
// draws a plain outline.
#define COVER_SHAPE_NO_OUTLINE 32807
#define COVER_SHAPE_PLAIN 32808
#define COVER_SHAPE_ROUNDED 32809

// m_nFieldKind of a text that shows its own m_strText.
#define COVER_FIELD_OWN_TEXT 50

// Placement of a bitmap in its frame (m_nMode).
#define COVER_BITMAP_ACTUAL_SIZE 1000
#define COVER_BITMAP_STRETCH 1001
#define COVER_BITMAP_FIT 1002

class AFX_EXT_CLASS CLineInfo : public CObject {
  DECLARE_SERIAL(CLineInfo)
 public:
  CLineInfo() = default;
  CLineInfo(int kind, double penWidth, int penStyle, CPoint pt);
  ~CLineInfo() override = default;

  void Serialize(CArchive& ar) override;
  // The editor's popup menu: command 32785 (string 61500), a separator and the "&Line Type"
  // popup of six owner-drawn items. NULL when a menu cannot be made.
  CMenu* CreateContextMenu();
  void DeleteContextMenu();

  int m_nKind = 0;
  double m_dPenWidth = 0.0;
  int m_nPenStyle = 0;
  COLORREF m_crColor = 0;
  POINT m_ptStart{0, 0};
  POINT m_ptEnd{0, 0};
  RECT m_rcBounds{0, 0, 0, 0};
  BOOL m_bHidden = FALSE;
  CMenu* m_pContextMenu = nullptr;
};

class AFX_EXT_CLASS CPolyInfo : public CObject {
  DECLARE_SERIAL(CPolyInfo)
 public:
  CPolyInfo() = default;
  CPolyInfo(int kind, double penWidth, int penStyle, CPoint pt);
  ~CPolyInfo() override;

  void Serialize(CArchive& ar) override;
  CMenu* CreateContextMenu();
  void DeleteContextMenu();

  // A new array holding pt twice (m_nCount 2); allocation failures throw CMemoryException.
  void CreateArray(CPoint pt);
  // Appends pt and widens m_ptMin and m_ptMax to include it.
  void AddToArray(CPoint pt);
  // The point at i; below 0 the first, at or beyond m_nCount the last.
  CPoint GetAt(int i) const;

  int m_nKind = 0;
  double m_dPenWidth = 0.0;
  int m_nPenStyle = 0;
  COLORREF m_crColor = 0;
  int m_nCount = 0;
  POINT* m_pPoints = nullptr;  // in s_hHeap
  POINT m_ptMin{0, 0};
  POINT m_ptMax{0, 0};
  RECT m_rcBounds{0, 0, 0, 0};
  BOOL m_bFlag = FALSE;  // stored as one byte
  BOOL m_bHidden = FALSE;
  CMenu* m_pContextMenu = nullptr;

  // The heap of every polyline's point array: made by the first array, destroyed with the last.
  static AFX_EXT_DATA HANDLE s_hHeap;
  static AFX_EXT_DATA UINT s_uNumAllocsInHeap;

 private:
  void FreeArray();
};

class AFX_EXT_CLASS CRectInfo : public CObject {
  DECLARE_SERIAL(CRectInfo)
 public:
  CRectInfo() = default;
  CRectInfo(int kind, double penWidth, int penStyle, int fill, int shape, CPoint pt);
  ~CRectInfo() override = default;

  void Serialize(CArchive& ar) override;
  // m_ptStart gets the smaller x and y, m_ptEnd the larger; m_rcBounds stays.
  void AdjustPoints();

  int m_nKind = 0;
  double m_dPenWidth = 0.0;
  int m_nPenStyle = 0;
  int m_nFill = 0;  // stock object index of the fill brush
  int m_nShape = 0;
  POINT m_ptStart{0, 0};
  POINT m_ptEnd{0, 0};
  RECT m_rcBounds{0, 0, 0, 0};
  BOOL m_bHidden = FALSE;
};

// Stores and loads nothing; the renderer never draws it.
class AFX_EXT_CLASS CBlockInfo : public CObject {
  DECLARE_SERIAL(CBlockInfo)
 public:
  CBlockInfo() = default;
  CBlockInfo(int kind, CPoint pt);
  ~CBlockInfo() override = default;

  void AdjustPoints();

  int m_nKind = 0;
  int m_nBlockStyle = 0;
  COLORREF m_crBlockColor = 0;
  POINT m_ptStart{0, 0};
  POINT m_ptEnd{0, 0};
  RECT m_rcBounds{0, 0, 0, 0};
  BOOL m_bBlockFlag = FALSE;
};

class AFX_EXT_CLASS CEllipseInfo : public CObject {
  DECLARE_SERIAL(CEllipseInfo)
 public:
  CEllipseInfo() = default;
  CEllipseInfo(int kind, double penWidth, int penStyle, int fill, int shape, CPoint pt);
  ~CEllipseInfo() override = default;

  void Serialize(CArchive& ar) override;
  void AdjustPoints();

  int m_nKind = 0;
  double m_dPenWidth = 0.0;
  int m_nPenStyle = 0;
  int m_nFill = 0;
  int m_nShape = 0;
  POINT m_ptStart{0, 0};
  POINT m_ptEnd{0, 0};
  RECT m_rcBounds{0, 0, 0, 0};
  BOOL m_bHidden = FALSE;
};

// Point sizes are stored as whole numbers: 12.7 loads back as 12.0. A stored face name longer
// than LF_FACESIZE - 1 characters loads cut to that length.
class AFX_EXT_CLASS CTextInfo : public CObject {
  DECLARE_SERIAL(CTextInfo)
 public:
  CTextInfo() = default;
  CTextInfo(int kind, double penWidth, int penStyle, int fill, int shape, unsigned long textColor, int align,
            CPoint pt);
  ~CTextInfo() override = default;

  void Serialize(CArchive& ar) override;
  void AdjustPoints();

  int m_nKind = 0;
  double m_dPenWidth = 0.0;
  int m_nPenStyle = 0;
  int m_nFill = 0;
  int m_nShape = 0;
  POINT m_ptStart{0, 0};
  POINT m_ptEnd{0, 0};
  RECT m_rcBounds{0, 0, 0, 0};
  BOOL m_bHidden = FALSE;
  LOGFONT m_lfFont{};
  double m_dPointSize = 0.0;
  double m_dMargin = 0.0;  // page units
  CString m_strText;
  COLORREF m_crText = 0;
  int m_nFieldKind = 0;  // COVER_FIELD_OWN_TEXT or one of the 26 field commands
  int m_nAlign = 0;      // 2 right, 3 centred, else left
};

// A stored file name longer than 255 characters loads cut to that length.
class AFX_EXT_CLASS CBitmapInfo : public CObject {
  DECLARE_SERIAL(CBitmapInfo)
 public:
  CBitmapInfo() = default;
  CBitmapInfo(int kind, double penWidth, int penStyle, int fill, int shape, CPoint pt);
  ~CBitmapInfo() override;

  void Serialize(CArchive& ar) override;
  void AdjustPoints();

  int m_nKind = 0;
  double m_dPenWidth = 0.0;
  int m_nPenStyle = 0;
  int m_nFill = 0;
  int m_nShape = 0;
  POINT m_ptStart{0, 0};
  POINT m_ptEnd{0, 0};
  RECT m_rcBounds{0, 0, 0, 0};
  int m_nMode = 0;
  BOOL m_bFlag = FALSE;  // stored as one byte
  HBITMAP m_hBitmap = nullptr;  // loaded for drawing, never stored; deleted with the object
  BOOL m_bHidden = FALSE;
  char m_szFileName[256] = {};  // absolute, or relative to the cover page's directory
};
