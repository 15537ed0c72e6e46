// Bitmap objects: working pixels, monochrome colours and DIB section synchronisation.
#include "bitmap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::gdi {

// Keeps a bitmap's pixels in one of two cairo stores and moves them between these and a DIB
// section's caller-visible bits. The factories return null on failure and leave the destructor to
// free whatever was already attached. A bitmap that starts on the byte-per-pixel store leaves it
// for good in begin_access(). For sections that are not in place, begin_access() takes in bits
// changed since the shadow copy and end_access() packs the drawing back, so pixel work belongs
// between the two with the mutex held. A thread-local list remembers the sections drawn in place
// until the batch is flushed.
Bitmap::Bitmap(int width, int height, int bits, bool monochrome)
    : GdiObject(Kind::Bitmap), width_(width), height_(height), bits_(bits), monochrome_(monochrome) {}

Bitmap::~Bitmap() {
  // Surfaces go before the memory they were created over: packed_ may point into own_packed_, and
  // an in-place section's surface_ points into dib_->bits.
  if (surface_) cairo_surface_destroy(surface_);
  if (packed_) cairo_surface_destroy(packed_);
  std::free(own_packed_);
  if (dib_) std::free(dib_->bits);
}

std::shared_ptr<Bitmap> Bitmap::make_ddb(int width, int height, bool monochrome) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  std::shared_ptr<Bitmap> bitmap(new Bitmap(width, height, monochrome ? 1 : 32, monochrome));
  if (monochrome) {
    // A new bitmap is black, as GDI's are; its bytes are set when first used, so that a page
    // painted white all over first is written once.
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    bitmap->own_packed_ = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(stride) * height));
    if (!bitmap->own_packed_) return nullptr;
    bitmap->packed_ = cairo_image_surface_create_for_data(bitmap->own_packed_, CAIRO_FORMAT_A8, width, height, stride);
    // cairo reports failure through an error surface, not a null pointer, so the status has to be
    // asked. The destructor then releases both the surface and the bytes.
    if (cairo_surface_status(bitmap->packed_) != CAIRO_STATUS_SUCCESS) return nullptr;
    bitmap->unsettled_ = true;
    bitmap->wide_ = false;
    return bitmap;
  }
  // cairo clears a new image surface, so a colour bitmap starts black without any deferred
  // settling.
  bitmap->surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(bitmap->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  return bitmap;
}

namespace {
// Marks the A8 store of a luminance page.
const cairo_user_data_key_t kLuminanceStore{};
}  // namespace

uint8_t a8_value(cairo_surface_t* packed, uint32_t pixel) {
  // The tag is found by the key's address, and the pointer stored under it only has to be
  // non-null. A mid grey keeps its own luminance byte on a tagged store but becomes 0 or 0xFF on a
  // monochrome one.
  if (cairo_surface_get_user_data(packed, &kLuminanceStore)) return luminance_of(pixel);
  return mono_of(pixel) ? 0xFF : 0;
}

std::shared_ptr<Bitmap> Bitmap::make_luminance_page(int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  std::shared_ptr<Bitmap> bitmap(new Bitmap(width, height, 32, false));
  bitmap->packed_ = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(bitmap->packed_) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_set_user_data(bitmap->packed_, &kLuminanceStore, bitmap.get(), nullptr);
  bitmap->wide_ = false;
  bitmap->luminance_ = true;
  return bitmap;
}

void Bitmap::settle_bytes() const {
  unsettled_ = false;
  cairo_surface_flush(packed_);
  // The whole stride is cleared, padding included, so that nothing malloc left behind stays in the
  // store.
  std::memset(own_packed_, 0, static_cast<size_t>(cairo_image_surface_get_stride(packed_)) * height_);
  cairo_surface_mark_dirty(packed_);
}

bool Bitmap::fill_store(uint8_t value) {
  if (wide_ || !packed_) return false;
  cairo_surface_flush(packed_);
  unsigned char* data = cairo_image_surface_get_data(packed_);
  const int stride = cairo_image_surface_get_stride(packed_);
  for (int y = 0; y < height_; ++y) {
    unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
    std::memset(row, value, static_cast<size_t>(width_));
    // A store not yet settled still has malloc's bytes in its padding, so this clears them along
    // with the fill. For a width of 10 and a stride of 12 that is two bytes a row.
    if (unsettled_) std::memset(row + width_, 0, static_cast<size_t>(stride - width_));
  }
  unsettled_ = false;
  cairo_surface_mark_dirty(packed_);
  return true;
}

