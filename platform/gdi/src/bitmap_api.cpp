// The bitmap API: creating bitmaps and DIB sections, DIB bits in and out, bitmap dimensions.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "bitmap.h"
#include "device_context.h"
#include "dib.h"
#include "gdi/bitmaps.h"
#include "gdi/surface.h"
#include "kernel/errors.h"

namespace qv::gdi {
namespace {

// Turns GDI's bitmap calls into work on Bitmap objects and the handles that stand for them.
// Creation calls check their arguments, build a bitmap and register it through add(), which
// reports a null bitmap as lack of memory. Transfer calls look the handle up, lock the bitmap's
// mutex, call begin_access() to make the 32-bit pixels current, convert row by row through a
// DibLayout, and call end_access() if they wrote. GetDIBits() has a separate path for one-bit
// output from the byte-per-pixel store, which packs the bytes' top bits and spares the bitmap the
// move to 32-bit pixels.
HBITMAP add(std::shared_ptr<Bitmap> bitmap) {
  if (!bitmap) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HBITMAP>(register_object(std::move(bitmap)));
}

// Monochrome when the DC is a memory DC holding a monochrome bitmap.
bool compatible_is_monochrome(HDC hdc) {
  if (!hdc) return false;
  LockedDc dc(hdc);
  // A null or unknown DC counts as colour, and so does a DC that is not a memory DC, whatever it
  // draws on.
  return dc && dc->dc_kind == DcKind::Memory && dc->state.bitmap->monochrome();
}

std::vector<PALETTEENTRY> dc_palette(HDC hdc) {
  LockedDc dc(hdc);
  // The entries are returned by value, so parse_dib() can use them after the DC's lock is gone.
  // Without a DC or a palette the list is empty.
  return dc && dc->state.palette ? dc->state.palette->entries() : std::vector<PALETTEENTRY>{};
}

// Device-dependent bits: rows word-aligned, top-down; one bit (1 = white) or 32 bits (BGRX).
size_t ddb_stride(const Bitmap& b) { return ((static_cast<size_t>(b.width()) * b.bits_per_pixel() + 15) / 16) * 2; }

void put_ddb_bits(Bitmap& b, const BYTE* bits, size_t size, int source_bits) {
  const int src_bits = source_bits == 1 ? 1 : source_bits == 24 ? 24 : 32;
  const size_t stride = ((static_cast<size_t>(b.width()) * src_bits + 15) / 16) * 2;
  DibLayout layout{b.width(), 1, src_bits, true, stride, {0x000000, 0xFFFFFF}};
  uint32_t* px = b.pixels();
  const int sp = b.stride_pixels();
  cairo_surface_flush(b.surface());
  // Rows that `size` does not cover in full are left untouched. A one-bit bitmap 10 pixels wide
  // has a stride of 2 bytes, so a size of 5 fills two rows.
  for (int y = 0; y < b.height() && (static_cast<size_t>(y) + 1) * stride <= size; ++y) {
    read_dib_row(layout, bits + static_cast<size_t>(y) * stride, px + static_cast<ptrdiff_t>(y) * sp);
    // Folding through stored_color() keeps the working pixels to colours the bitmap can hold, such
    // as pure black and white for a monochrome one.
    for (int x = 0; x < b.width(); ++x) px[y * sp + x] = b.stored_color(px[y * sp + x]);
  }
  cairo_surface_mark_dirty(b.surface());
}

// Each byte with its bits in the opposite order.
constexpr auto kReversed = [] {
  std::array<BYTE, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    // Bit k moves to bit 7 - k: for v = 0x06, bits 1 and 2 go to 6 and 5, which gives 0x60.
    for (int k = 0; k < 8; ++k) r |= ((v >> k) & 1) << (7 - k);
    table[v] = static_cast<BYTE>(r);
  }
  return table;
}();

// The top bits of a row's bytes, 64 at a time, into DIB bytes (the first byte's bit the top one
// of dst[0]); answers how many DIB bytes it made, a multiple of eight no more than `whole`.
__attribute__((target("avx2"))) int pack_top_bits_avx2(const unsigned char* row, BYTE* dst, int whole) {
  // Each run of eight bytes turned end to end first, so that the mask of the run's top bits has the
  // run's first byte in its top bit, as a DIB byte has its first pixel.
  const __m256i reverse_eights =
      _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                       10, 9, 8);
  int i = 0;
  // A round reads 64 pixel bytes and writes 8 DIB bytes. The bound keeps both inside the row's
  // whole bytes, and the remainder is left to the caller.
  for (; i + 8 <= whole; i += 8) {
    const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * i)), reverse_eights)));
    const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8 * i + 32)), reverse_eights)));
    // The high mask is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t bits = low | static_cast<uint64_t>(high) << 32;
    std::memcpy(dst + i, &bits, 8);  // byte k of the word is the DIB's byte i + k (little-endian)
  }
  return i;
}

