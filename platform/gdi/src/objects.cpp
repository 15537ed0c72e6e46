// The object API: stock objects, pens, brushes, fonts, palettes, selection, deletion, GetObject.
#include <algorithm>
#include <cstring>

#include "bitmap.h"
#include "device_context.h"
#include "drawing_objects.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/objects.h"
#include "kernel/errors.h"
#include "region.h"

namespace qv::gdi {

// Implements the public object calls on top of the handle table. Creation calls check a caller's
// record, normalise a copy of it, wrap that in an object and register it for a handle. The other
// calls turn a handle back into a shared pointer and act on its kind, so a handle that does not
// resolve fails before any DC is locked. Selection swaps an object in the locked DC's state and
// hands back the previous handle, which callers keep to restore it. Palette entries are the one
// part of these objects that can be edited later, under the palette's own mutex.
UINT Palette::get(UINT start, UINT count, PALETTEENTRY* out) const {
  std::lock_guard lock(mutex_);
  // A null buffer asks for the size, whatever start and count are; GetObjectA relies on this.
  if (!out) return static_cast<UINT>(entries_.size());
  if (start >= entries_.size()) return 0;
  // The check above keeps this subtraction from wrapping. With 20 entries, start 18 and count 10,
  // two entries are copied.
  UINT n = std::min<UINT>(count, static_cast<UINT>(entries_.size()) - start);
  std::copy_n(entries_.begin() + start, n, out);
  return n;
}

// Overwrites existing entries only and never grows the palette: a range past the end is cut short,
// and the number written is returned. The lock keeps a concurrent get() or entries() from seeing
// half an update.
UINT Palette::set(UINT start, UINT count, const PALETTEENTRY* in) {
  std::lock_guard lock(mutex_);
  if (!in || start >= entries_.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(entries_.size()) - start);
  std::copy_n(in, n, entries_.begin() + start);
  return n;
}

// Runs while the object table is being constructed, so it must not look up or register anything.
// An index that is not a stock font gives an all-zero record.
LOGFONTA stock_logfont(int index) {
  LOGFONTA lf{};
  // Copies at most LF_FACESIZE - 1 characters into the zeroed record, so the last byte remains the
  // terminator.
  auto face = [&](const char* name) { std::strncpy(lf.lfFaceName, name, LF_FACESIZE - 1); };
  switch (index) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      lf.lfHeight = 16;
      lf.lfWeight = FW_BOLD;
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      face("System");
      break;
    case SYSTEM_FIXED_FONT:
      lf.lfHeight = 15;
      lf.lfWeight = FW_NORMAL;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      face("Fixedsys");
      break;
    case OEM_FIXED_FONT:
      lf.lfHeight = 12;
      lf.lfWeight = FW_NORMAL;
      lf.lfCharSet = OEM_CHARSET;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      face("Terminal");
      break;
    case ANSI_FIXED_FONT:
      lf.lfHeight = 13;
      lf.lfWeight = FW_NORMAL;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      face("Courier");
      break;
    case ANSI_VAR_FONT:
      lf.lfHeight = 13;
      lf.lfWeight = FW_NORMAL;
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      face("MS Sans Serif");
      break;
    case DEFAULT_GUI_FONT:
      // Negative heights measure the character without internal leading, positive ones the whole
      // cell. 8 points at 96 dpi is 10.67 pixels, rounded to 11.
      lf.lfHeight = -11;
      lf.lfWeight = FW_NORMAL;
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      face("MS Shell Dlg");
      break;
    default:
      break;
  }
  return lf;
}

}  // namespace qv::gdi

using namespace qv::gdi;

