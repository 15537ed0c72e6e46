// Bitmaps as the object table holds them (internal): 32-bit working pixels in a cairo image
// surface, and for DIB sections the caller-visible bits kept in step with them. A 32-bit top-down
// DIB section is its own working surface: GDI draws straight into the caller's bits. A monochrome
// DDB keeps a byte per pixel (cairo A8: 0xFF white, 0 black) for as long as only solid paths
// and text are drawn on it; the first call that needs 32-bit pixels moves it to them for good. A
// luminance page does the same with each pixel's luminance (then a grey of that luminance).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "dib.h"
#include "object_table.h"

namespace qv::gdi {

class DeviceContext;

class Bitmap : public GdiObject {
 public:
  // A device-dependent bitmap: one bit (monochrome) or 32-bit colour. nullptr when the pixels
  // cannot be allocated.
  static std::shared_ptr<Bitmap> make_ddb(int width, int height, bool monochrome);
  // A colour bitmap that keeps only its pixels' luminance (gdi/surface.h).
  static std::shared_ptr<Bitmap> make_luminance_page(int width, int height);
  // A DIB section over bits allocated here, zero-filled.
  static std::shared_ptr<Bitmap> make_dib_section(const DibLayout& layout, const BITMAPINFOHEADER& header);
  ~Bitmap() override;

  // Held while pixels are read or drawn; recursive so a bitmap can be its own source.
  std::recursive_mutex mutex;

  int width() const { return width_; }
  int height() const { return height_; }
  int bits_per_pixel() const { return bits_; }
  bool monochrome() const { return monochrome_; }
  // One-bit bitmaps, DDB or DIB section, are drawn without antialiasing.
  bool one_bit() const { return bits_ == 1; }
  bool is_dib_section() const { return dib_.has_value(); }
  bool luminance() const { return luminance_; }
  // Each row as luminance bytes (mutex held); false when the pixels cannot be had.
  bool for_each_luminance_row(const std::function<void(int y, const uint8_t* row)>& take);

  // The 32-bit working surface; current after begin_access().
  cairo_surface_t* surface() const { return surface_; }
  // The A8 surface of a monochrome DDB while it is the bitmap's store, else nullptr.
  cairo_surface_t* packed() const {
    settle();
    return wide_ ? nullptr : packed_;
  }
  // The same surface before its bytes are set: a new monochrome DDB is black, and its bytes are
  // set when they are first drawn on or read (settle()), or all at once by fill_store().
  cairo_surface_t* unsettled_packed() const { return wide_ ? nullptr : packed_; }
  void settle() const {
    if (unsettled_) settle_bytes();
  }
  // Sets every pixel of the A8 store to `value` (mutex held); false when there is none.
  bool fill_store(uint8_t value);
  uint32_t* pixels() const { return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_)); }
  int stride_pixels() const { return cairo_image_surface_get_stride(surface_) / 4; }

  // The colour a pixel drawn in `pixel` ends up as: black or white for a monochrome bitmap, the
  // nearest table colour for a DIB section of 8 bits or fewer.
  uint32_t stored_color(uint32_t pixel);

  // Around every access (mutex held): takes in changes made to a DIB section's bits, and writes
  // the drawing back to them; a one-bit bitmap moves to 32-bit pixels. False when those cannot
  // be allocated (the bitmap then has no working surface).
  bool begin_access();
  void end_access();

  // A section drawn in place: cairo leaves its own value in each pixel's unused fourth byte, which
  // GDI keeps zero. drawn_in_place() (mutex held) notes that some may be set; flush_unused_bytes()
  // zeroes them (GdiFlush, the point where a program may read the bits it drew on).
  bool in_place() const { return in_place_; }
  void drawn_in_place() { unused_bytes_dirty_ = true; }
  void flush_unused_bytes();

  SIZE dimension{0, 0};

  // DIB section details (GetObject, GetDIBits).
  struct DibSection {
    DibLayout layout;
    BITMAPINFOHEADER header{};
    BYTE* bits = nullptr;
    std::vector<BYTE> shadow;  // the bits as last synchronised
    std::unique_ptr<ColorMatcher> matcher;
  };
  const std::optional<DibSection>& dib() const { return dib_; }

 private:
  Bitmap(int width, int height, int bits, bool monochrome);
  void unpack_bits();
  void pack_bits();
  bool widen();
  void settle_bytes() const;

  int width_, height_, bits_;
  bool monochrome_;
  bool in_place_ = false;
  bool unused_bytes_dirty_ = false;
  cairo_surface_t* surface_ = nullptr;
  cairo_surface_t* packed_ = nullptr;
  bool wide_ = true;  // false while packed_ is the store
  unsigned char* own_packed_ = nullptr;  // packed_'s bytes when they are allocated here
  mutable bool unsettled_ = false;       // own_packed_ holds no pixels yet: all are black
  bool luminance_ = false;
  std::optional<DibSection> dib_;
};

// The byte an A8 store (a bitmap's packed()) keeps for a pixel drawn on it.
uint8_t a8_value(cairo_surface_t* packed, uint32_t pixel);

// The calling thread's batch, as GDI keeps one per thread: sections drawn in place since its last
// GdiFlush. note_drawn_in_place takes the bitmap's mutex held; flush_thread_batch takes none.
void note_drawn_in_place(const std::shared_ptr<Bitmap>& bitmap);
void flush_thread_batch();

}  // namespace qv::gdi