bool Bitmap::for_each_luminance_row(const std::function<void(int y, const uint8_t* row)>& take) {
  settle();
  if (!wide_) {
    cairo_surface_flush(packed_);
    const unsigned char* data = cairo_image_surface_get_data(packed_);
    const int stride = cairo_image_surface_get_stride(packed_);
    // The store's own bytes are passed without a copy; a monochrome bitmap's 0 and 0xFF already
    // serve as luminance.
    for (int y = 0; y < height_; ++y) take(y, data + static_cast<ptrdiff_t>(y) * stride);
    return true;
  }
  if (!begin_access()) return false;
  cairo_surface_flush(surface_);
  // One buffer serves all the rows, so `take` must use or copy a row before it returns.
  std::vector<uint8_t> row(static_cast<size_t>(width_));
  for (int y = 0; y < height_; ++y) {
    const uint32_t* in = pixels() + static_cast<ptrdiff_t>(y) * stride_pixels();
    for (int x = 0; x < width_; ++x) row[x] = luminance_of(in[x]);
    take(y, row.data());
  }
  end_access();
  return true;
}

std::shared_ptr<Bitmap> Bitmap::make_dib_section(const DibLayout& layout, const BITMAPINFOHEADER& header) {
  if (layout.width > 32767 || layout.height > 32767) return nullptr;
  std::shared_ptr<Bitmap> bitmap(new Bitmap(layout.width, layout.height, layout.bits, false));
  DibSection dib;
  dib.layout = layout;
  dib.header = header;
  dib.header.biSizeImage = static_cast<DWORD>(layout.image_size());
  dib.bits = static_cast<BYTE*>(std::calloc(layout.image_size(), 1));
  if (!dib.bits) return nullptr;
  if (layout.bits <= 8) dib.matcher = std::make_unique<ColorMatcher>(layout.colors);
  // Top-down 32-bit rows are cairo's RGB24 rows (blue, green, red, unused), so cairo draws on them.
  const bool in_place = layout.bits == 32 && layout.top_down &&
                        layout.stride == static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, layout.width));
  // The raw pointer is kept before the move because the surface is created over it afterwards.
  // From the move on, the bitmap's destructor frees these bits.
  BYTE* bits = dib.bits;
  bitmap->dib_ = std::move(dib);
  if (in_place) {
    bitmap->surface_ = cairo_image_surface_create_for_data(bits, CAIRO_FORMAT_RGB24, layout.width, layout.height,
                                                           static_cast<int>(layout.stride));
    bitmap->in_place_ = true;
  } else {
    bitmap->surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height);
  }
  if (cairo_surface_status(bitmap->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Zero bits need not mean black: in a section of 8 bits or fewer they select table entry 0.
  // Unpacking shows that colour and also takes the first shadow copy.
  if (!in_place) bitmap->unpack_bits();
  return bitmap;
}

uint32_t Bitmap::stored_color(uint32_t pixel) {
  pixel &= 0xFFFFFF;
  if (monochrome_) return mono_of(pixel);
  if (dib_ && dib_->matcher) return dib_->matcher->color(dib_->matcher->index_of(pixel));
  if (dib_ && dib_->layout.bits == 16) {
    uint32_t out;
    // One pixel is packed and read back through a 1 by 1 layout, so the answer matches what
    // pack_bits() followed by unpack_bits() would leave in the section.
    BYTE packed[2];
    write_dib_row(DibLayout{1, 1, 16, false, 4, {}}, &pixel, packed, nullptr);
    read_dib_row(DibLayout{1, 1, 16, false, 4, {}}, packed, &out);
    return out;
  }
  return pixel;
}

void Bitmap::unpack_bits() {
  cairo_surface_flush(surface_);
  const DibLayout& layout = dib_->layout;
  uint32_t* out = pixels();
  const int stride = stride_pixels();
  for (int y = 0; y < height_; ++y) read_dib_row(layout, dib_->bits + layout.row_offset(y), out + y * stride);
  cairo_surface_mark_dirty(surface_);
  // The shadow must equal the bits after every synchronisation, because begin_access() finds the
  // program's own writes by comparing the two.
  dib_->shadow.assign(dib_->bits, dib_->bits + layout.image_size());
}

void Bitmap::pack_bits() {
  cairo_surface_flush(surface_);
  const DibLayout& layout = dib_->layout;
  const uint32_t* in = pixels();
  const int stride = stride_pixels();
  for (int y = 0; y < height_; ++y)
    write_dib_row(layout, in + y * stride, dib_->bits + layout.row_offset(y), dib_->matcher.get());
  dib_->shadow.assign(dib_->bits, dib_->bits + layout.image_size());
}

bool Bitmap::widen() {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
  // On failure surface_ goes back to null and the byte store stays as it was, so the bitmap keeps
  // its pixels and a later call can try again.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return false;
  }
  settle();
  cairo_surface_flush(packed_);
  const unsigned char* bits = cairo_image_surface_get_data(packed_);
  const int packed_stride = cairo_image_surface_get_stride(packed_);
  uint32_t* out = pixels();
  const int stride = stride_pixels();
  for (int y = 0; y < height_; ++y) {
    const unsigned char* row = bits + static_cast<ptrdiff_t>(y) * packed_stride;
    uint32_t* dst = out + static_cast<ptrdiff_t>(y) * stride;
    // A luminance byte is repeated in blue, green and red, so 0x80 becomes 0x808080. A monochrome
    // byte is cut at 0x80 instead, since the 32-bit pixels of such a bitmap are pure black or
    // white.
    if (luminance_)
      for (int x = 0; x < width_; ++x) dst[x] = row[x] * 0x010101u;  // a grey of that luminance
    else
      for (int x = 0; x < width_; ++x) dst[x] = row[x] >= 0x80 ? 0xFFFFFFu : 0u;
  }
  cairo_surface_mark_dirty(surface_);
  // Pointers taken earlier from packed() or its data end here, so callers must not keep them
  // across begin_access().
  cairo_surface_destroy(packed_);
  packed_ = nullptr;
  std::free(own_packed_);
  own_packed_ = nullptr;
  wide_ = true;
  return true;
}

