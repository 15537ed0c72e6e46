// The imaging API: load options, file information, image records, loading and saving, and the
// conversions to and from GDI.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bmp_reader.h"
#include "gdi/bitmaps.h"
#include "gdi/objects.h"
#include "imaging/fax_document.h"
#include "imaging/imaging.h"
#include "kernel/paths.h"
#include "pixels.h"
#include "tiff_codec.h"

namespace qv::imaging {
namespace {

// BITMAPINFO with a full colour table.
struct DibInfo {
  // The header must stay first with the colour table straight after it, because get() hands the
  // whole struct to GDI as a BITMAPINFO. That type declares a single colour; GDI reads the further
  // ones from the memory behind it.
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// Describes the pixels without copying them. The palette must not exceed 256 entries, the size of
// the table it is copied into. For an image without a palette biClrUsed is 0 and the table stays
// black.
DibInfo dib_info(const Pixels& p) {
  DibInfo info;
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = p.width;
  info.header.biHeight = -p.height;  // top-down, as the image's rows are
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(p.bits);
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = static_cast<DWORD>(p.palette.size());
  std::copy(p.palette.begin(), p.palette.end(), info.colors);
  return info;
}

// An empty result means failure, with *code set and the message recorded by fail(). On success
// *code is left alone, so callers test the path and not the code.
std::filesystem::path native_path(LPCSTR path, int* code) {
  if (!path || !*path) {
    *code = fail(IMG_ERR_PARAMETER, "no file name");
    return {};
  }
  DWORD error = 0;
  std::filesystem::path native = qv::kernel::to_native(path, &error);
  if (native.empty()) *code = fail(IMG_ERR_OPEN, std::string("the path cannot be used: ") + path);
  return native;
}

// A BMP file's bytes (files beyond 1 GiB are not images this library takes).
std::optional<std::vector<uint8_t>> read_whole(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  // The error is tested before the size, since file_size returns the largest possible value when
  // it fails. A file of exactly 1 GiB is still taken.
  if (ec || size > (1ull << 30)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read, for example of a file cut down after its size was taken, counts as failure, so
  // the decoder does not get a buffer with a tail of zeros.
  if (static_cast<size_t>(in.gcount()) != bytes.size()) return std::nullopt;
  return bytes;
}

// Only chooses the decoder; whether the rest is a valid BMP is for read_bmp and read_bmp_info to
// find out. A file that cannot be opened or has fewer than two bytes gives false.
bool is_bmp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  return in.gcount() == 2 && magic[0] == 'B' && magic[1] == 'M';
}

// The selected page of a file, as decoded.
std::optional<Pixels> load_page(LPCSTR path, int* code) {
  std::filesystem::path file = native_path(path, code);
  if (file.empty()) return std::nullopt;
  std::error_code ec;
  // The error_code overload reports problems as false instead of throwing, so no exception from it
  // crosses the C interface. Directories are refused here too.
  if (!std::filesystem::is_regular_file(file, ec)) {
    *code = fail(IMG_ERR_OPEN, std::string("no such file: ") + path);
    return std::nullopt;
  }
  std::string error;
  if (is_bmp(file)) {
    // Loading is stricter than describing: with page 2 selected ImgGetFileInfo still describes a
    // BMP as page 1 of 1, while loading it gives IMG_ERR_PAGE.
    if (selected_page() > 1) {
      *code = fail(IMG_ERR_PAGE, "a BMP file has one page");
      return std::nullopt;
    }
    auto bytes = read_whole(file);
    auto pixels = bytes ? read_bmp(*bytes, &error) : std::nullopt;
    if (!pixels) *code = fail(IMG_ERR_FORMAT, bytes ? error : "the BMP file cannot be read");
    return pixels;
  }
  if (looks_like_tiff(file)) {
    auto pixels = read_tiff_page(file, selected_page(), code, &error);
    // The reader has already set *code; fail() is called just to record the message for
    // ImgGetLastMessage.
    if (!pixels) fail(*code, error);
    return pixels;
  }
  *code = fail(IMG_ERR_FORMAT, std::string("not an image file: ") + path);
  return std::nullopt;
}

}  // namespace
}  // namespace qv::imaging

using namespace qv::imaging;

int WINAPI ImgSetLoadOptions(const IMGLOADOPTIONS* pOptions) {
  // selected_page() yields a reference to the stored page, so this assigns it. A null pointer, 0
  // and negative numbers all select page 1.
  selected_page() = pOptions && pOptions->nPage > 0 ? pOptions->nPage : 1;
  return IMG_SUCCESS;
}

int WINAPI ImgGetLoadOptions(LPIMGLOADOPTIONS pOptions) {
  if (!pOptions) return IMG_ERR_PARAMETER;
  pOptions->nPage = selected_page();
  return IMG_SUCCESS;
}

int WINAPI ImgGetFileInfo(LPCSTR pszPath, LPIMGFILEINFO pInfo) {
  clear_failure();
  if (!pInfo) return fail(IMG_ERR_PARAMETER, "no information record");
  int code = IMG_SUCCESS;
  std::filesystem::path file = native_path(pszPath, &code);
  if (file.empty()) return code;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return fail(IMG_ERR_OPEN, std::string("no such file: ") + pszPath);
  std::string error;
  // Filled locally and copied out at the end, so the caller's record is unchanged when the call
  // fails.
  IMGFILEINFO info{};
  if (is_bmp(file)) {
    auto bytes = read_whole(file);
    auto bmp = bytes ? read_bmp_info(*bytes, &error) : std::nullopt;
    if (!bmp) return fail(IMG_ERR_FORMAT, bytes ? error : "the BMP file cannot be read");
    // The values are in the field order of IMGFILEINFO, as in the TIFF case below; reordering that
    // struct would silently mix them up.
    info = IMGFILEINFO{IMG_FORMAT_BMP, 1, 1, bmp->width, bmp->height, bmp->bits, bmp->x_dpi, bmp->y_dpi};
  } else if (looks_like_tiff(file)) {
    auto tiff = read_tiff_info(file, selected_page(), &code, &error);
    if (!tiff) return fail(code, error);
    info = IMGFILEINFO{tiff->format, tiff->page, tiff->total_pages, tiff->width, tiff->height, tiff->bits,
                       tiff->x_dpi, tiff->y_dpi};
  } else {
    return fail(IMG_ERR_FORMAT, std::string("not an image file: ") + pszPath);
  }
  *pInfo = info;
  return IMG_SUCCESS;
}

int WINAPI ImgCreate(LPIMGIMAGE pImage, int nWidth, int nHeight, int nBitsPerPixel) {
  if (!pImage) return fail(IMG_ERR_PARAMETER, "no image record");
  if (nWidth == 0 && nHeight == 0 && nBitsPerPixel == 0) {
    std::memset(pImage, 0, sizeof *pImage);
    return IMG_SUCCESS;
  }
  // The checks come before the record is cleared, so a refused depth or size leaves it as it was.
  if (nBitsPerPixel != 1 && nBitsPerPixel != 8 && nBitsPerPixel != 24) return fail(IMG_ERR_BITS, "1, 8 or 24 bits");
  if (!acceptable_size(nWidth, nHeight)) return fail(IMG_ERR_PARAMETER, "image size out of range");
  std::memset(pImage, 0, sizeof *pImage);
  pImage->nWidth = nWidth;
  pImage->nHeight = nHeight;
  pImage->nBitsPerPixel = nBitsPerPixel;
  // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits take 30 bytes and are stored in
  // 32. ImgAllocate recomputes this and refuses a record in which it does not match.
  pImage->nBytesPerLine = static_cast<int>(row_bytes(nWidth, nBitsPerPixel));
  pImage->nOrder = IMG_ORDER_BGR;
  if (nBitsPerPixel == 1) {
    // A fax page: index 0 is white paper, index 1 black ink.
    pImage->Palette[0] = RGBQUAD{255, 255, 255, 0};
    pImage->Palette[1] = RGBQUAD{0, 0, 0, 0};
    pImage->nColors = 2;
  } else if (nBitsPerPixel == 8) {
    // A grey ramp: index i is the grey of level i, so 0 is black and 255 white.
    for (int i = 0; i < 256; ++i)
      pImage->Palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    pImage->nColors = 256;
  }
  return IMG_SUCCESS;
}

// The flags are not looked at: calloc clears the pixels whether or not IMG_ALLOC_ZEROED is given.
// A new one-bit image is therefore white, its palette index 0.
int WINAPI ImgAllocate(LPIMGIMAGE pImage, int) {
  if (!pImage || pImage->bAllocated || !acceptable_size(pImage->nWidth, pImage->nHeight) ||
      pImage->nBytesPerLine != static_cast<int>(row_bytes(pImage->nWidth, pImage->nBitsPerPixel)))
    return fail(IMG_ERR_PARAMETER, "the record is not a created image without pixels");
  pImage->pPixels = static_cast<BYTE*>(std::calloc(static_cast<size_t>(pImage->nBytesPerLine), pImage->nHeight));
  if (!pImage->pPixels) return fail(IMG_ERR_NO_MEMORY, "not enough memory for the image");
  pImage->bAllocated = TRUE;
  return IMG_SUCCESS;
}

// The pixels are released with free(), so a record marked bAllocated must hold memory from malloc
// or calloc. Clearing the record afterwards makes a second call harmless, and a record without
// pixels of its own is only cleared.
void WINAPI ImgFree(LPIMGIMAGE pImage) {
  if (!pImage) return;
  if (pImage->bAllocated) std::free(pImage->pPixels);
  std::memset(pImage, 0, sizeof *pImage);
}

int WINAPI ImgLoadFile(LPCSTR pszPath, LPIMGIMAGE pImage, int nBitsPerPixel, int nOrder) {
  clear_failure();
  if (!pImage || pImage->bAllocated) return fail(IMG_ERR_PARAMETER, "the record must be empty");
  if (nBitsPerPixel < 0 || nBitsPerPixel > 32) return fail(IMG_ERR_BITS, "bits per pixel out of range");
  // The depths the library keeps: 1, 8 (for 2 to 8 bits) and 24 (for more).
  const int bits = nBitsPerPixel == 0 ? 0 : nBitsPerPixel == 1 ? 1 : nBitsPerPixel <= 8 ? 8 : 24;
  int code = IMG_FAILURE;
  auto pixels = load_page(pszPath, &code);
  if (!pixels) return code;
  if (bits != 0 && bits != pixels->bits) *pixels = convert(*pixels, bits);
  // An order other than IMG_ORDER_RGB is taken as BGR and not refused.
  return store(pImage, std::move(*pixels), nOrder == IMG_ORDER_RGB ? IMG_ORDER_RGB : IMG_ORDER_BGR);
}

int WINAPI ImgSaveFile(LPCSTR pszPath, const IMGIMAGE* pImage, int nFormat, int nBitsPerPixel, int nFlags) {
  clear_failure();
  if (nFormat != IMG_FORMAT_FAX_G3) return fail(IMG_ERR_FORMAT, "images are saved as Group 3 fax files only");
  if (nBitsPerPixel != 1) return fail(IMG_ERR_BITS, "fax files have 1 bit per pixel");
  // One-bit pixels are coded where they lie; others are converted first.
  auto in_place = pImage ? fax_rows(*pImage) : std::nullopt;
  // Copies only when the rows cannot be used in place. A null image leaves both values empty and
  // ends in the same error as an image without pixels, before the path is looked at.
  auto pixels = pImage && !in_place ? copy_of(*pImage) : std::nullopt;
  if (!in_place && !pixels) return fail(IMG_ERR_NO_PIXELS, "the image holds no pixels");
  int code = IMG_SUCCESS;
  std::filesystem::path file = native_path(pszPath, &code);
  if (file.empty()) return code;
  // Declared outside the condition so that converted pixels live until write_fax_page has
  // returned, as the rows passed to it are made from them.
  Pixels one_bit;
  if (!in_place) one_bit = convert(*pixels, 1);
  std::string error;
  if (!write_fax_page(file, in_place ? *in_place : fax_rows(one_bit), nFlags & IMG_SAVE_APPEND, &error))
    return fail(IMG_ERR_OPEN, error);
  return IMG_SUCCESS;
}

// Builds the scaled image separately and swaps it in at the end, so an error on the way leaves the
// caller's image as it was. The resolution is carried over unchanged.
int WINAPI ImgResize(LPIMGIMAGE pImage, int nWidth, int nHeight) {
  auto in = pImage ? copy_of(*pImage) : std::nullopt;
  if (!in) return fail(IMG_ERR_NO_PIXELS, "the image holds no pixels");
  Pixels out;
  if (!allocate(out, nWidth, nHeight, in->bits)) return fail(IMG_ERR_PARAMETER, "image size out of range");
  out.palette = in->palette;
  out.x_dpi = in->x_dpi;
  out.y_dpi = in->y_dpi;
  for (int y = 0; y < nHeight; ++y) {
    // Rounds down, so the source row stays below the old height: from 3 rows to 6, row 5 reads 5 *
    // 3 / 6 = 2, the last one. The product is taken in long long because it could overflow an int.
    const uint8_t* src = in->row(static_cast<int>(static_cast<long long>(y) * in->height / nHeight));
    uint8_t* dst = out.row(y);
    for (int x = 0; x < nWidth; ++x) {
      int sx = static_cast<int>(static_cast<long long>(x) * in->width / nWidth);
      if (in->bits == 1) {
        // Bit 7 is the leftmost pixel: for sx = 10 the bit is in byte 1, shifted down by 7 - 2 =
        // 5. Only ones are written, so this relies on the new rows starting as zeros.
        if ((src[sx >> 3] >> (7 - (sx & 7))) & 1) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else if (in->bits == 8) {
        dst[x] = src[sx];
      } else {
        std::copy_n(src + 3 * sx, 3, dst + 3 * x);
      }
    }
  }
  int order = pImage->nOrder;
  IMGIMAGE resized;
  int result = store(&resized, std::move(out), order);
  if (result != IMG_SUCCESS) return result;
  // The old pixels are released only after store() has succeeded, and the record then takes over
  // the new ones. The byte order was read earlier, since ImgFree clears it.
  ImgFree(pImage);
  *pImage = resized;
  return IMG_SUCCESS;
}

int WINAPI ImgSetResolution(LPIMGIMAGE pImage, int nXResolution, int nYResolution) {
  // Zero is accepted because it stands for an unknown resolution. Only the two numbers change; the
  // pixels are not rescaled.
  if (!pImage || nXResolution < 0 || nYResolution < 0) return fail(IMG_ERR_PARAMETER, "resolution out of range");
  pImage->nXResolution = nXResolution;
  pImage->nYResolution = nYResolution;
  return IMG_SUCCESS;
}

HPALETTE WINAPI ImgCreatePalette(const IMGIMAGE* pImage) {
  if (!pImage || pImage->nBitsPerPixel > 8 || pImage->nColors <= 0) return nullptr;
  // Laid out like a LOGPALETTE, version, count and entries, but with room for 256 entries where
  // that type declares one. 0x300 is the version GDI expects.
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } palette{0x300, static_cast<WORD>(std::min(pImage->nColors, 256)), {}};
  // Copied by field name because the two types order their bytes differently: RGBQUAD starts with
  // blue, PALETTEENTRY with red.
  for (int i = 0; i < palette.count; ++i)
    palette.entries[i] = PALETTEENTRY{pImage->Palette[i].rgbRed, pImage->Palette[i].rgbGreen,
                                      pImage->Palette[i].rgbBlue, 0};
  return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&palette));
}

