// The cover-page renderer: objects in list order, text laid out line by line through a
// multi-line edit control (so lines break exactly as the editor showed them), the page drawn in
// colour (of which only the luminance is kept) and reduced to one bit with an ordered dither, and
// the CreateFaxCoverPage export.
#include "cover_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cover_document.h"
#include "cover_draw.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/objects.h"
#include "gdi/surface.h"
#include "gdi/text.h"
#include "kernel/files.h"
#include "kernel/modules.h"
#include "user/controls.h"
#include "user/windows.h"

namespace qv::faxutil {

namespace {

constexpr int kLayoutEditId = 1025;
// The most characters of one laid-out line that are drawn. The edit control is told this capacity,
// so the rest of a longer line is left out.
constexpr int kMaxLineChars = 256;
constexpr char kLayoutClass[] = "QvCoverLayout";

// Field command -> index into CoverPageFields.
constexpr struct {
  // Matched against a text object's m_nFieldKind. The commands do not run in field order, hence
  // the table: 32814 takes Field[22], 32820 takes Field[0].
  int kind;
  int field;
} kFieldKinds[] = {
    {32814, 22}, {32815, 21}, {32816, 19}, {32817, 20}, {32818, 24}, {32819, 23}, {32820, 0},
    {32821, 3},  {32822, 2},  {32823, 5},  {32824, 6},  {32825, 7},  {32826, 8},  {32827, 9},
    {32828, 4},  {32829, 1},  {32830, 12}, {32831, 13}, {32832, 14}, {32833, 15}, {32834, 16},
    {32835, 17}, {32836, 18}, {32837, 25}, {32839, 10}, {32840, 11},
};

// The hidden popup that parents the layout edit controls while one page is drawn.
class LayoutWindow {
 public:
  // When the window cannot be made, get() answers null and LayoutTextLines draws no text; frames
  // and the other objects are still drawn.
  LayoutWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = CS_BYTEALIGNCLIENT;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = kLayoutClass;
    RegisterClassA(&wc);  // already registered by an earlier page: that class serves
    hwnd_ = CreateWindowExA(WS_EX_TRANSPARENT, kLayoutClass, "", WS_POPUP | WS_MINIMIZE, 0, 0, 20, 20, nullptr,
                            nullptr, instance, nullptr);
  }
  ~LayoutWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  LayoutWindow(const LayoutWindow&) = delete;
  LayoutWindow& operator=(const LayoutWindow&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

void LayoutTextLines(HDC dc, RECT frame, const CTextInfo& text, double scale, HWND layout, double zoom) {
  const int L = frame.left, T = frame.top, R = frame.right, B = frame.bottom;
  // Only the size's magnitude counts, in whole points: -12.7 becomes 12.
  int p = std::abs(ToPixels(text.m_dPointSize));
  // Cairo's fixed-point glyph arithmetic overflows long before the page does; no cell is
  // taller than the largest page.
  int h = std::min(ToPixels(p * zoom * scale + 0.5), kMaxCoverPageSize);
  int m = ToPixels(text.m_dMargin * zoom);
  // Relative to the frame's corner, not to dc: it gives the edit control's place and size inside
  // the layout window. The box below is the same area in dc's coordinates.
  RECT inner{m, m, (R - L) - m, (B - T) - m};
  if (inner.right + 10 <= inner.left || inner.bottom + 10 <= inner.top) return;
  if (!layout) return;

  LOGFONT lf = text.m_lfFont;
  // Replaces the height stored with the font. A positive height asks for the whole cell, which
  // matches the step of h from one line's box to the next.
  lf.lfHeight = h;
  HFONT font = CreateFontIndirectA(&lf);
  if (!font) return;
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, text.m_crText);

  RECT box{L + m, T + m, L + (R - L) - m, T + m + h};
  // A field value from the host is text, not a menu caption: & is drawn as itself.
  UINT format = DT_NOPREFIX | (text.m_nAlign == 2 ? DT_RIGHT : text.m_nAlign == 3 ? DT_CENTER : DT_LEFT);

  // B is one past the frame's last row, hence the extra 1. With T = 0, B = 101, m = 5 and h = 23
  // the limit is 95: the boxes start at 5, 28, 51 and 74, the fourth is cut from 97 to 95, and a
  // fifth at 97 is refused.
  const int limit = B - m - 1;
  // One line into the next box; false once the boxes have reached the frame's bottom.
  auto draw_line = [&](const char* chars, int n) {
    if (limit < box.bottom) box.bottom = limit;
    if (limit <= box.top) return false;
    DrawTextA(dc, chars, n, &box, format);
    box.top += h;
    box.bottom += h;
    return true;
  };
  // Without ES_AUTOHSCROLL a multi-line control wraps words at its own width. It is not given
  // WS_VISIBLE, so nothing of it appears on screen.
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | ES_MULTILINE | ES_WANTRETURN, inner.left, inner.top,
                              inner.right - inner.left, inner.bottom - inner.top, layout,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLayoutEditId)), GetModuleHandleA(nullptr),
                              nullptr);
  if (edit) {
    // The font must be set before the lines are counted, because the breaks depend on it. The
    // control does not own the font, which therefore has to outlive it.
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowTextA(edit, text.m_strText);
    int lines = static_cast<int>(SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < lines; ++i) {
      // EM_GETLINE adds no terminating NUL, so the line's length is carried in n and passed to
      // DrawTextA.
      char line[kMaxLineChars + 1];
      const WORD capacity = kMaxLineChars;  // EM_GETLINE reads the buffer's size from its first WORD
      std::memcpy(line, &capacity, sizeof capacity);
      int n = static_cast<int>(SendMessageA(edit, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line)));
      n = std::clamp(n, 0, kMaxLineChars);
      if (!draw_line(line, n)) break;
    }
    DestroyWindow(edit);
  }
  // A font must be out of the device context before it is deleted.
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// The frame and its fill are drawn even when the field turns out to have no text. The text's own
// object is changed: SelectFieldText puts the field's value into it.
void DrawTextObject(HDC dc, CTextInfo& text, double scale, HWND layout, CoverPageFields* fields, double zoom) {
  RECT frame = DrawRectShape(dc, text.m_dPenWidth, text.m_nPenStyle, text.m_nFill, text.m_nShape, text.m_ptStart,
                             text.m_ptEnd, scale, 0, zoom);
  // Keeps the frame's fill visible behind the letters instead of painting each character cell in
  // the background colour.
  int oldMode = SetBkMode(dc, TRANSPARENT);
  if (SelectFieldText(text, fields)) LayoutTextLines(dc, frame, text, scale, layout, zoom);
  SetBkMode(dc, oldMode);
}