bool Bitmap::begin_access() {
  if (!wide_) return widen();
  if (!dib_) return true;
  if (in_place_) {
    // The program may have written the bits since the last call.
    cairo_surface_mark_dirty(surface_);
    return true;
  }
  // Unpacking is skipped when the bits still match the shadow, which saves converting an untouched
  // section on every access.
  if (std::memcmp(dib_->shadow.data(), dib_->bits, dib_->shadow.size()) != 0) unpack_bits();
  return true;
}

void Bitmap::end_access() {
  if (!surface_) return;
  if (!dib_ || in_place_) {
    cairo_surface_mark_dirty(surface_);
    return;
  }
  pack_bits();
  // Colours the DIB cannot hold come back as the ones it stored.
  if (dib_->layout.bits != 24 && dib_->layout.bits != 32) unpack_bits();
}

void Bitmap::flush_unused_bytes() {
  if (!unused_bytes_dirty_) return;
  unused_bytes_dirty_ = false;
  cairo_surface_flush(surface_);
  uint32_t* p = pixels();
  const size_t n = static_cast<size_t>(stride_pixels()) * static_cast<size_t>(height_);
  // Little-endian BGRX: the fourth byte is the top one.
  for (size_t i = 0; i < n; ++i) p[i] &= 0x00FFFFFFu;
  cairo_surface_mark_dirty(surface_);
}

namespace {
struct Batched {
  const Bitmap* identity;
  std::weak_ptr<Bitmap> bitmap;
};
thread_local std::vector<Batched> t_batch;
}  // namespace

void note_drawn_in_place(const std::shared_ptr<Bitmap>& bitmap) {
  bitmap->drawn_in_place();
  // Sections deleted since are let go here, or a program that never flushes would keep an entry
  // for every section it ever drew into.
  std::erase_if(t_batch, [](const Batched& b) { return b.bitmap.expired(); });
  for (const Batched& b : t_batch)
    if (b.identity == bitmap.get()) return;
  t_batch.push_back({bitmap.get(), bitmap});
}

void flush_thread_batch() {
  std::vector<Batched> batch;
  // The list is emptied before any mutex is taken, so sections noted from here on belong to the
  // next batch.
  batch.swap(t_batch);
  for (const auto& b : batch) {
    if (auto bitmap = b.bitmap.lock()) {
      // The guard is declared after the shared pointer and so unlocks first; the mutex is still
      // alive even if this was the last reference.
      std::lock_guard lock(bitmap->mutex);
      bitmap->flush_unused_bytes();
    }
  }
}

}  // namespace qv::gdi
