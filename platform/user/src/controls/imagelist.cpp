// Image lists: a row of equal images in one colour bitmap with an optional monochrome mask,
// kept in a process-wide handle table; and bitmaps read from bitmap resources.
//
// DIB bytes of a bitmap resource: BITMAPINFOHEADER (little-endian; biSize 40, or larger for the
// later headers of the family, whose extra fields are ignored), then the colour table
// (biClrUsed entries, or 2^biBitCount for up to 8 bits a pixel, 4 bytes each), then the rows,
// each padded to 4 bytes, bottom-up for a positive biHeight.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "bitmap_resource.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "resources/lookup.h"
#include "resources/resources.h"
#include "user/commctrl.h"

namespace qv::user::controls {
namespace {

// Builds image lists as horizontal strips, image i starting at x = i * cx, and turns bitmap
// resources into the bitmaps that fill them. The exported functions look a handle up in one shared
// Table and hold its mutex for as long as they use the list, since destroying a list frees it.
// Adding goes through reserve, which enlarges the strips, and put, which copies pixels and fills
// the mask. Mask pixels are white where an image is transparent and black where it is opaque, and
// drawing combines mask and image on that basis.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Neither reader checks bounds; bitmap_from_dib uses them only on offsets inside the 40 bytes it
// has already verified.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Limits either side of a bitmap and so the size arithmetic: at 32 bits a pixel the largest is
// 65536 bytes times 16384 rows, or 1 GiB.
constexpr std::int64_t kMaxSide = 16384;

}  // namespace

// Checks each header field before relying on it, then hands the pixels to CreateDIBitmap.
// Malformed input returns null with a reason in why, which may itself be null; the caller owns the
// bitmap it gets.
HBITMAP bitmap_from_dib(std::span<const std::uint8_t> bytes, std::string* why) {
  auto fail = [why](std::string reason) -> HBITMAP {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  // Must precede the field reads below, which go straight to fixed offsets.
  if (bytes.size() < 40) return fail("shorter than a bitmap's 40-byte header");
  const std::uint32_t header_size = le32(bytes, 0);
  if (header_size < 40 || header_size > bytes.size())
    return fail("its header gives its own size as " + std::to_string(header_size) + " bytes");
  const auto width = static_cast<std::int32_t>(le32(bytes, 4));
  const auto height = static_cast<std::int32_t>(le32(bytes, 8));
  const std::uint16_t planes = le16(bytes, 12);
  const std::uint16_t bpp = le16(bytes, 14);
  const std::uint32_t compression = le32(bytes, 16);
  const std::uint32_t colors_used = le32(bytes, 32);
  // A negative height means rows stored top-down and is accepted within the same limit; zero is
  // not.
  if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
    return fail("its header gives it " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  if (planes != 1 || compression != BI_RGB)
    return fail("its header gives " + std::to_string(planes) + " plane(s) and compression " + std::to_string(compression));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return fail("its header gives " + std::to_string(bpp) + " bits a pixel");
  std::uint32_t colors = colors_used;
  // A count of zero at up to 8 bits a pixel means a full table, so 4 bits a pixel gives 16
  // entries.
  if (bpp <= 8 && colors == 0) colors = 1u << bpp;
  // Deeper bitmaps may still carry a table of up to 256 entries, which has to be counted to find
  // where the rows begin.
  if (colors > (bpp <= 8 ? (1u << bpp) : 256u))
    return fail("its header gives " + std::to_string(colors_used) + " colours for " + std::to_string(bpp) + " bits a pixel");
  const std::uint64_t table = static_cast<std::uint64_t>(colors) * 4;
  // Rows round up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, which becomes 8 units
  // or 32 bytes.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
  // Held in 64 bits, so the sum compared with the resource's size cannot wrap.
  const std::uint64_t bits_at = header_size + table;
  if (bits_at + stride * rows > bytes.size())
    return fail("its header gives it " + std::to_string(width) + " x " + std::to_string(height) + " pixels, " +
                std::to_string(bits_at + stride * rows) + " bytes, more than it holds");
  // An aligned BITMAPINFO with the standard header and the colour table.
  std::vector<std::uint32_t> info((40 + table + 3) / 4 + 1, 0);
  auto* raw = reinterpret_cast<std::uint8_t*>(info.data());
  std::memcpy(raw, bytes.data(), 40);
  // A longer source header is cut to 40 bytes and its size field rewritten, because the colour
  // table now follows directly at offset 40.
  const std::uint32_t forty = 40;
  std::memcpy(raw, &forty, 4);
  std::memcpy(raw + 32, &colors, 4);  // biClrUsed: the table's length
  // The source table starts after the full original header, not at offset 40.
  if (table) std::memcpy(raw + 40, bytes.data() + header_size, static_cast<std::size_t>(table));
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(raw);
  HBITMAP made = CreateDIBitmap(nullptr, &bmi->bmiHeader, CBM_INIT, bytes.data() + bits_at, bmi, DIB_RGB_COLORS);
  if (!made && why) *why = "";
  return made;
}

// The returned bitmap belongs to the caller, who deletes it.
HBITMAP load_bitmap_resource(HINSTANCE module, LPCSTR name) {
  const std::span<const std::uint8_t> bytes = qv::resources::find(module, RT_BITMAP, name);
  std::string why;
  HBITMAP bitmap = bytes.empty() ? nullptr : bitmap_from_dib(bytes, &why);
  // A bitmap the module lacks or that cannot be read names the module; one the drawing side could
  // not make (no memory) is no fault of the module.
  if (!bitmap && (bytes.empty() || !why.empty())) qv::resources::report_unusable_resource(module, RT_BITMAP, name, bytes, why);
  return bitmap;
}

namespace {

// The strips are capacity images wide and the first count of them are in use, so count stays at or
// below capacity. The list owns both bitmaps and frees them when its table entry is erased.
struct ImageList {
  int cx = 16, cy = 16;
  UINT flags = 0;
  // Least number of slots added when the strips have to be enlarged.
  int grow = 4;
  int count = 0;
  int capacity = 0;
  HBITMAP image = nullptr;
  HBITMAP mask = nullptr;
  // CLR_NONE makes a masked list draw transparently by default.
  COLORREF back = CLR_NONE;

  ~ImageList() {
    if (image) DeleteObject(image);
    if (mask) DeleteObject(mask);
  }
  bool masked() const { return (flags & ILC_MASK) != 0; }
};

// A memory DC with a bitmap selected, for one transfer.
class MemoryDC {
 public:
  explicit MemoryDC(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)) {
    if (dc_ && bitmap) old_ = SelectObject(dc_, bitmap);
  }
  // The old bitmap goes back first, which releases the list's bitmap for deletion or for selection
  // into another DC. GDI lets a bitmap be selected into one DC at a time, so the scopes of these
  // objects matter.
  ~MemoryDC() {
    if (!dc_) return;
    if (old_) SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;
  HDC get() const { return dc_; }
  // True only if the bitmap was really selected; a null bitmap gives false.
  explicit operator bool() const { return dc_ != nullptr && old_ != nullptr; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

class Table {
 public:
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::unique_ptr<ImageList>> lists;
  // Handles are these numbers, not pointers. Starting at 1 keeps the null handle invalid, and
  // counting upwards means a destroyed list's handle does not come to name a newer list.
  uintptr_t next = 1;

  // The caller must hold the mutex during the lookup and for as long as it uses the result.
  ImageList* find(HIMAGELIST h) {
    auto it = lists.find(reinterpret_cast<uintptr_t>(h));
    return it == lists.end() ? nullptr : it->second.get();
  }
};

Table& table() {
  static Table t;
  return t;
}

// Sizes are raised to at least 1 so that a strip has pixels even for an empty request.
HBITMAP make_strip(int width, int height, bool mono) {
  return CreateBitmap(std::max(width, 1), std::max(height, 1), 1, mono ? 1 : 32, nullptr);
}

// Room for at least `needed` images; what was there is kept.
bool reserve(ImageList& l, int needed) {
  if (needed <= l.capacity && l.image) return true;
  // With capacity 4 and grow 4, a need for 5 gives 8 slots and a need for 20 gives 20.
  const int capacity = std::max({needed, l.capacity + std::max(l.grow, 1), 1});
  HBITMAP image = make_strip(capacity * l.cx, l.cy, false);
  HBITMAP mask = l.masked() ? make_strip(capacity * l.cx, l.cy, true) : nullptr;
  // Both new strips must exist before the old ones are touched, so a failure leaves the list as it
  // was.
  if (!image || (l.masked() && !mask)) {
    if (image) DeleteObject(image);
    if (mask) DeleteObject(mask);
    return false;
  }
  if (l.image && l.count) {
    MemoryDC from(l.image), to(image);
    BitBlt(to.get(), 0, 0, l.count * l.cx, l.cy, from.get(), 0, 0, SRCCOPY);
  }
  if (mask) {
    MemoryDC to(mask);
    // New slots start with a black, opaque mask; the used part is then copied over it.
    PatBlt(to.get(), 0, 0, capacity * l.cx, l.cy, BLACKNESS);
    if (l.mask && l.count) {
      MemoryDC from(l.mask);
      BitBlt(to.get(), 0, 0, l.count * l.cx, l.cy, from.get(), 0, 0, SRCCOPY);
    }
  }
  // The copying DCs have gone out of scope by now, so the old strips are no longer selected
  // anywhere here.
  if (l.image) DeleteObject(l.image);
  if (l.mask) DeleteObject(l.mask);
  l.image = image;
  l.mask = mask;
  l.capacity = capacity;
  return true;
}

// Counts whole images only: a bitmap 70 pixels wide holds 4 images of 16, and the last 6 pixels
// are ignored. Zero also stands for a null or unreadable bitmap.
int images_in(HBITMAP bitmap, int cx, int* height) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm) || cx <= 0) return 0;
  if (height) *height = bm.bmHeight;
  return bm.bmWidth / cx;
}

// Copies n images from the bitmaps to position `at`; a missing mask makes them opaque, and with
// `key` the mask comes from the pixels of that colour, which turn black.
void put(ImageList& l, int at, int n, HBITMAP bitmap, HBITMAP mask_bitmap, COLORREF key) {
  MemoryDC src(bitmap), dst(l.image);
  if (!src || !dst) return;
  // The colours are copied in all cases; the rest concerns the mask.
  BitBlt(dst.get(), at * l.cx, 0, n * l.cx, l.cy, src.get(), 0, 0, SRCCOPY);
  if (!l.masked()) return;
  MemoryDC mask(l.mask);
  if (key != CLR_NONE) {
    // A blit from colour to monochrome turns pixels equal to the source's background colour white
    // and all others black, which is exactly the mask wanted.
    const COLORREF old_bk = SetBkColor(src.get(), key);
    BitBlt(mask.get(), at * l.cx, 0, n * l.cx, l.cy, src.get(), 0, 0, SRCCOPY);
    SetBkColor(src.get(), old_bk);
    // Going the other way, black mask bits take the text colour and white ones the background
    // colour. ANDing with white keeps opaque pixels and ANDing with black clears transparent ones,
    // so with a magenta key a magenta pixel ends black and a red one stays red.
    const COLORREF old_text = SetTextColor(dst.get(), RGB(255, 255, 255));
    const COLORREF old_back = SetBkColor(dst.get(), RGB(0, 0, 0));
    BitBlt(dst.get(), at * l.cx, 0, n * l.cx, l.cy, mask.get(), at * l.cx, 0, SRCAND);
    SetTextColor(dst.get(), old_text);
    SetBkColor(dst.get(), old_back);
  } else if (mask_bitmap) {
    MemoryDC from(mask_bitmap);
    BitBlt(mask.get(), at * l.cx, 0, n * l.cx, l.cy, from.get(), 0, 0, SRCCOPY);
  } else {
    PatBlt(mask.get(), at * l.cx, 0, n * l.cx, l.cy, BLACKNESS);
  }
}

// Appends each whole image in the bitmap and returns the index of the first. Three images added to
// a list of 3 return 3 and leave a count of 6.
int add(ImageList& l, HBITMAP bitmap, HBITMAP mask, COLORREF key) {
  const int n = images_in(bitmap, l.cx, nullptr);
  if (n <= 0 || !reserve(l, l.count + n)) return -1;
  put(l, l.count, n, bitmap, mask, key);
  const int first = l.count;
  l.count += n;
  return first;
}

// An image with no pixels: black and, with a mask, transparent.
void put_blank(ImageList& l, int at) {
  MemoryDC dst(l.image);
  PatBlt(dst.get(), at * l.cx, 0, l.cx, l.cy, BLACKNESS);
  if (l.masked()) {
    MemoryDC mask(l.mask);
    PatBlt(mask.get(), at * l.cx, 0, l.cx, l.cy, WHITENESS);
  }
}

}  // namespace

}  // namespace qv::user::controls

using qv::user::controls::ImageList;
using qv::user::controls::table;

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto list = std::make_unique<ImageList>();
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->grow = std::max(cGrow, 1);
  // Runs without the lock, as no other thread can know this list until it is in the table.
  if (!qv::user::controls::reserve(*list, std::clamp(cInitial, 1, 4096))) return nullptr;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const uintptr_t id = t.next++;
  t.lists.emplace(id, std::move(list));
  return reinterpret_cast<HIMAGELIST>(id);
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  // Erasing the entry runs the list's destructor, which deletes its bitmaps.
  return t.lists.erase(reinterpret_cast<uintptr_t>(himl)) ? TRUE : FALSE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  return l ? l->count : 0;
}

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  // The count is unsigned, so a negative value passed by a caller looks huge and is refused here.
  if (!l || uNewCount > 65536) return FALSE;
  const int n = static_cast<int>(uNewCount);
  if (!qv::user::controls::reserve(*l, n)) return FALSE;
  // Shrinking skips this loop and keeps the strips; growing again blanks the old pixels left in
  // those slots.
  for (int i = l->count; i < n; ++i) qv::user::controls::put_blank(*l, i);
  l->count = n;
  return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  return l ? qv::user::controls::add(*l, hbmImage, hbmMask, CLR_NONE) : -1;
}

