// Image lists: adding, counting, removing, masked drawing, loading from a bitmap resource; and
// the checks on bitmap resource bytes.
#include <gmock/gmock.h>

#include "../../src/controls/bitmap_resource.h"
#include "bmp_bytes.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "kernel/modules.h"
#include "resources/module_builder.h"
#include "user/commctrl.h"
#include "user_fixture.h"

namespace qv::user::test {
namespace {

// Makes bitmaps from generated bytes, puts them into image lists, and checks the lists by their
// counts, their sizes and the pixels they draw. strip() gives each image two halves of known
// colour, and drawn() paints one image on white and samples both halves, so a pair of colours
// shows whether picture, background or mask came through. The last test damages a good set of
// bitmap bytes one field at a time and expects a refusal with a reason.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// n images of 16 x 16: the left half of each magenta, the right half red.
HBITMAP strip(int n, int width = 16) {
  // The pattern repeats with each image: for three images of 16, columns 0 to 7, 16 to 23 and 32
  // to 39 are magenta. The height stays 16 whatever the width, and the caller deletes the bitmap.
  return qv::user::controls::bitmap_from_dib(
      dib_of(bmp_file(n * width, 16, [&](int x, int) { return x % width < width / 2 ? kMagenta : kRed; })));
}

// Draws image i on white and reads back a left and a right pixel.
std::pair<COLORREF, COLORREF> drawn(HIMAGELIST list, int i, UINT style) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A new memory DC holds a monochrome bitmap of one pixel; a 32-bit target lets the colours be
  // read back exactly.
  HBITMAP target = CreateBitmap(16, 16, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  RECT all{0, 0, 16, 16};
  HBRUSH white = CreateSolidBrush(kWhite);
  FillRect(dc, &all, white);
  DeleteObject(white);
  EXPECT_TRUE(ImageList_Draw(list, i, dc, 0, 0, style));
  // Columns 2 and 12 lie well inside the halves 0 to 7 and 8 to 15.
  const std::pair<COLORREF, COLORREF> out{GetPixel(dc, 2, 2), GetPixel(dc, 12, 2)};
  // The old bitmap goes back first, because a bitmap still selected into a DC cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return out;
}

class ImageList : public UserTest {};

TEST_F(ImageList, AddsCountsRemovesAndDestroys) {
  // There is room for one image at first, so adding six also makes the list grow.
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 2);
  ASSERT_NE(list, nullptr);
  HBITMAP three = strip(3);
  EXPECT_EQ(ImageList_Add(list, three, nullptr), 0);
  // The result is the index of the first image added; 0 to 2 are taken, so it is 3.
  EXPECT_EQ(ImageList_Add(list, three, nullptr), 3);
  EXPECT_EQ(ImageList_GetImageCount(list), 6);
  // A strip 8 pixels wide holds no whole image of 16.
  HBITMAP narrow = strip(1, 8);
  EXPECT_EQ(ImageList_Add(list, narrow, nullptr), -1) << "narrower than one image";
  EXPECT_TRUE(ImageList_Remove(list, 1));
  EXPECT_EQ(ImageList_GetImageCount(list), 5);
  // Five images are left, numbered 0 to 4, so 5 is just past the end.
  EXPECT_FALSE(ImageList_Remove(list, 5));
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  // The index -1 stands for the whole contents; the list itself stays usable.
  EXPECT_TRUE(ImageList_Remove(list, -1));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list)) << "a destroyed list is no list";
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_EQ(ImageList_Add(list, three, nullptr), -1);
  // Adding copies the pictures, so the bitmaps are still the test's to delete.
  DeleteObject(three);
  DeleteObject(narrow);
}

TEST_F(ImageList, DrawsMaskedImagesTransparently) {
  // The two lists differ in ILC_MASK alone, so a difference between their drawings comes from the
  // mask.
  HIMAGELIST masked = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2);
  HIMAGELIST plain = ImageList_Create(16, 16, ILC_COLOR32, 2, 2);
  HBITMAP two = strip(2);
  ASSERT_EQ(ImageList_AddMasked(masked, two, kMagenta), 0);
  ASSERT_EQ(ImageList_AddMasked(plain, two, kMagenta), 0);
  using Pixels = std::pair<COLORREF, COLORREF>;
  EXPECT_EQ(drawn(masked, 1, ILD_TRANSPARENT), Pixels(kWhite, kRed));
  EXPECT_EQ(drawn(masked, 0, ILD_NORMAL), Pixels(kWhite, kRed)) << "no background colour: transparent";
  // Once a background colour is set, ILD_NORMAL paints it where the mask is transparent, while
  // ILD_TRANSPARENT still leaves the white target showing.
  ImageList_SetBkColor(masked, RGB(0, 0, 255));
  EXPECT_EQ(drawn(masked, 0, ILD_NORMAL), Pixels(RGB(0, 0, 255), kRed));
  EXPECT_EQ(drawn(masked, 0, ILD_TRANSPARENT), Pixels(kWhite, kRed));
  EXPECT_EQ(drawn(masked, 0, ILD_MASK), Pixels(kWhite, RGB(0, 0, 0))) << "the mask: white is transparent";
  EXPECT_EQ(drawn(plain, 0, ILD_TRANSPARENT), Pixels(kMagenta, kRed)) << "a list without a mask";
  IMAGEINFO info{};
  ASSERT_TRUE(ImageList_GetImageInfo(masked, 1, &info));
  // The images lie side by side, so image 1 begins at 1 * 16.
  EXPECT_EQ(info.rcImage.left, 16);
  EXPECT_NE(info.hbmMask, nullptr);
  ImageList_Destroy(masked);
  ImageList_Destroy(plain);
  DeleteObject(two);
}