HBITMAP WINAPI ImgToBitmap(HDC hdc, const IMGIMAGE* pImage) {
  auto pixels = pImage ? copy_of(*pImage) : std::nullopt;
  if (!pixels) {
    fail(IMG_ERR_NO_PIXELS, "the image holds no pixels");
    return nullptr;
  }
  // Eight- and 24-bit images both become 32-bit bitmaps; SetDIBits looks palette indices up in the
  // colour table as it copies. The caller owns the bitmap returned.
  HBITMAP bitmap = CreateBitmap(pixels->width, pixels->height, 1, pixels->bits == 1 ? 1 : 32, nullptr);
  if (!bitmap) return nullptr;
  DibInfo info = dib_info(*pixels);
  // SetDIBits returns the number of rows it set. Anything but the full height counts as failure,
  // and the partly filled bitmap is deleted.
  if (SetDIBits(hdc, bitmap, 0, static_cast<UINT>(pixels->height), pixels->data.data(), info.get(), DIB_RGB_COLORS) !=
      pixels->height) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}

int WINAPI ImgFromBitmap(HDC hdc, LPIMGIMAGE pImage, HBITMAP hBitmap, HPALETTE) {
  if (!pImage || pImage->bAllocated) return fail(IMG_ERR_PARAMETER, "the record must be empty");
  BITMAP bm{};
  // GetObject fills a full BITMAP record only for a bitmap handle, so the size it returns also
  // tells whether the handle is one.
  if (GetObjectA(hBitmap, sizeof bm, &bm) != sizeof bm) return fail(IMG_ERR_PARAMETER, "not a bitmap");
  // The bits go straight into the record's pixels.
  Pixels shape;
  shape.width = bm.bmWidth;
  shape.height = bm.bmHeight;
  shape.bits = bm.bmBitsPixel == 1 ? 1 : 24;
  if (!acceptable_size(shape.width, shape.height)) return fail(IMG_ERR_NO_MEMORY, "not enough memory for the image");
  // stride is the padded row and used the part holding pixels: 10 pixels at 24 bits use 30 of 32
  // bytes, at one bit 2 of 4.
  const size_t stride = shape.stride(), used = (static_cast<size_t>(shape.width) * shape.bits + 7) / 8;
  auto* data = static_cast<BYTE*>(std::malloc(stride * static_cast<size_t>(shape.height)));
  if (!data) return fail(IMG_ERR_NO_MEMORY, "not enough memory for the image");
  // malloc leaves the memory as it finds it, so the padding is cleared here to keep stray bytes
  // out of the image.
  for (int y = 0; y < shape.height; ++y) std::memset(data + stride * y + used, 0, stride - used);  // the rows' ends
  DibInfo info = dib_info(shape);
  if (GetDIBits(hdc, hBitmap, 0, static_cast<UINT>(bm.bmHeight), data, info.get(), DIB_RGB_COLORS) != bm.bmHeight) {
    std::free(data);
    return fail(IMG_FAILURE, "the bitmap's bits cannot be read");
  }
  // For a one-bit result GetDIBits also writes the colour table into info, and its two entries
  // become the palette. This must follow the call, as the table is black before it.
  if (shape.bits == 1) shape.palette.assign(info.colors, info.colors + 2);
  // From here the record owns data, and ImgFree releases it; the failure path above has to free it
  // itself.
  describe(pImage, shape, data, IMG_ORDER_BGR);
  return IMG_SUCCESS;
}