// False means the file was not found or its header could not be read. True does not promise a
// picture: if the pixels cannot be loaded, m_hBitmap stays null and DrawBitmapObject draws
// nothing.
bool LoadBitmapObject(HDC dc, CBitmapInfo& bitmap, const CFaxCoverInfo& doc) {
  // The object owns its bitmap, so one left from an earlier drawing is released before the handle
  // is replaced.
  if (bitmap.m_hBitmap) {
    DeleteObject(bitmap.m_hBitmap);
    bitmap.m_hBitmap = nullptr;
  }
  if (!ResolveBitmapPath(bitmap, doc)) return false;
  IMGFILEINFO info{};
  if (ImgGetFileInfo(bitmap.m_szFileName, &info) != IMG_SUCCESS) return false;
  IMGIMAGE image{};
  ImgCreate(&image, 0, 0, 0);
  // Depths 1, 8 and 24 are asked for as they are; a file of another depth, such as 4 or 32, is
  // loaded with 0 here.
  int bits = info.nBitsPerPixel == 1 || info.nBitsPerPixel == 8 || info.nBitsPerPixel == 24 ? info.nBitsPerPixel : 0;
  if (ImgLoadFile(bitmap.m_szFileName, &image, bits, IMG_ORDER_BGR) == IMG_SUCCESS) {
    bitmap.m_hBitmap = ImgToBitmap(dc, &image);
    // DrawBitmapObject takes the source size from this recorded dimension, which is 0 x 0 for a
    // bitmap that was never given one.
    if (bitmap.m_hBitmap) SetBitmapDimensionEx(bitmap.m_hBitmap, image.nWidth, image.nHeight, nullptr);
  }
  ImgFree(&image);
  return true;
}

// The page in a memory DC: a bitmap that keeps each pixel's luminance, all the dither reads.
class LuminancePage {
 public:
  LuminancePage(int w, int h) {
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) return;
    bitmap_ = qv::gdi::create_luminance_page(w, h);
    if (bitmap_) old_ = SelectObject(dc_, bitmap_);
  }
  // The old bitmap goes back first, since a bitmap still selected into a device context cannot be
  // deleted.
  ~LuminancePage() {
    if (bitmap_) {
      SelectObject(dc_, old_);
      DeleteObject(bitmap_);
    }
    if (dc_) DeleteDC(dc_);
  }
  LuminancePage(const LuminancePage&) = delete;
  LuminancePage& operator=(const LuminancePage&) = delete;
  // Covers the device context too, because the bitmap is made only once that exists.
  bool ok() const { return bitmap_ != nullptr; }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Needs m_dScale and m_dZoom set beforehand. The far corner is inclusive, so at zoom 1 the fill