// Gives the same handle on each call, since the table holds its stock objects for good. An unknown
// index returns null without setting an error.
HGDIOBJ WINAPI GetStockObject(int i) {
  auto object = stock_object(i);
  return object ? object->handle : nullptr;
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
  auto object = lookup(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (object->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Palette: return OBJ_PAL;
    case Kind::Region: return OBJ_REGION;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::DC: return static_cast<DeviceContext&>(*object).dc_kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  return 0;
}

// Puts an object into the DC's slot for its kind and returns the handle that was there. Palettes
// and DCs have no case here and return null; palettes go through SelectPalette.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  auto object = lookup(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->kind == Kind::Region) {
    int result = SelectClipRgn(hdc, static_cast<HRGN>(h));
    // For a region the result is the clip's complexity code cast to a handle, not a previous
    // object, so it must not be selected back.
    return result == ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(result));
  }
  LockedDc dc(hdc);
  if (!dc) return nullptr;
  DcState& s = dc->state;
  HGDIOBJ previous = nullptr;
  bool ok = false;
  switch (object->kind) {
    case Kind::Pen:
      // Read before select() replaces the slot. The static cast below is valid because the switch
      // has already checked the kind.
      previous = s.pen->handle;
      ok = dc->select(s.pen, std::static_pointer_cast<Pen>(object));
      break;
    case Kind::Brush:
      previous = s.brush->handle;
      ok = dc->select(s.brush, std::static_pointer_cast<Brush>(object));
      break;
    case Kind::Font:
      previous = s.font->handle;
      ok = dc->select(s.font, std::static_pointer_cast<Font>(object));
      break;
    case Kind::Bitmap:
      // Only a memory DC accepts a bitmap; on others ok stays false and the call returns null.
      if (dc->dc_kind != DcKind::Memory) break;
      previous = s.bitmap->handle;
      // note_selected() refuses a non-stock bitmap that is already selected, so choosing the
      // current one again is answered here as a success.
      if (object == s.bitmap) return previous;
      ok = dc->select(s.bitmap, std::static_pointer_cast<Bitmap>(object));
      break;
    default:
      break;
  }
  if (!ok) return nullptr;
  return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) { return delete_object(ho); }

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  LockedDc dc(hdc);
  if (!dc) return nullptr;
  const DcState& s = dc->state;
  switch (type) {
    case OBJ_PEN: return s.pen->handle;
    case OBJ_BRUSH: return s.brush->handle;
    case OBJ_FONT: return s.font->handle;
    case OBJ_PAL: return s.palette->handle;
    // The only slot tested for null, as a DC may have no bitmap.
    case OBJ_BITMAP: return s.bitmap ? s.bitmap->handle : nullptr;
    default: return nullptr;
  }
}

namespace {

// Gives GetObject its size rules: a null buffer returns the full size, a short one gets the
// leading bytes, and a zero or negative size copies nothing. A 4-byte buffer for a LOGPEN receives
// just the style.
template <class T>
int copy_out(const T& value, int c, LPVOID pv) {
  if (!pv) return sizeof(T);
  // Comparing as int keeps a negative c negative; as size_t it would become huge and select the
  // full size.
  int n = std::min<int>(c, sizeof(T));
  if (n <= 0) return 0;
  std::memcpy(pv, &value, static_cast<size_t>(n));
  return n;
}

}  // namespace