int WINAPI ImgPaint(HDC hdc, const IMGIMAGE* pImage, const RECT* pSource, const RECT* pDest, DWORD dwRop) {
  auto pixels = pImage ? copy_of(*pImage) : std::nullopt;
  if (!pixels) return fail(IMG_ERR_NO_PIXELS, "the image holds no pixels");
  RECT src = pSource ? *pSource : RECT{0, 0, pixels->width, pixels->height};
  // Without a destination the image is painted unscaled at the source rectangle's own coordinates,
  // so a source starting at (10, 10) also lands at (10, 10).
  RECT dst = pDest ? *pDest : src;
  DibInfo info = dib_info(*pixels);
  int lines = StretchDIBits(hdc, dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, src.left, src.top,
                            src.right - src.left, src.bottom - src.top, pixels->data.data(), info.get(),
                            DIB_RGB_COLORS, dwRop);
  // StretchDIBits returns the number of rows copied, and both 0 and its negative error value are
  // treated as failure.
  return lines > 0 ? IMG_SUCCESS : fail(IMG_FAILURE, "the image cannot be painted");
}

int WINAPI ImgGetLastMessage(LPSTR pszBuffer, int nSize) {
  const std::string& text = last_failure();
  if (!pszBuffer || nSize <= 0) return 0;
  // Leaves room for the terminator: "no file name" has 12 characters, so a buffer of 8 receives 7
  // and a zero byte, and 7 is returned. The message stays available for another call with a larger
  // buffer.
  size_t n = std::min(text.size(), static_cast<size_t>(nSize - 1));
  std::memcpy(pszBuffer, text.data(), n);
  pszBuffer[n] = '\0';
  return static_cast<int>(n);
}

namespace qv::imaging {

bool write_fax_document(const std::filesystem::path& file, const std::vector<const IMGIMAGE*>& pages,
                        const std::string& document, std::string* error) {
  if (pages.empty()) {
    *error = "a fax document needs a page";
    return false;
  }
  // All pages are copied and converted before anything is written, so a null or empty page fails
  // without touching the file. The cost is that every page is in memory at once.
  std::vector<Pixels> one_bit;
  one_bit.reserve(pages.size());
  for (const IMGIMAGE* page : pages) {
    auto pixels = page ? copy_of(*page) : std::nullopt;
    if (!pixels) {
      *error = "the page holds no pixels";
      return false;
    }
    one_bit.push_back(pixels->bits == 1 ? std::move(*pixels) : convert(*pixels, 1));
  }
  std::vector<FaxRows> all;
  // Done in a second loop, once one_bit has its final contents, because the rows describe those
  // pixels. one_bit must outlive the write below.
  for (const Pixels& p : one_bit) all.push_back(fax_rows(p));
  // The false turns appending off: the document replaces the file.
  return write_fax_pages(file, all, false, error, document);
}

}  // namespace qv::imaging