int pack_top_bits(const unsigned char* row, BYTE* dst, int whole) {
  // The processor is asked once and the answer kept. Without AVX2 the result is 0 bytes made, and
  // the caller's slower loops then start from the beginning of the row.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? pack_top_bits_avx2(row, dst, whole) : 0;
}

// Row y (from the top) of the bitmap for DIB scan line `scan` of a DIB with this layout.
int row_of_scan(const DibLayout& layout, int scan) { return layout.top_down ? scan : layout.height - 1 - scan; }

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || nBitCount > 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty size gives the shared default bitmap, not a new object.
  if (nWidth == 0 || nHeight == 0) return static_cast<HBITMAP>(default_bitmap()->handle);
  auto bitmap = Bitmap::make_ddb(nWidth, nHeight, nBitCount == 1);
  // Initial bits are written as 32-bit pixels, so a monochrome bitmap leaves its byte store here.
  // If that fails the bitmap is dropped and add() reports the lack of memory. No lock is needed,
  // since the bitmap has no handle yet.
  if (bitmap && lpBits && !bitmap->begin_access()) bitmap.reset();
  if (bitmap && lpBits) {
    size_t stride = ((static_cast<size_t>(nWidth) * (nBitCount == 1 ? 1 : nBitCount) + 15) / 16) * 2;
    put_ddb_bits(*bitmap, static_cast<const BYTE*>(lpBits), stride * nHeight, static_cast<int>(nBitCount));
  }
  return add(std::move(bitmap));
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm) {
  if (!pbm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // bmWidthBytes is not consulted: the rows are taken to be word-aligned, as CreateBitmap()
  // computes them.
  return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  // The DC must exist even for an empty size, since this test comes before the one for the default
  // bitmap.
  if (!lookup_as<DeviceContext>(hdc)) return nullptr;
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (cx == 0 || cy == 0) return static_cast<HBITMAP>(default_bitmap()->handle);
  return add(Bitmap::make_ddb(cx, cy, compatible_is_monochrome(hdc)));
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage) {
  if (!pbmih || pbmih->biWidth <= 0 || pbmih->biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The new bitmap has no direction of its own, so only the height's magnitude counts here. The
  // order of the rows in pjBits comes from pbmi.
  int height = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
  HBITMAP bitmap = add(Bitmap::make_ddb(pbmih->biWidth, height, compatible_is_monochrome(hdc)));
  if (bitmap && (flInit & CBM_INIT) && pjBits && pbmi) {
    // The handle is already registered at this point, so a failed fill has to delete it or the
    // object would stay in the table.
    if (!SetDIBits(hdc, bitmap, 0, static_cast<UINT>(height), pjBits, pbmi, iUsage)) {
      DeleteObject(bitmap);
      return nullptr;
    }
  }
  return bitmap;
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD) {
  // Cleared before any check, so that the caller finds null here after the failures below.
  if (ppvBits) *ppvBits = nullptr;
  if (hSection) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto palette = dc_palette(hdc);
  auto layout = parse_dib(pbmi, usage, &palette);
  if (!layout) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = Bitmap::make_dib_section(*layout, pbmi->bmiHeader);
  // The pointer must be fetched before the bitmap is moved into add(). The memory belongs to the
  // bitmap and is freed with it.
  if (bitmap && ppvBits) *ppvBits = bitmap->dib()->bits;
  return add(std::move(bitmap));
}

int WINAPI GetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                     UINT usage) {
  auto bitmap = lookup_as<Bitmap>(hbm);
  if (!bitmap || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(bitmap->mutex);
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  // A zero bit count asks for a description: the header is filled from the bitmap and no colour
  // table or pixels are written. Passing a buffer along with it is refused.
  if (h.biBitCount == 0) {
    if (lpvBits) return 0;
    // The sign of the caller's height is kept, as it chooses the row order. The size itself is
    // replaced by the bitmap's.
    bool top_down = h.biHeight < 0;
    h.biWidth = bitmap->width();
    h.biHeight = top_down ? -bitmap->height() : bitmap->height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitmap->bits_per_pixel());
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(dib_stride(bitmap->width(), h.biBitCount) * bitmap->height());
    h.biClrUsed = h.biClrImportant = 0;
    return bitmap->height();
  }
  bool top_down = h.biHeight < 0;
  h.biWidth = bitmap->width();
  h.biHeight = top_down ? -bitmap->height() : bitmap->height();
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  DibLayout layout;
  layout.width = bitmap->width();
  layout.height = bitmap->height();
  layout.bits = h.biBitCount;
  layout.top_down = top_down;
  layout.stride = dib_stride(layout.width, layout.bits);
  if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 16 && layout.bits != 24 &&
      layout.bits != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  h.biSizeImage = static_cast<DWORD>(layout.image_size());
  if (layout.bits <= 8) {
    const auto& dib = bitmap->dib();
    // A section asked for at its own depth hands out its own table, so indices keep their meaning.
    // Other cases get the standard colours of that depth.
    layout.colors = dib && dib->layout.bits == layout.bits ? dib->layout.colors : standard_colors(layout.bits);
    h.biClrUsed = 0;
    // The full table is written whatever the section's holds, so the caller needs room for 2, 16
    // or 256 entries. Entries past a short table are written as black.
    for (size_t i = 0; i < (1u << layout.bits); ++i) {
      if (usage == DIB_PAL_COLORS)
        reinterpret_cast<WORD*>(lpbmi->bmiColors)[i] = static_cast<WORD>(i);
      else
        lpbmi->bmiColors[i] = quad_of(i < layout.colors.size() ? layout.colors[i] : 0);
    }
  }
  // Without a buffer the call ends after the header and table, and answers the height.
  if (!lpvBits) return bitmap->height();
  if (start >= static_cast<UINT>(layout.height)) return 0;
  // The subtraction cannot wrap, because start is already known to be below the height. With 100
  // rows, start 90 and cLines 20, ten lines are copied.
  UINT lines = std::min<UINT>(cLines, static_cast<UINT>(layout.height) - start);
  auto* out = static_cast<BYTE*>(lpvBits);
  // packed() settles a new bitmap first, so its bytes are set before they are read here.
  if (cairo_surface_t* packed = bitmap->packed(); packed && layout.bits == 1 && layout.colors == standard_colors(1)) {
    // A byte per pixel, 0xFF white: eight of them make a byte of the DIB, its first the top bit.
    cairo_surface_flush(packed);
    const unsigned char* bytes = cairo_image_surface_get_data(packed);
    const int packed_stride = cairo_image_surface_get_stride(packed);
    // Three loops and a tail share a row. For a width of 109, whole is 13 and rest is 5: with AVX2
    // the first 8 bytes are made at once, the next loop makes 8 to 11, the byte loop makes 12, and
    // the tail puts five pixels in byte 13.
    const int whole = layout.width / 8, rest = layout.width % 8;
    for (UINT k = 0; k < lines; ++k) {
      const unsigned char* row = bytes + static_cast<ptrdiff_t>(row_of_scan(layout, static_cast<int>(start + k))) * packed_stride;
      BYTE* dst = out + k * layout.stride;
      int i = pack_top_bits(row, dst, whole);
      for (; i + 2 <= whole; i += 2) {
        // The top bit of sixteen bytes, the first byte's lowest; each half reversed for the DIB.
        const auto top_bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * i))));
        dst[i] = kReversed[top_bits & 0xFF];
        dst[i + 1] = kReversed[top_bits >> 8];
      }
      for (; i < whole; ++i) {
        unsigned byte = 0;
        // This k counts pixels within the byte and hides the line counter of the same name.
        for (int k = 0; k < 8; ++k) byte |= static_cast<unsigned>(row[8 * i + k] >> 7) << (7 - k);
        dst[i] = static_cast<BYTE>(byte);
      }
      if (rest) {
        unsigned last = 0;
        // The remaining pixels fill the byte from the top, and its unused low bits stay zero.
        for (int x = 0; x < rest; ++x) last |= (row[8 * whole + x] >> 7) << (7 - x);
        dst[whole] = static_cast<BYTE>(last);
      }
    }
    return static_cast<int>(lines);
  }
  if (!bitmap->begin_access()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  ColorMatcher matcher(layout.colors);
  const uint32_t* px = bitmap->pixels();
  const int sp = bitmap->stride_pixels();
  cairo_surface_flush(bitmap->surface());
  for (UINT k = 0; k < lines; ++k) {
    int y = row_of_scan(layout, static_cast<int>(start + k));
    // The output starts at the buffer's beginning whatever `start` is: scan line start + k goes to
    // output row k.
    write_dib_row(layout, px + static_cast<ptrdiff_t>(y) * sp, out + k * layout.stride, &matcher);
  }
  return static_cast<int>(lines);
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                     UINT ColorUse) {
  auto bitmap = lookup_as<Bitmap>(hbm);
  // The palette is copied out, and the DC's lock released, before the bitmap's mutex is taken.
  auto palette = dc_palette(hdc);
  auto layout = parse_dib(lpbmi, ColorUse, &palette);
  if (!bitmap || !layout || !lpBits) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(bitmap->mutex);
  if (!bitmap->begin_access()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (start >= static_cast<UINT>(layout->height)) return 0;
  UINT lines = std::min<UINT>(cLines, static_cast<UINT>(layout->height) - start);
  // The buffer has the DIB's width, which may exceed the bitmap's, because whole rows are decoded
  // and then cut to w. If the DIB is narrower, the pixels to its right keep their colours.
  std::vector<uint32_t> row(static_cast<size_t>(layout->width));
  uint32_t* px = bitmap->pixels();
  const int sp = bitmap->stride_pixels();
  const int w = std::min(layout->width, bitmap->width());
  cairo_surface_flush(bitmap->surface());
  const auto* in = static_cast<const BYTE*>(lpBits);
  UINT done = 0;
  for (UINT k = 0; k < lines; ++k) {
    int y = row_of_scan(*layout, static_cast<int>(start + k));
    // A DIB taller than the bitmap keeps its bottom-left corner on the bitmap's (bottom-up) or its
    // top-left corner (top-down).
    int target = layout->top_down ? y : bitmap->height() - layout->height + y;
    // With a bitmap of 10 rows and a bottom-up DIB of 12, scan 0 has y = 11 and lands on row 9,
    // the bottom one. Scan 11 has y = 0, lands on -2 and is skipped. Skipped lines are not counted
    // in the result.
    if (target < 0 || target >= bitmap->height()) continue;
    read_dib_row(*layout, in + k * layout->stride, row.data());
    for (int x = 0; x < w; ++x) px[target * sp + x] = bitmap->stored_color(row[x]);
    ++done;
  }
  cairo_surface_mark_dirty(bitmap->surface());
  bitmap->end_access();
  return static_cast<int>(done);
}

LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
  auto bitmap = lookup_as<Bitmap>(hbit);
  if (!bitmap) return 0;
  std::lock_guard lock(bitmap->mutex);
  const size_t stride = ddb_stride(*bitmap);
  const size_t total = stride * bitmap->height();
  if (!lpvBits) return static_cast<LONG>(total);
  if (!bitmap->begin_access()) return 0;
  DibLayout layout{bitmap->width(), 1, bitmap->monochrome() ? 1 : 32, true, stride, {0x000000, 0xFFFFFF}};
  ColorMatcher matcher(layout.colors);
  std::vector<BYTE> row(stride);
  const uint32_t* px = bitmap->pixels();
  cairo_surface_flush(bitmap->surface());
  size_t copied = 0;
  auto* out = static_cast<BYTE*>(lpvBits);
  // A negative cb counts as zero, so nothing is copied and the cast to size_t below is not
  // reached.
  for (int y = 0; y < bitmap->height() && copied < static_cast<size_t>(std::max<LONG>(cb, 0)); ++y) {
    write_dib_row(layout, px + static_cast<ptrdiff_t>(y) * bitmap->stride_pixels(), row.data(), &matcher);
    // The last row may be cut short. A monochrome bitmap 20 wide has a stride of 4, so a cb of 6
    // takes all of row 0 and two bytes of row 1.
    size_t n = std::min(stride, static_cast<size_t>(cb) - copied);
    std::memcpy(out + copied, row.data(), n);
    copied += n;
  }
  return static_cast<LONG>(copied);
}

LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits) {
  auto bitmap = lookup_as<Bitmap>(hbm);
  if (!bitmap || !pvBits) return 0;
  std::lock_guard lock(bitmap->mutex);
  if (!bitmap->begin_access()) return 0;
  put_ddb_bits(*bitmap, static_cast<const BYTE*>(pvBits), cb, bitmap->monochrome() ? 1 : 32);
  // For a DIB section this packs the new pixels into the bits the program sees.
  bitmap->end_access();
  return static_cast<LONG>(std::min<size_t>(cb, ddb_stride(*bitmap) * bitmap->height()));
}

BOOL WINAPI SetBitmapDimensionEx(HBITMAP hbm, int w, int h, LPSIZE lpsz) {
  auto bitmap = lookup_as<Bitmap>(hbm);
  if (!bitmap) return FALSE;
  std::lock_guard lock(bitmap->mutex);
  // The old size is handed out before it is replaced. The pair is only stored and does not change
  // the pixels.
  if (lpsz) *lpsz = bitmap->dimension;
  bitmap->dimension = SIZE{w, h};
  return TRUE;
}

BOOL WINAPI GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize) {
  auto bitmap = lookup_as<Bitmap>(hbit);
  if (!bitmap || !lpsize) return FALSE;
  std::lock_guard lock(bitmap->mutex);
  *lpsize = bitmap->dimension;
  return TRUE;
}

namespace qv::gdi {

HBITMAP create_luminance_page(int width, int height) { return add(Bitmap::make_luminance_page(width, height)); }

bool for_each_luminance_row(HBITMAP hbm, const std::function<void(int y, const uint8_t* row)>& take) {
  auto bitmap = lookup_as<Bitmap>(hbm);
  if (!bitmap) return false;
  std::lock_guard lock(bitmap->mutex);
  // `take` runs with the mutex held. It must not start 32-bit access to a bitmap still on its byte
  // store, since widening would free the row it was given.
  return bitmap->for_each_luminance_row(take);
}

}  // namespace qv::gdi