int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
  auto object = lookup(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (object->kind) {
    case Kind::Pen: return copy_out(static_cast<Pen&>(*object).log, c, pv);
    case Kind::Brush: return copy_out(static_cast<Brush&>(*object).log, c, pv);
    case Kind::Font: return copy_out(static_cast<Font&>(*object).log, c, pv);
    case Kind::Palette: {
      // For a palette the answer is its entry count as a two-byte WORD, not the entries.
      WORD n = static_cast<WORD>(static_cast<Palette&>(*object).get(0, 0, nullptr));
      return copy_out(n, c, pv);
    }
    case Kind::Bitmap: {
      auto& bitmap = static_cast<Bitmap&>(*object);
      // Held until the return, so size, stride and bits pointer describe the same state.
      std::lock_guard lock(bitmap.mutex);
      BITMAP bm{};
      bm.bmWidth = bitmap.width();
      bm.bmHeight = bitmap.height();
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(bitmap.bits_per_pixel());
      if (const auto& dib = bitmap.dib()) {
        bm.bmWidthBytes = static_cast<LONG>(dib->layout.stride);
        bm.bmBits = dib->bits;
        // The longer record needs a buffer that holds all of it; a smaller or null buffer gets the
        // plain BITMAP answer.
        if (pv && c >= static_cast<int>(sizeof(DIBSECTION))) {
          DIBSECTION ds{};
          ds.dsBm = bm;
          ds.dsBmih = dib->header;
          return copy_out(ds, c, pv);
        }
      } else {
        // Device-dependent rows are padded to 16 bits: 17 monochrome pixels give (17 + 15) / 16 =
        // 2 words, so 4 bytes. bmBits stays null.
        bm.bmWidthBytes = ((bitmap.width() * bitmap.bits_per_pixel() + 15) / 16) * 2;
      }
      return copy_out(bm, c, pv);
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}

// Edits a copy of the record, so GetObjectA later reports the normalised values, not the caller's.
HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGPEN lp = *plpen;
  int style = static_cast<int>(lp.lopnStyle & PS_STYLE_MASK);
  if (style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // pen_spec() draws width 0 one device pixel wide at any scale, so negative widths become that
  // too.
  if (lp.lopnWidth.x < 0) lp.lopnWidth.x = 0;
  lp.lopnWidth.y = 0;
  return static_cast<HPEN>(register_object(std::make_shared<Pen>(lp)));
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
  // A negative style is caught by the mask in CreatePenIndirect: -1 gives 15, above
  // PS_INSIDEFRAME.
  LOGPEN lp{static_cast<UINT>(iStyle), POINT{cWidth, 0}, color};
  return CreatePenIndirect(&lp);
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
  if (!plbrush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGBRUSH lb = *plbrush;
  switch (lb.lbStyle) {
    // Fields that the style does not use are cleared, so equal brushes report equal records.
    case BS_SOLID: lb.lbHatch = 0; break;
    case BS_NULL: lb.lbColor = 0; lb.lbHatch = 0; break;
    case BS_HATCHED:
      // The hatch is unsigned, so -1 from CreateHatchBrush turns into a huge value and is rejected
      // here too.
      if (lb.lbHatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  return static_cast<HBRUSH>(register_object(std::make_shared<Brush>(lb)));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  LOGBRUSH lb{BS_SOLID, color, 0};
  return CreateBrushIndirect(&lb);
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
  LOGBRUSH lb{BS_HATCHED, color, static_cast<ULONG_PTR>(iHatch)};
  return CreateBrushIndirect(&lb);
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTA lf = *lplf;
  // A caller's array may fill all its bytes without a terminator; this bounds later string reads.
  lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  return static_cast<HFONT>(register_object(std::make_shared<Font>(lf)));
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
  LOGFONTA lf{};
  lf.lfHeight = cHeight;
  lf.lfWidth = cWidth;
  lf.lfEscapement = cEscapement;
  lf.lfOrientation = cOrientation;
  lf.lfWeight = cWeight;
  // Compared with zero before narrowing: a flag of 256 cast straight to BYTE would become 0.
  lf.lfItalic = static_cast<BYTE>(bItalic != 0);
  lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(iCharSet);
  lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
  lf.lfQuality = static_cast<BYTE>(iQuality);
  lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
  // A null name leaves the face empty, and a longer name is cut to fit.
  if (pszFaceName) std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
  if (!plpal || plpal->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The entries are copied, so the caller may free its LOGPALETTE after the call. It must really
  // hold palNumEntries entries.
  std::vector<PALETTEENTRY> entries(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
  return static_cast<HPALETTE>(register_object(std::make_shared<Palette>(std::move(entries))));
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
  auto palette = lookup_as<Palette>(hPal);
  if (!palette) return nullptr;
  LockedDc dc(hdc);
  if (!dc) return nullptr;
  HPALETTE previous = static_cast<HPALETTE>(dc->state.palette->handle);
  if (!dc->select(dc->state.palette, palette)) return nullptr;
  return previous;
}

UINT WINAPI RealizePalette(HDC hdc) {
  LockedDc dc(hdc);
  return dc ? 0 : GDI_ERROR;
}

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
  auto palette = lookup_as<Palette>(hpal);
  return palette ? palette->get(iStart, cEntries, pPalEntries) : 0;
}

UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries) {
  auto palette = lookup_as<Palette>(hpal);
  // Stock palettes are shared by the whole process, so their entries are read-only.
  if (!palette || palette->stock) return 0;
  return palette->set(iStart, cEntries, pPalEntries);
}

UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
  auto palette = lookup_as<Palette>(h);
  if (!palette) return CLR_INVALID;
  std::vector<uint32_t> table;
  // Packs each entry as 0xRRGGBB in palette order, so a position in the table is a palette index.
  // entries() returns a copy, so the palette's lock is not held while matching.
  for (const PALETTEENTRY& e : palette->entries()) table.push_back((e.peRed << 16) | (e.peGreen << 8) | e.peBlue);
  if (table.empty()) return CLR_INVALID;
  ColorMatcher matcher(std::move(table));
  return matcher.index_of(pixel_of(color));
}