int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  // A list without a mask has nowhere to keep transparency, so the key is dropped and the pixels
  // are copied unchanged.
  return l ? qv::user::controls::add(*l, hbmImage, nullptr, l->masked() ? crMask : CLR_NONE) : -1;
}

int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
  (void)hicon;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  if (!l || i < -1 || i >= l->count) return -1;
  if (i == -1) {
    // Room is made before the count moves, so a failure leaves the list unchanged.
    if (!qv::user::controls::reserve(*l, l->count + 1)) return -1;
    i = l->count++;
  }
  qv::user::controls::put_blank(*l, i);
  return i;
}

BOOL WINAPI ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  if (!l || i < 0 || i >= l->count || qv::user::controls::images_in(hbmImage, l->cx, nullptr) < 1) return FALSE;
  // Takes just the first image of the bitmap, even if it is wide enough for more.
  qv::user::controls::put(*l, i, 1, hbmImage, hbmMask, CLR_NONE);
  return TRUE;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  if (!l || i < -1 || i >= l->count) return FALSE;
  if (i == -1) {
    // Removing all images keeps the strips for later additions.
    l->count = 0;
    return TRUE;
  }
  // Removing image 1 of 5 leaves 3 after it: images 2 to 4 move to slots 1 to 3. Slot 4 keeps its
  // old pixels, but lies beyond the new count.
  const int after = l->count - i - 1;
  if (after > 0) {
    // Through a copy, as the source and destination overlap.
    for (HBITMAP strip : {l->image, l->mask}) {
      if (!strip) continue;
      HBITMAP temp = qv::user::controls::make_strip(after * l->cx, l->cy, strip == l->mask);
      {
        // The inner scope ends both selections before the temporary strip is deleted.
        qv::user::controls::MemoryDC from(strip), to(temp);
        BitBlt(to.get(), 0, 0, after * l->cx, l->cy, from.get(), (i + 1) * l->cx, 0, SRCCOPY);
        BitBlt(from.get(), i * l->cx, 0, after * l->cx, l->cy, to.get(), 0, 0, SRCCOPY);
      }
      DeleteObject(temp);
    }
  }
  --l->count;
  return TRUE;
}

BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                             COLORREF rgbFg, UINT fStyle) {
  (void)rgbFg;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  if (!l || !hdcDst || i < 0 || i >= l->count) return FALSE;
  // A size of zero or less means the whole image. Larger sizes are cut to the image, so a
  // neighbour in the strip is not drawn; nothing is scaled.
  const int w = dx > 0 ? std::min(dx, l->cx) : l->cx;
  const int h = dy > 0 ? std::min(dy, l->cy) : l->cy;
  const int sx = i * l->cx;
  // Draws the mask itself as a picture, which fails for a list without one.
  if (fStyle & ILD_MASK) {
    if (!l->mask) return FALSE;
    qv::user::controls::MemoryDC mask(l->mask);
    return BitBlt(hdcDst, x, y, w, h, mask.get(), sx, 0, SRCCOPY);
  }
  const COLORREF back = rgbBk == CLR_DEFAULT ? l->back : rgbBk;
  // Transparent drawing needs a mask; without one the image is copied as a solid block whatever
  // the style says.
  const bool transparent = l->mask && ((fStyle & ILD_TRANSPARENT) || back == CLR_NONE);
  qv::user::controls::MemoryDC image(l->image);
  if (!transparent) {
    // Fills the area first and then goes on to the masked drawing below, so the background colour
    // shows through the transparent pixels.
    if (l->mask && back != CLR_NONE) {
      HBRUSH brush = CreateSolidBrush(back);
      RECT r{x, y, x + w, y + h};
      FillRect(hdcDst, &r, brush);
      DeleteObject(brush);
    } else {
      return BitBlt(hdcDst, x, y, w, h, image.get(), sx, 0, SRCCOPY);
    }
  }
  qv::user::controls::MemoryDC mask(l->mask);
  // With these colours white mask bits leave the destination alone and black ones clear it to
  // black. The caller's DC gets its own colours back afterwards.
  const COLORREF old_text = SetTextColor(hdcDst, RGB(0, 0, 0));
  const COLORREF old_back = SetBkColor(hdcDst, RGB(255, 255, 255));
  BitBlt(hdcDst, x, y, w, h, mask.get(), sx, 0, SRCAND);
  SetTextColor(hdcDst, old_text);
  SetBkColor(hdcDst, old_back);
  // ORs the image into the cleared pixels. Its transparent pixels must be black, or they would mix
  // with the destination.
  return BitBlt(hdcDst, x, y, w, h, image.get(), sx, 0, SRCPAINT);
}

BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
  // Takes no lock, because DrawEx locks the mutex itself and it is not recursive.
  return ImageList_DrawEx(himl, i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle);
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

BOOL WINAPI ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  if (!l || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE;
  // The strips are laid out for the old size, so all images are dropped. Pointers and counts are
  // reset before reserve, which then allocates anew; if that fails, the list stays valid but
  // empty.
  if (l->image) DeleteObject(l->image);
  if (l->mask) DeleteObject(l->mask);
  l->image = l->mask = nullptr;
  l->cx = cx;
  l->cy = cy;
  l->count = l->capacity = 0;
  return qv::user::controls::reserve(*l, 1) ? TRUE : FALSE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  if (!l) return CLR_NONE;
  const COLORREF old = l->back;
  // Affects later drawing only; stored pixels do not change.
  l->back = clrBk;
  return old;
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  return l ? l->back : CLR_NONE;
}

BOOL WINAPI ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  ImageList* l = t.find(himl);
  if (!l || !pImageInfo || i < 0 || i >= l->count) return FALSE;
  // The bitmaps still belong to the list and are deleted when it grows, is resized or is
  // destroyed. The rectangle is in strip coordinates: image 2 of size 16 by 16 is at 32, 0, 48,
  // 16.
  pImageInfo->hbmImage = l->image;
  pImageInfo->hbmMask = l->mask;
  pImageInfo->Unused1 = pImageInfo->Unused2 = 0;
  pImageInfo->rcImage = RECT{i * l->cx, 0, (i + 1) * l->cx, l->cy};
  return TRUE;
}

HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE hi, LPCSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType,
                                       UINT uFlags) {
  if (uType != IMAGE_BITMAP || (uFlags & LR_LOADFROMFILE)) return nullptr;
  HBITMAP bitmap = qv::user::controls::load_bitmap_resource(hi, lpbmp);
  if (!bitmap) return nullptr;
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  // Without a width the images are taken as square, so a bitmap of 64 by 16 gives 4 images.
  const int width = cx > 0 ? cx : bm.bmHeight;
  const int n = width > 0 ? bm.bmWidth / width : 0;
  HIMAGELIST list = nullptr;
  if (n > 0) {
    list = ImageList_Create(width, bm.bmHeight, ILC_COLOR32 | (crMask != CLR_NONE ? ILC_MASK : 0), n, cGrow);
    // The calls here lock the table one by one, so this function must not hold the mutex. A list
    // that could not be filled is destroyed rather than returned empty.
    if (list && (crMask != CLR_NONE ? ImageList_AddMasked(list, bitmap, crMask) : ImageList_Add(list, bitmap, nullptr)) < 0) {
      ImageList_Destroy(list);
      list = nullptr;
    }
  }
  // The list has its own copy of the pixels, so the source goes on success and failure alike.
  DeleteObject(bitmap);
  return list;
}
