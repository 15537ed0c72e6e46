// The imaging library: fax TIFF files written and read (tiffinfo confirms what is written), page
// counts and the per-thread page selector, resolutions, depths, BMP files, GDI conversions, and
// damaged files with their per-handle messages.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "content_hash.h"
#include "imaging/fax_document.h"
#include "fax_files.h"
#include "gdi/gdi.h"
#include "gdi_fixture.h"
#include "imaging/imaging.h"

namespace {

using qv::test::TiffPage;
using qv::test::write_tiff;

// The tests share one thread and a page selector that outlasts a call, so the fixture clears it
// after each test. Library calls take the path from win(), while the helpers that write or inspect
// files directly take native() of the same name.
class Imaging : public qv::test::GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    std::filesystem::create_directories(root_.drive_c());
  }
  void TearDown() override {
    // The selector test ends with page 10000 selected, which would otherwise carry over to the
    // next test run on this thread.
    ImgSetLoadOptions(nullptr);
    GdiTest::TearDown();
  }
  // A Windows path on C: and the native file behind it.
  std::string win(const std::string& name) const { return "C:\\" + name; }
  std::filesystem::path native(const std::string& name) const { return root_.drive_c() / name; }
};

// A one-bit image with black where black(x, y).
IMGIMAGE one_bit(int w, int h, const std::function<bool(int, int)>& black) {
  IMGIMAGE image;
  // EXPECT is used because the ASSERT macros need a function that returns nothing.
  EXPECT_EQ(ImgCreate(&image, w, h, 1), IMG_SUCCESS);
  // The pixels must start at zero, since the loop below only sets bits. The leftmost pixel is the
  // top bit of its byte: x = 10 lands in byte 1 with mask 0x20.
  EXPECT_EQ(ImgAllocate(&image, IMG_ALLOC_ZEROED), IMG_SUCCESS);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (black(x, y)) image.pPixels[y * image.nBytesPerLine + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  // The struct carries a pointer to its pixels, so whoever receives it must call ImgFree.
  return image;
}

// Looking the index up in the palette gives the same answer whichever index is the dark one, so
// pages of either polarity can be compared. The coordinates are not checked and must lie inside
// the image.
bool is_black(const IMGIMAGE& image, int x, int y) {
  const BYTE* row = image.pPixels + y * image.nBytesPerLine;
  if (image.nBitsPerPixel == 1) {
    int index = (row[x / 8] >> (7 - x % 8)) & 1;
    return image.Palette[index].rgbRed < 128;
  }
  if (image.nBitsPerPixel == 8) return image.Palette[row[x]].rgbRed < 128;
  // The middle of the three bytes is green in both RGB and BGR order, so the caller need not say
  // how the image was loaded.
  return row[3 * x + 1] < 128;
}

// One pixel in five is black, and each row is shifted by one from the row above: row 0 has x = 0,
// 5, 10 and row 1 has x = 4, 9, 14.
bool diagonal(int x, int y) { return (x + y) % 5 == 0; }

TEST_F(Imaging, SavedFaxPagesAreGroup3MinIsWhiteAtTheirResolution) {
  IMGIMAGE image = one_bit(1728, 100, diagonal);
  ImgSetResolution(&image, 204, 98);
  ASSERT_EQ(ImgSaveFile(win("page.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, 0), IMG_SUCCESS);
  std::string info = qv::test::tiffinfo(native("page.tif"));
  EXPECT_NE(info.find("Image Width: 1728 Image Length: 100"), std::string::npos) << info;
  EXPECT_NE(info.find("Resolution: 204, 98 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
  EXPECT_NE(info.find("Compression Scheme: CCITT Group 3"), std::string::npos) << info;
  EXPECT_NE(info.find("Photometric Interpretation: min-is-white"), std::string::npos) << info;
  // Options of zero mean one-dimensional coding without fill bits before the end-of-line codes.
  EXPECT_NE(info.find("Group 3 Options: (0 = 0x0)"), std::string::npos) << info;
  // The pixels come back as they were, and an image without a resolution is saved at 204 x 196.
  IMGIMAGE back;
  ImgCreate(&back, 0, 0, 0);
  // A depth of 0 asks for the depth the file has, here one bit.
  ASSERT_EQ(ImgLoadFile(win("page.tif").c_str(), &back, 0, IMG_ORDER_BGR), IMG_SUCCESS);
  EXPECT_EQ(back.nBitsPerPixel, 1);
  EXPECT_EQ(back.nYResolution, 98);
  // The steps of 7 and 13 share no factor with the pattern's period of 5, so the sample meets
  // black and white pixels alike.
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 1728; x += 13) ASSERT_EQ(is_black(back, x, y), diagonal(x, y)) << x << "," << y;
  ImgFree(&back);
  ImgSetResolution(&image, 0, 0);
  ASSERT_EQ(ImgSaveFile(win("default.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, 0), IMG_SUCCESS);
  EXPECT_NE(qv::test::tiffinfo(native("default.tif")).find("Resolution: 204, 196 pixels/inch"), std::string::npos);
  ImgFree(&image);
  // Freeing also resets the struct, so a later call can tell that there are no pixels left.
  EXPECT_FALSE(image.bAllocated);
  EXPECT_EQ(image.pPixels, nullptr);
}

TEST_F(Imaging, PagesAppendAndThePageSelectorIsKeptPerThread) {
  for (int page = 0; page < 3; ++page) {
    // The heights of 50, 60 and 70 identify the pages, and only the second one has 98 lines per
    // inch.
    IMGIMAGE image = one_bit(1728, 50 + 10 * page, diagonal);
    ImgSetResolution(&image, 204, page == 1 ? 98 : 196);
    // The first save passes no flag and so starts the file; the later ones add to it.
    ASSERT_EQ(ImgSaveFile(win("three.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, page ? IMG_SAVE_APPEND : 0),
              IMG_SUCCESS);
    ImgFree(&image);
  }
  IMGFILEINFO info{};
  ASSERT_EQ(ImgGetFileInfo(win("three.tif").c_str(), &info), IMG_SUCCESS);
  EXPECT_EQ(info.nTotalPages, 3);
  // With no selector set, the first page is described.
  EXPECT_EQ(info.nPage, 1);
  EXPECT_EQ(info.nFormat, IMG_FORMAT_FAX_G3);
  EXPECT_EQ(info.nHeight, 50);
  // The selector counts from 1: 2 means the page of height 60.
  IMGLOADOPTIONS options{2};
  ImgSetLoadOptions(&options);
  IMGFILEINFO other_thread{};
  // The thread sets no selector of its own. If its call failed, nPage would keep the 0 it starts
  // with and the check for 1 below would catch it. The join must come before that check, because
  // the thread writes into a local variable here.
  std::thread([&] { ImgGetFileInfo(win("three.tif").c_str(), &other_thread); }).join();
  ASSERT_EQ(ImgGetFileInfo(win("three.tif").c_str(), &info), IMG_SUCCESS);
  EXPECT_EQ(info.nPage, 2);
  EXPECT_EQ(info.nHeight, 60);
  EXPECT_EQ(info.nYResolution, 98);
  EXPECT_EQ(other_thread.nPage, 1);  // another thread keeps its own selector
  IMGIMAGE page;
  ImgCreate(&page, 0, 0, 0);
  // Loading follows the same selector as the file information.
  ASSERT_EQ(ImgLoadFile(win("three.tif").c_str(), &page, 1, 0), IMG_SUCCESS);
  EXPECT_EQ(page.nHeight, 60);
  ImgFree(&page);
  // A selector beyond the last page still describes the file, but loads nothing.
  options.nPage = 10000;
  ImgSetLoadOptions(&options);
  ASSERT_EQ(ImgGetFileInfo(win("three.tif").c_str(), &info), IMG_SUCCESS);
  EXPECT_EQ(info.nTotalPages, 3);
  // The reported page is held to the last one, so 10000 comes back as 3.
  EXPECT_EQ(info.nPage, 3);
  EXPECT_EQ(ImgLoadFile(win("three.tif").c_str(), &page, 1, 0), IMG_ERR_PAGE);
  EXPECT_FALSE(page.bAllocated);
  // The pages are counted again from tiffinfo's output, which prints one such heading for each
  // directory, so the result does not rest on the library's own count.
  std::string count = qv::test::tiffinfo(native("three.tif"));
  size_t directories = 0;
  for (size_t at = count.find("TIFF Directory"); at != std::string::npos; at = count.find("TIFF Directory", at + 1))
    ++directories;
  EXPECT_EQ(directories, 3u);
}

TEST_F(Imaging, SavedFilesKeepTheirBytes) {
  // Pinned from the writer as it stood before it was made faster: runs of every length, a width
  // that is not a whole number of bytes, three pages appended at two resolutions.
  auto pattern = [](int x, int y) { return ((x * x + 3 * y) / 17 + y / 9) % 3 == 0 || (y > 40 && x > 600); };
  for (int page = 0; page < 3; ++page) {
    // The widths are 1723, 1722 and 1721, which leave 3, 2 and 1 pixels in the last byte of a row,
    // and the heights are 64, 65 and 66.
    IMGIMAGE image = one_bit(1723 - page, 64 + page, pattern);
    ImgSetResolution(&image, 204, page == 1 ? 98 : 196);
    ASSERT_EQ(ImgSaveFile(win("pinned.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, page ? IMG_SAVE_APPEND : 0),
              IMG_SUCCESS);
    ImgFree(&image);
  }
  // The hash is taken over the file and not the picture, so a different but equally valid encoding
  // or tag layout fails here too.
  EXPECT_EQ(qv::test::file_hash(native("pinned.tif")), 0x854b126724d7c490ull);
}

TEST_F(Imaging, SavedRowsDecodeAsDrawnForRunsOfEveryLength) {
  // Row y holds runs of lengths that grow with y and x, so that every length up to past 2560
  // (where long runs take more than one make-up code) starts black and white, at every bit offset.
  auto runs = [](int x, int y) {
    // Lengths start at 1 or more, so the loop always moves on and leaves through the break. In row
    // 0 the first runs are 1 white, 14 black, 183 white and 2380 black pixels.
    int length = 1 + (y * 37) % 2700, colour = 0;
    // The order of the steps matters: the start moves on by the old length before the next length
    // is worked out.
    for (int at = 0; at <= x; ++colour, at += length, length = 1 + (length * 13 + y) % 2700)
      if (x < at + length) break;
    // Runs alternate from white, so an odd run number is black.
    return colour % 2 == 1;
  };
  // Dithered greys: stretches where every pixel differs from the one before, at every phase.
  auto dithered = [&](int x, int y) { return (x + y) % 700 < 500 + y ? ((x + y) & 1) == 1 : runs(x, y); };
  for (int width : {1, 7, 1723, 1728, 5000}) {
    SCOPED_TRACE(width);
    // The odd widths 1, 7 and 1723 take the long runs, the even widths 1728 and 5000 the dithered
    // rows.
    IMGIMAGE image = width % 2 ? one_bit(width, 120, runs) : one_bit(width, 120, dithered);
    ASSERT_EQ(ImgSaveFile(win("runs.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, 0), IMG_SUCCESS);
    // The file is decoded by libtiff and not by the library's own loader, so a mistake shared by
    // its writer and reader cannot cancel out.
    auto rows = qv::test::read_black(native("runs.tif"));
    // read_black returns no rows when anything fails, so the size must be right before the rows
    // are indexed.
    ASSERT_EQ(rows.size(), 120u);
    // Mismatches are counted and checked once per width, since the widest image has 600000 pixels
    // and could otherwise report as many failures.
    int wrong = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < width; ++x) wrong += rows[y][x] != (is_black(image, x, y) ? 1 : 0);
    EXPECT_EQ(wrong, 0);
    ImgFree(&image);
  }
}

TEST_F(Imaging, FaxDocumentsKeepTheirBytes) {
  // Pinned from the writer as it stood before it was made faster: three pages in one call, with
  // the document's name, one of them white-is-one.
  auto pattern = [](int x, int y) { return ((x * 7 + y * y) / 23) % 4 == 0 || (x > 1500 && y < 20); };
  std::vector<IMGIMAGE> images;
  for (int page = 0; page < 3; ++page) images.push_back(one_bit(1728, 40 + 7 * page, pattern));
  // Only the palette is swapped: the bits stay as drawn, so on this page a set bit now stands for
  // white.
  std::swap(images[1].Palette[0], images[1].Palette[1]);
  std::vector<const IMGIMAGE*> pages;
  // The pointers are taken after the vector is full, because a push_back that reallocates would
  // leave earlier ones dangling.
  for (const auto& image : images) pages.push_back(&image);
  std::string error;
  ASSERT_TRUE(qv::imaging::write_fax_document(native("document.tif"), pages, "Quarterly figures", &error)) << error;
  EXPECT_EQ(qv::test::file_hash(native("document.tif")), 0xc300ffc15f585feull);
  for (auto& image : images) ImgFree(&image);
}

TEST_F(Imaging, FilesOfOtherWritersAreReadWithTheirPhotometryAndUnits) {
  // Each page names only the fields that differ from the defaults of TiffPage. The centimetre case
  // must be converted: 80.3 * 2.54 is 203.96 and 77.2 * 2.54 is 196.09, which round to 204 and
  // 196. A file whose resolution has no unit reports 0 for both.
  struct Case {
    const char* name;
    TiffPage page;
    int x_dpi, y_dpi;
    int format;
  } cases[] = {
      {"g3.tif", {}, 204, 196, IMG_FORMAT_FAX_G3},
      {"fine-cm.tif", {.x_resolution = 80.3f, .y_resolution = 77.2f, .resolution_unit = 3}, 204, 196,
       IMG_FORMAT_FAX_G3},
      {"g4.tif", {.compression = 4}, 204, 196, IMG_FORMAT_FAX_G4},
      {"raw-black-is-one.tif", {.compression = 1, .photometric = 1}, 204, 196, IMG_FORMAT_TIFF},
      {"grey.tif", {.width = 64, .compression = 1, .photometric = 1, .bits_per_sample = 8}, 204, 196,
       IMG_FORMAT_TIFF},
      {"no-unit.tif", {.resolution_unit = 1}, 0, 0, IMG_FORMAT_FAX_G3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_tiff(native(c.name), {c.page}));
    IMGFILEINFO info{};
    ASSERT_EQ(ImgGetFileInfo(win(c.name).c_str(), &info), IMG_SUCCESS);
    EXPECT_EQ(info.nFormat, c.format);
    EXPECT_EQ(info.nXResolution, c.x_dpi);
    EXPECT_EQ(info.nYResolution, c.y_dpi);
    IMGIMAGE image;
    ImgCreate(&image, 0, 0, 0);
    // Loading at one bit puts the grey page on the same footing as the others, and the samples
    // stay in the first 64 columns because that page is no wider.
    ASSERT_EQ(ImgLoadFile(win(c.name).c_str(), &image, 1, IMG_ORDER_BGR), IMG_SUCCESS);
    // MINISBLACK files store black as 0: the picture is the same.
    for (int y = 0; y < 64; y += 3)
      for (int x = 0; x < 64; x += 5) ASSERT_EQ(is_black(image, x, y), c.page.black(x, y)) << x << "," << y;
    ImgFree(&image);
  }
}

TEST_F(Imaging, PagesJoinedByTiffcpAreCounted) {
  ASSERT_TRUE(write_tiff(native("a.tif"), {TiffPage{}, TiffPage{}}));
  ASSERT_TRUE(write_tiff(native("b.tif"), {TiffPage{}}));
  // The shell's status is 0 only if tiffcp succeeded, which is asserted so that a missing tool is
  // not taken for a wrong page count.
  ASSERT_EQ(qv::test::run_command("tiffcp -c g3 '" + native("a.tif").string() + "' '" + native("b.tif").string() +
                                  "' '" + native("joined.tif").string() + "'"),
            0);
  IMGFILEINFO info{};
  ASSERT_EQ(ImgGetFileInfo(win("JOINED.TIF").c_str(), &info), IMG_SUCCESS);  // names ignore case
  EXPECT_EQ(info.nTotalPages, 3);
}

TEST_F(Imaging, DepthsConvertOnLoadAndResizeDoublesRows) {
  ASSERT_TRUE(write_tiff(native("page.tif"), {TiffPage{.width = 40, .height = 20}}));
  for (int bits : {1, 8, 24}) {
    IMGIMAGE image;
    ImgCreate(&image, 0, 0, 0);
    ASSERT_EQ(ImgLoadFile(win("page.tif").c_str(), &image, bits, IMG_ORDER_RGB), IMG_SUCCESS) << bits;
    EXPECT_EQ(image.nBitsPerPixel, bits);
    // Rows are padded to a multiple of four bytes: 40 one-bit pixels need 5 bytes and so take 8.
    EXPECT_EQ(image.nBytesPerLine % 4, 0);
    EXPECT_TRUE(is_black(image, 0, 0));
    EXPECT_FALSE(is_black(image, 8, 0));
    // The width stays at 40 and the height goes from 20 to 40, so row y must show source row y /
    // 2: rows 6 and 7 both come from row 3.
    ASSERT_EQ(ImgResize(&image, 40, 40), IMG_SUCCESS);
    EXPECT_EQ(image.nHeight, 40);
    for (int y = 0; y < 40; ++y) EXPECT_EQ(is_black(image, 3, y), TiffPage{}.black(3, y / 2)) << y;
    ImgFree(&image);
  }
  IMGIMAGE image;
  ImgCreate(&image, 0, 0, 0);
  ASSERT_EQ(ImgLoadFile(win("page.tif").c_str(), &image, 4, 0), IMG_SUCCESS);  // the nearest kept depth
  EXPECT_EQ(image.nBitsPerPixel, 8);
  ImgFree(&image);
  // A depth above 24 has no nearest kept depth and is refused, unlike the 4 above, which becomes
  // 8.
  EXPECT_EQ(ImgLoadFile(win("page.tif").c_str(), &image, 33, 0), IMG_ERR_BITS);
}

TEST_F(Imaging, BmpFilesAreReadAtEveryDepth) {
  // Colours are written 0xRRGGBB: red where x + y is odd and blue where it is even.
  auto color = [](int x, int y) -> uint32_t { return (x + y) % 2 ? 0xFF0000 : 0x0000FF; };
  struct Case {
    int bits;
    std::vector<uint32_t> palette;
    bool top_down;
    // This is the depth expected when the file's own is asked for: 4 bits widen to 8, and 32 bits
    // drop to 24.
    int file_bits_loaded;
  } cases[] = {
      {1, {0x0000FF, 0xFF0000}, false, 1},
      {4, {0x0000FF, 0xFF0000}, true, 8},
      {8, {0x0000FF, 0xFF0000}, false, 8},
      {24, {}, false, 24},
      {32, {}, true, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    // Files with a palette store indices and the others store colours. Index 1 is red and index 0
    // blue, so each depth draws the same chequerboard.
    auto pixel = [&](int x, int y) -> uint32_t { return c.palette.empty() ? color(x, y) : (x + y) % 2; };
    // A width of 9 makes every depth below 32 pad its rows: at 24 bits, 27 bytes become 28.
    qv::test::write_file(native("logo.bmp"), qv::test::make_bmp(9, 5, c.bits, c.palette, pixel, c.top_down, 3937));
    IMGFILEINFO info{};
    ASSERT_EQ(ImgGetFileInfo(win("logo.bmp").c_str(), &info), IMG_SUCCESS);
    EXPECT_EQ(info.nFormat, IMG_FORMAT_BMP);
    EXPECT_EQ(info.nBitsPerPixel, c.bits);
    EXPECT_EQ(info.nWidth, 9);
    // 3937 * 0.0254 is 99.9998, so the value must be rounded; cutting it off would give 99.
    EXPECT_EQ(info.nXResolution, 100);  // 3937 pixels per metre
    EXPECT_EQ(info.nTotalPages, 1);
    IMGIMAGE image;
    ImgCreate(&image, 0, 0, 0);
    ASSERT_EQ(ImgLoadFile(win("logo.bmp").c_str(), &image, 0, IMG_ORDER_BGR), IMG_SUCCESS);
    EXPECT_EQ(image.nBitsPerPixel, c.file_bits_loaded);
    ImgFree(&image);
    ASSERT_EQ(ImgLoadFile(win("logo.bmp").c_str(), &image, 24, IMG_ORDER_RGB), IMG_SUCCESS);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) {
        const BYTE* p = image.pPixels + y * image.nBytesPerLine + 3 * x;
        bool red = (x + y) % 2;
        EXPECT_EQ(p[0], red ? 255 : 0) << x << "," << y;  // RGB order: red first
        EXPECT_EQ(p[2], red ? 0 : 255) << x << "," << y;
      }
    ImgFree(&image);
  }
}

TEST_F(Imaging, DamagedFilesFailWithTheirOwnMessages) {
  // This is 54 bytes of headers and 4 rows of 12 bytes, 102 in all, so the copy cut at 60 keeps
  // its headers but only 6 bytes of pixels.
  std::string good_bmp = qv::test::make_bmp(4, 4, 24, {}, [](int, int) { return 0u; });
  ASSERT_TRUE(write_tiff(native("good.tif"), {TiffPage{}}));
  std::string good_tiff = qv::test::read_file(native("good.tif"));
  struct Case {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"empty.tif", "", IMG_ERR_FORMAT},
      {"text.tif", "just some text", IMG_ERR_FORMAT},
      {"header-only.tif", std::string("II*\0", 4), IMG_ERR_FORMAT},
      {"bad-ifd.tif", std::string("II*\0\xFF\xFF\xFF\x7F", 8), IMG_ERR_FORMAT},
      {"cut.tif", good_tiff.substr(0, good_tiff.size() / 2), IMG_ERR_FORMAT},
      {"cut.bmp", good_bmp.substr(0, 60), IMG_ERR_FORMAT},
      {"huge.bmp", [&] {
         std::string s = good_bmp;
         // The width sits at offset 18 of the file. The rest still describes, and holds, a 4 by 4
         // image.
         s[18] = s[19] = s[20] = s[21] = '\x7F';  // width 2^31 - 1
         return s;
       }(), IMG_ERR_FORMAT},
      // 65535 bits per sample and 65281 samples per pixel: a depth beyond any int.
      {"deep.tif", [] {
         // Each entry is a tag, a type (3 for 16 bits, 4 for 32) and a value. The strip offset of
         // 122 is the 8-byte header, the 2-byte count, 9 entries of 12 bytes and the 4-byte link;
         // adding or removing an entry moves it by 12.
         const std::vector<std::array<uint32_t, 3>> entries = {{256, 3, 8},     {257, 3, 1},   {258, 3, 65535},
                                                               {259, 3, 1},     {262, 3, 1},   {273, 4, 122},
                                                               {277, 3, 65281}, {278, 3, 1},   {279, 4, 1}};
         // The length is given because the header contains zero bytes, at which a plain string
         // literal would end.
         std::string s("II*\0\x08\0\0\0", 8);
         auto le = [&s](uint32_t v, int bytes) {
           for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
         };
         le(static_cast<uint32_t>(entries.size()), 2);
         for (const auto& [tag, type, value] : entries) {
           le(tag, 2);
           le(type, 2);
           le(1, 4);
           // A 16-bit value may be written as four bytes here, since in little-endian order it
           // belongs in the first two.
           le(value, 4);
         }
         // A zero link ends the chain of directories; the single byte after it is the strip.
         le(0, 4);
         return s + '\0';
       }(), IMG_ERR_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::test::write_file(native(c.name), c.bytes);
    IMGFILEINFO info{};
    IMGIMAGE image;
    ImgCreate(&image, 0, 0, 0);
    int code = ImgGetFileInfo(win(c.name).c_str(), &info);
    // Some damage may show only once the pixels are decoded, so a file that passes the first call
    // goes on to the second, and the code of whichever fails is compared.
    if (code == IMG_SUCCESS) code = ImgLoadFile(win(c.name).c_str(), &image, 1, 0);
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(image.bAllocated);
    char message[256];
    EXPECT_GT(ImgGetLastMessage(message, sizeof message), 0);
  }
  // The null result pointer is reported ahead of the missing file; with a valid pointer the same
  // name gives the open error.
  EXPECT_EQ(ImgGetFileInfo(win("missing.tif").c_str(), nullptr), IMG_ERR_PARAMETER);
  IMGFILEINFO info{};
  EXPECT_EQ(ImgGetFileInfo(win("missing.tif").c_str(), &info), IMG_ERR_OPEN);
}

TEST_F(Imaging, MessagesBelongToTheThreadWhoseFileFailed) {
  // The directory announces one entry, but the file ends right after the count.
  qv::test::write_file(native("a.tif"), std::string("II*\0\x08\0\0\0\x01\0", 10));
  qv::test::write_file(native("b.bmp"), std::string("BM") + std::string(20, '\0'));
  std::string a_message, b_message;
  // Each thread fails on its own file 50 times and reads the message back after each failure. The
  // first text is kept, and once a later one differs the marker replaces it and stays, as no real
  // message equals the marker.
  auto attempt = [&](const char* name, std::string* out) {
    for (int i = 0; i < 50; ++i) {
      IMGFILEINFO info{};
      ImgGetFileInfo(win(name).c_str(), &info);
      char message[256];
      ImgGetLastMessage(message, sizeof message);
      if (i == 0) *out = message;
      if (*out != message) *out = "changed under the thread";
    }
  };
  std::thread a(attempt, "a.tif", &a_message), b(attempt, "b.bmp", &b_message);
  // Both threads write into strings owned by this function, so they must finish before the strings
  // are read.
  a.join();
  b.join();
  EXPECT_NE(a_message, b_message);
  EXPECT_EQ(a_message.find("BMP"), std::string::npos) << a_message;
  // This also rules out the marker for the second thread, since the marker does not contain BMP.
  EXPECT_NE(b_message.find("BMP"), std::string::npos) << b_message;
  EXPECT_NE(a_message, "changed under the thread");
}

TEST_F(Imaging, ImagesGoToAndFromBitmapsAndPaintStretched) {
  qv::test::Canvas canvas(40, 40);
  IMGIMAGE image = one_bit(20, 20, [](int x, int) { return x < 10; });
  HBITMAP bitmap = ImgToBitmap(canvas.dc(), &image);
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  IMGIMAGE back;
  ImgCreate(&back, 0, 0, 0);
  ASSERT_EQ(ImgFromBitmap(canvas.dc(), &back, bitmap, nullptr), IMG_SUCCESS);
  EXPECT_EQ(back.nBitsPerPixel, 1);
  EXPECT_TRUE(is_black(back, 0, 0));
  EXPECT_FALSE(is_black(back, 15, 0));
  DeleteObject(bitmap);
  ImgFree(&back);

  RECT dst{0, 0, 40, 40};
  // Without a source rectangle the whole image is painted. Stretched from 20 to 40 pixels, column
  // 9 covers 18 and 19 and column 10 starts at 20, so the edge between black and white falls
  // between 19 and 20.
  ASSERT_EQ(ImgPaint(canvas.dc(), &image, nullptr, &dst, SRCCOPY), IMG_SUCCESS);
  EXPECT_EQ(canvas.at(19, 5), RGB(0, 0, 0));
  EXPECT_EQ(canvas.at(20, 5), RGB(255, 255, 255));
  HPALETTE palette = ImgCreatePalette(&image);
  ASSERT_NE(palette, nullptr);
  PALETTEENTRY entries[2];
  EXPECT_EQ(GetPaletteEntries(palette, 0, 2, entries), 2u);
  EXPECT_EQ(entries[0].peRed, 255);  // index 0 is the paper
  DeleteObject(palette);
  ImgFree(&image);
  IMGIMAGE colour;
  // The image is created but never allocated, so it has a size and a depth but no pixels to paint.
  // At 24 bits it has no palette to build from either.
  ImgCreate(&colour, 4, 4, 24);
  EXPECT_EQ(ImgCreatePalette(&colour), nullptr);
  EXPECT_EQ(ImgPaint(canvas.dc(), &colour, nullptr, &dst, SRCCOPY), IMG_ERR_NO_PIXELS);
}

TEST_F(Imaging, SavingTakesOnlyFaxPagesAndReplacesFilesWhole) {
  IMGIMAGE image = one_bit(100, 10, diagonal);
  EXPECT_EQ(ImgSaveFile(win("x.tif").c_str(), &image, IMG_FORMAT_BMP, 1, 0), IMG_ERR_FORMAT);
  EXPECT_EQ(ImgSaveFile(win("x.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 8, 0), IMG_ERR_BITS);
  EXPECT_EQ(ImgSaveFile(win("no\\such\\dir\\x.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, 0), IMG_ERR_OPEN);
  // Appending to a file that does not exist yet creates it.
  ASSERT_EQ(ImgSaveFile(win("x.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, IMG_SAVE_APPEND), IMG_SUCCESS);
  ASSERT_EQ(ImgSaveFile(win("x.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, IMG_SAVE_APPEND), IMG_SUCCESS);
  // Without the append flag the two pages saved before are replaced, which leaves one.
  ASSERT_EQ(ImgSaveFile(win("x.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, 0), IMG_SUCCESS);
  IMGFILEINFO info{};
  ImgGetFileInfo(win("x.tif").c_str(), &info);
  EXPECT_EQ(info.nTotalPages, 1);
  // No temporary file is left beside it.
  size_t files = 0;
  // Each regular file adds one, so the refused saves above must have left nothing behind either.
  for (const auto& entry : std::filesystem::directory_iterator(root_.drive_c())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  ImgFree(&image);
  EXPECT_EQ(ImgSaveFile(win("x.tif").c_str(), &image, IMG_FORMAT_FAX_G3, 1, 0), IMG_ERR_NO_PIXELS);
}

}  // namespace