// reaches one pixel past the page's width and height and leaves no unpainted edge.
void PaintPageWhite(HDC dc, const CFaxCoverInfo& doc) {
  DrawRectShape(dc, 0.0, PS_SOLID, WHITE_BRUSH, COVER_SHAPE_PLAIN, {0, 0}, {doc.m_nPageWidth, doc.m_nPageHeight},
                doc.m_dScale, 0xFFFFFF, doc.m_dZoom);
}

// A thousand times the luminance, at most 255000. The sums are only compared with each other, so
// the division is left out.
int luminance(const RGBQUAD& q) { return q.rgbRed * 299 + q.rgbGreen * 587 + q.rgbBlue * 114; }

}  // namespace

// False tells the caller to draw no text: the command is unknown, the field is empty, or there are
// no fields. An object with its own text answers true even when that text is empty.
bool SelectFieldText(CTextInfo& text, const CoverPageFields* fields) {
  if (text.m_nFieldKind == COVER_FIELD_OWN_TEXT) return true;
  if (!fields) return false;
  for (const auto& entry : kFieldKinds) {
    if (entry.kind != text.m_nFieldKind) continue;
    text.m_strText = fields->Field[entry.field];
    return !text.m_strText.IsEmpty();
  }
  return false;
}

// Keeps everything up to and including the last slash of either kind, so that ResolveBitmapPath
// can put it straight before a file name: C:\fax\a.cov gives the 7 characters C:\fax\, and a bare
// a.cov gives an empty directory.
bool SetCoverDirectory(CFaxCoverInfo& doc, LPCSTR coverFile) {
  const char* end = nullptr;
  for (const char* p = coverFile; *p; ++p) {
    if (*p == '\\' || *p == '/') end = p + 1;
  }
  size_t n = end ? static_cast<size_t>(end - coverFile) : 0;
  // At most 255 characters fit beside the NUL; a longer directory is refused, not cut.
  if (n >= sizeof doc.m_szDirectory) return false;
  std::memcpy(doc.m_szDirectory, coverFile, n);
  doc.m_szDirectory[n] = '\0';
  return true;
}

// Later objects cover earlier ones. An object of a class not tested here, such as CBlockInfo,
// draws nothing.
void DrawCoverObjects(HDC dc, CFaxCoverInfo& doc, CoverPageFields* fields) {
  if (doc.m_objects.IsEmpty()) return;
  LayoutWindow layout;
  const double scale = doc.m_dScale, zoom = doc.m_dZoom;
  for (POSITION pos = doc.m_objects.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the object is handled, so the continue below cannot repeat an
    // object.
    CObject* object = doc.m_objects.GetNext(pos);
    if (auto* line = DYNAMIC_DOWNCAST(CLineInfo, object)) {
      if (!line->m_bHidden) DrawLineObject(dc, *line, scale, zoom);
    } else if (auto* poly = DYNAMIC_DOWNCAST(CPolyInfo, object)) {
      if (!poly->m_bHidden) DrawPolyObject(dc, *poly, scale, zoom);
    } else if (auto* rect = DYNAMIC_DOWNCAST(CRectInfo, object)) {
      if (!rect->m_bHidden)
        DrawRectShape(dc, rect->m_dPenWidth, rect->m_nPenStyle, rect->m_nFill, rect->m_nShape, rect->m_ptStart,
                      rect->m_ptEnd, scale, 0, zoom);
    } else if (auto* bitmap = DYNAMIC_DOWNCAST(CBitmapInfo, object)) {
      if (bitmap->m_bHidden) continue;
      // Drawn before the picture is looked for, so a missing file still leaves its frame and fill
      // on the page.
      DrawRectShape(dc, bitmap->m_dPenWidth, bitmap->m_nPenStyle, bitmap->m_nFill, bitmap->m_nShape,
                    bitmap->m_ptStart, bitmap->m_ptEnd, scale, 0, zoom);
      if (LoadBitmapObject(dc, *bitmap, doc))
        DrawBitmapObject(dc, *bitmap, bitmap->m_nMode, bitmap->m_ptStart, bitmap->m_ptEnd, zoom);
    } else if (auto* ellipse = DYNAMIC_DOWNCAST(CEllipseInfo, object)) {
      if (!ellipse->m_bHidden)
        DrawEllipseShape(dc, ellipse->m_dPenWidth, ellipse->m_nPenStyle, ellipse->m_nFill, ellipse->m_nShape,
                         ellipse->m_ptStart, ellipse->m_ptEnd, scale, zoom);
    } else if (auto* text = DYNAMIC_DOWNCAST(CTextInfo, object)) {
      if (!text->m_bHidden) DrawTextObject(dc, *text, scale, layout.get(), fields, zoom);
    }
  }
}