TEST_F(ImageList, LoadsABitmapResourceCutIntoImages) {
  qv::resources::ModuleBuilder builder;
  builder.add_bitmap(265,
                     bmp_file(7 * 16, 15, [](int x, int) { return x % 16 < 4 ? kMagenta : kRed; }));
  HMODULE module = builder.load("images");
  ASSERT_NE(module, nullptr);
  // The call gives a width but no height. The count follows from the bitmap, 112 / 16 = 7, and the
  // height of 15 is the bitmap's own.
  HIMAGELIST list = ImageList_LoadBitmap(module, MAKEINTRESOURCE(265), 16, 1, kMagenta);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 7);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 15);
  ImageList_Destroy(list);
  EXPECT_EQ(ImageList_LoadBitmap(module, MAKEINTRESOURCE(266), 16, 1, kMagenta), nullptr);
  // The same resource that loaded above is refused when it is asked for as an icon.
  EXPECT_EQ(ImageList_LoadImage(module, MAKEINTRESOURCE(265), 16, 1, kMagenta, IMAGE_ICON, 0), nullptr);
  FreeLibrary(module);
}

TEST_F(ImageList, RefusesBitmapBytesThatDoNotAddUp) {
  const std::vector<std::uint8_t> good = dib_of(bmp_file(4, 3, [](int, int) { return kRed; }));
  // The undamaged bytes must be accepted first, or the refusals below would prove nothing about
  // the damaged field.
  ASSERT_NE(qv::user::controls::bitmap_from_dib(good), nullptr);
  struct Case {
    const char* what;
    std::size_t at;  // offset into the header; SIZE_MAX: cut the bytes instead
    std::uint32_t value;
    int width;       // 2 or 4 bytes
    const char* why;  // what the refusal says (the start of it)
  };
  // The offsets are those of BITMAPINFOHEADER: size at 0, width at 4, height at 8, planes at 12,
  // bits a pixel at 14 and compression at 16. Each row changes one field, so the reasons still
  // quote the untouched values of the 4 x 3 bitmap.
  const Case cases[] = {
      {"core header", 0, 12, 4, "its header gives its own size as 12 bytes"},
      {"header past the end", 0, 4000, 4, "its header gives its own size as 4000 bytes"},
      {"no width", 4, 0, 4, "its header gives it 0 x 3 pixels"},
      {"huge height", 8, 1u << 30, 4, "its header gives it 4 x 1073741824 pixels"},
      {"two planes", 12, 2, 2, "its header gives 2 plane(s) and compression 0"},
      {"3 bits a pixel", 14, 3, 2, "its header gives 3 bits a pixel"},
      {"compressed", 16, 1, 4, "its header gives 1 plane(s) and compression 1"},
      {"bits cut short", SIZE_MAX, 0, 0, "its header gives it 4 x 3 pixels, "},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    // Losing 5 bytes at the end leaves the header whole but the pixel rows incomplete.
    if (c.at == SIZE_MAX) bad.resize(bad.size() - 5);
    else if (c.width == 4) put32(bad, c.at, c.value);
    else put16(bad, c.at, static_cast<std::uint16_t>(c.value));
    std::string why;
    EXPECT_EQ(qv::user::controls::bitmap_from_dib(bad, &why), nullptr) << c.what;
    // rfind with position 0 can match at the very start alone, so this tests the beginning of the
    // reason and leaves its rest open.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.what << ": " << why;
  }
  std::vector<std::uint8_t> paletted = dib_of(bmp_file(4, 3, [](int, int) { return kRed; }));
  // With 8 bits a pixel a colour table can have 2^8 = 256 entries; the field at 32 now asks for
  // 300.
  put16(paletted, 14, 8);
  put32(paletted, 32, 300);
  EXPECT_EQ(qv::user::controls::bitmap_from_dib(paletted), nullptr) << "a colour table above 256";
  EXPECT_EQ(qv::user::controls::bitmap_from_dib({}), nullptr);
}

}  // namespace
}  // namespace qv::user::test