// The image must already be allocated at the page's size, as CreateFaxCoverPage does: each row
// writes the page's width in bits at y times nBytesPerLine. The zoom is used as the document holds
// it, 1.0 unless changed.
bool RenderCoverPage(IMGIMAGE& image, CFaxCoverInfo& doc, CoverPageFields* fields) {
  if (!image.pPixels || image.nBitsPerPixel != 1) return false;
  const int w = doc.m_nPageWidth, h = doc.m_nPageHeight;
  LuminancePage page(w, h);  // drawn without antialiasing: a fax has no greys but the fills' dither
  if (!page.ok()) return false;
  doc.m_dScale = kCoverScale;
  PaintPageWhite(page.dc(), doc);
  DrawCoverObjects(page.dc(), doc, fields);
  // The palette decides which bit value means white, so DitherRow produces the right tones for
  // either order of its two entries.
  const bool oneIsWhite = luminance(image.Palette[1]) > luminance(image.Palette[0]);
  return qv::gdi::for_each_luminance_row(page.bitmap(), [&](int y, const uint8_t* row) {
    DitherRow(row, w, y, image.pPixels + static_cast<size_t>(y) * image.nBytesPerLine, oneIsWhite);
  });
}

int DrawCoverThumbnail(HDC dc, LPCSTR coverFile, int width, int height, CoverPageFields* fields) {
  CFaxCoverInfo doc;
  if (!open_cover_file(coverFile, doc, CoverRead::whole)) return 0;
  // Must come before the page size is used, as an unreadable document may hold a width of 0, the
  // divisor of the zoom below. The grey box marks the place, yet the answer is still 0.
  if (doc.m_bError) {
    DrawRectShape(dc, 0.0, PS_SOLID, GRAY_BRUSH, COVER_SHAPE_PLAIN, {0, 0}, {width, height}, 1.0, 0xFFFFFF, 1.0);
    return 0;
  }
  if (!SetCoverDirectory(doc, coverFile)) return 0;
  doc.m_dScale = kCoverScale;
  RECT fitted = FitRectToAspect({0, 0, width, height}, doc.m_nPageWidth, doc.m_nPageHeight);
  // One zoom serves both directions because the fitted rectangle keeps the page's proportions: a
  // 1000 x 2000 page in a 200 x 200 box is fitted to 100 x 200, and 100 / 1000 gives 0.1.
  doc.m_dZoom = static_cast<double>(fitted.right - fitted.left) / doc.m_nPageWidth;
  PaintPageWhite(dc, doc);
  DrawCoverObjects(dc, doc, fields);
  return 1;
}

}  // namespace qv::faxutil

int WINAPI CreateFaxCoverPage(LPCSTR lpszCoverFile, LPCSTR lpszImageFile, CoverPageFields* pFields) {
  using namespace qv::faxutil;
  auto fail = [&] {
    // Whatever stands under the image file's name is not this page.
    if (lpszImageFile) DeleteFileA(lpszImageFile);
    return 0;
  };
  // Without a name there is no file to remove, so this returns directly; the later failures go
  // through fail.
  if (!lpszImageFile) return 0;
  CFaxCoverInfo doc;
  if (!open_cover_file(lpszCoverFile, doc, CoverRead::whole) || doc.m_bError) return fail();
  if (!SetCoverDirectory(doc, lpszCoverFile)) return fail();
  IMGIMAGE image{};
  if (ImgCreate(&image, doc.m_nPageWidth, doc.m_nPageHeight, 1) != IMG_SUCCESS) return fail();
  if (ImgAllocate(&image, 0) != IMG_SUCCESS) return fail();
  bool drawn = RenderCoverPage(image, doc, pFields);
  ImgSetResolution(&image, 204, 196);
  // A page that was not drawn is never saved; it takes the same path as a failed save, after the
  // image has been freed.
  int saved = drawn ? ImgSaveFile(lpszImageFile, &image, IMG_FORMAT_FAX_G3, 1, 0) : IMG_FAILURE;
  ImgFree(&image);
  return saved == IMG_SUCCESS ? 1 : fail();
}
