// The renderer end to end: cover-page files rendered into fax images that are read back with
// libtiff and tiffinfo, thumbnails drawn into a device context, and renders that must fail.
#include "cover_render.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "cover_writer.h"
#include "faxutil/cover_page.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/fonts.h"
#include "mfc/dc.h"
#include "colour_page.h"
#include "content_hash.h"
#include "temp_root.h"

namespace {

using qv::test::CoverWriter;
namespace fs = std::filesystem;

// A one-bit fax image read back with libtiff: black pixels, size and tags.
struct FaxImage {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, compression = 0, photometric = 0;
  float xres = 0, yres = 0;
  std::vector<uint8_t> black;  // one per pixel

  // Pixels lie row by row. The coordinates aren't checked, so callers must stay inside the image.
  bool at(int x, int y) const { return black[static_cast<size_t>(y) * width + x] != 0; }
  int count(int x0, int y0, int x1, int y1) const {  // black pixels in [x0, x1) x [y0, y1)
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += at(x, y);
    return n;
  }
  // Counts the black pixels in the column; this equals a line's thickness only when nothing else
  // black lies in the range.
  int run_in_column(int x, int y0, int y1) const { return count(x, y0, x + 1, y1); }
  // First and last black column in the row band, -1 when none.
  std::pair<int, int> columns(int y0, int y1) const {
    int first = -1, last = -1;
    for (int x = 0; x < static_cast<int>(width); ++x) {
      if (count(x, y0, x + 1, y1)) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return {first, last};
  }
};

// Gives an empty image, with width and height 0, when the file can't be opened or a row can't be
// decoded, so the size checks of a test fail.
FaxImage read_fax(const fs::path& p) {
  FaxImage img;
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(p.c_str(), "r"), TIFFClose);
  if (!tif) return img;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &img.width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &img.height);
  TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &img.bits);
  TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &img.compression);
  TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &img.photometric);
  TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &img.xres);
  TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &img.yres);
  img.black.assign(static_cast<size_t>(img.width) * img.height, 0);
  std::vector<uint8_t> row(TIFFScanlineSize(tif.get()));
  for (uint32_t y = 0; y < img.height; ++y) {
    if (TIFFReadScanline(tif.get(), row.data(), y, 0) < 0) return FaxImage{};
    for (uint32_t x = 0; x < img.width; ++x) {
      // The leftmost pixel is the highest bit of its byte: x 10 is in byte 1, shifted right by 5.
      bool bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
      // In a min-is-white image a set bit is black; otherwise the bit is inverted, so black means
      // the same in both.
      img.black[static_cast<size_t>(y) * img.width + x] = (img.photometric == PHOTOMETRIC_MINISWHITE) ? bit : !bit;
    }
  }
  return img;
}

// Returns what the command prints. If the pipe can't be opened, the loop doesn't run and the
// result is empty.
std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::array<char, 512> buf;
  while (pipe && fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
  return out;
}

// A 24-bit BMP of w x h pixels of one colour.
std::string bmp(int w, int h, uint32_t rgb) {
  // BMP rows are padded to a multiple of four bytes: 10 pixels take 30 bytes and a row of 32.
  int row = (w * 3 + 3) & ~3;
  std::string b;
  // Appends the low n bytes of v, lowest first, as BMP headers need.
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  b += "BM";
  // The pixels start at 54, after the 14-byte file header and the 40-byte info header. A 10 x 10
  // image gives a file of 54 + 320 = 374 bytes.
  le(54 + row * h, 4), le(0, 4), le(54, 4);
  le(40, 4), le(w, 4), le(h, 4), le(1, 2), le(24, 2), le(0, 4), le(row * h, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
  for (int y = 0; y < h; ++y) {
    // Lowest byte first puts blue in front, the order of a 24-bit BMP: 0x3080C0 is written as C0,
    // 80, 30.
    for (int x = 0; x < w; ++x) le(rgb & 0xFFFFFF, 3);
    b.append(row - w * 3, '\0');
  }
  return b;
}

// Field kind 50, the default, selects no field, so the text s itself is drawn. Other kinds may
// replace it with a field of the host.
qv::test::TextSpec text_at(qv::test::Pt start, qv::test::Pt end, const std::string& s, uint32_t field = 50) {
  qv::test::TextSpec t;
  t.shape.start = start, t.shape.end = end;
  t.shape.shape = 32807;  // no outline
  t.face = "DejaVu Sans";
  t.text = s;
  t.field_kind = field;
  t.height = 0;
  return t;
}

class CoverRender : public testing::Test {
 protected:
  // Tests here measure or hash drawn text, so the fonts must be fixed first. A failure in SetUp
  // keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(qv::gdi::pin_fonts()); }

  // Renders w into C:\OUT\PAGE.TIF and reads it back.
  FaxImage render(const CoverWriter& w, CoverPageFields* fields = nullptr) {
    // Each call writes the same two files. A second render in a test replaces the first image on
    // disk, but the FaxImage returned earlier is a copy in memory and stays valid.
    w.save(root.drive_c() / "covers" / "page.qvp");
    fs::create_directories(root.drive_c() / "out");
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_EQ(CreateFaxCoverPage("C:\\COVERS\\PAGE.QVP", "C:\\OUT\\PAGE.TIF", fields), 1);
    return read_fax(image_path());
  }
  fs::path image_path() const { return root.drive_c() / "out" / "PAGE.TIF"; }

  qv::test::TempRoot root;
};

TEST_F(CoverRender, WritesAGroup3FaxImageAt204By196) {
  CoverWriter w(864, 1100);
  w.line(1, 1.0, 0, {10, 10}, {500, 10}, {}, 0);
  FaxImage img = render(w);
  EXPECT_EQ(img.width, 864u);
  EXPECT_EQ(img.height, 1100u);
  EXPECT_EQ(img.bits, 1);
  EXPECT_EQ(img.compression, COMPRESSION_CCITTFAX3);
  EXPECT_FLOAT_EQ(img.xres, 204.0f);
  EXPECT_FLOAT_EQ(img.yres, 196.0f);

  // The same tags are read by a separate program. Its error output is merged in, so it appears in
  // the failure message.
  std::string info = run("tiffinfo '" + image_path().string() + "' 2>&1");
  EXPECT_NE(info.find("Resolution: 204, 196 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
  EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
}

TEST_F(CoverRender, DrawsShapesAtTheirPixelSizes) {
  CoverWriter w(600, 600);
  qv::test::ShapeSpec rounded;
  // Pen width 0 keeps the outline thin, so a single pixel at (300, 300) can tell a cut corner from
  // a square one.
  rounded.pen_width = 0, rounded.shape = 32809, rounded.start = {300, 300}, rounded.end = {500, 500};
  qv::test::ShapeSpec grey;
  grey.fill = 2, grey.shape = 32807, grey.start = {20, 300}, grey.end = {99, 379};
  w.line(1, 1.0, 0, {10, 50}, {200, 50}, {}, 0)
      .line(1, 3.0, 0, {10, 100}, {200, 100}, {}, 0)
      .shape("CRectInfo", rounded)
      .shape("CRectInfo", grey);
  FaxImage img = render(w);
  // The 40-row window around y 50 holds only this line: pen width 1.0 gives 2 pixels, and 3.0
  // below gives 6.
  EXPECT_EQ(img.run_in_column(100, 30, 70), 2);
  EXPECT_EQ(img.run_in_column(100, 80, 120), 6);
  EXPECT_FALSE(img.at(300, 300));  // the rounded corner is cut
  EXPECT_TRUE(img.at(400, 300));
  // 28 pixels from the corner the curve has ended and the straight top edge is drawn.
  EXPECT_TRUE(img.at(300 + 28, 300));
  // The null pen leaves out the right and bottom edges: 79 x 79 pixels, half of them black.
  EXPECT_NEAR(img.count(20, 300, 100, 380), 79 * 79 / 2, 40);
  EXPECT_EQ(img.count(99, 300, 100, 380), 0);
}

TEST_F(CoverRender, LaysTextOutInCellsOfItsPointSize) {
  CoverWriter w(800, 600);
  w.text(text_at({100, 100}, {700, 400}, "H\r\nH"));
  FaxImage img = render(w);
  // First row of the band with any black between x 100 and 700, or -1 when it is blank.
  auto top_of_band = [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      if (img.count(100, y, 700, y + 1)) return y;
    return -1;
  };
  // Each band is one 23-pixel cell. Both lines hold the same letter, which sits equally deep in
  // its cell, so the distance between the two tops is the cell height.
  int first = top_of_band(100, 123);
  int second = top_of_band(123, 146);
  ASSERT_GE(first, 0);
  EXPECT_EQ(second - first, 23);  // 12 points x 1.9, rounded
}

TEST_F(CoverRender, WrapsWordsAndStopsAtTheFrameBottom) {
  // Cells of 23 pixels from y 100 in a frame whose inner bottom is 100 + 60 - 1: the third line
  // starts at 146, is cut at 159, and nothing follows it.
  CoverWriter w(800, 400);
  // Eight words are too many for a frame 200 pixels wide, so they need more lines than fit. Of the
  // third cell, rows 146 to 158 are visible, 13 of 23.
  w.text(text_at({100, 100}, {299, 159}, "HHHH HHHH HHHH HHHH HHHH HHHH HHHH HHHH"));
  FaxImage img = render(w);
  EXPECT_GT(img.count(100, 100, 300, 123), 0);
  EXPECT_GT(img.count(100, 123, 300, 146), 0);
  EXPECT_GT(img.count(100, 146, 300, 159), 0);
  EXPECT_EQ(img.count(100, 159, 800, 400), 0);
  EXPECT_EQ(img.count(300, 0, 800, 400), 0);  // nothing beyond the frame's right edge
}

TEST_F(CoverRender, AlignsTextInItsFrame) {
  const struct {
    uint32_t align;
    const char* where;
  } cases[] = {{0, "left"}, {2, "right"}, {3, "centre"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    CoverWriter w(800, 200);
    qv::test::TextSpec t = text_at({100, 50}, {699, 149}, "WWW");
    t.align = c.align;
    w.text(t);
    FaxImage img = render(w);
    auto [first, last] = img.columns(50, 150);
    ASSERT_GE(first, 0);
    // Distance from where the text should be: the left edge 100, the right edge 700 or the middle
    // 400. The limit of 10 pixels leaves room for the blank space at the sides of the letters.
    int off = c.align == 0 ? first - 100 : c.align == 2 ? 700 - last : std::abs((first + last) / 2 - 400);
    EXPECT_LT(off, 10) << first << ".." << last;
  }
}

TEST_F(CoverRender, FieldTextsComeFromTheHost) {
  CoverPageFields fields;
  fields.Field[0] = "Recipient";
  // Field 3 belongs to kind 32821. Its empty text must win over the object's own text, so nothing
  // is drawn.
  fields.Field[3] = "";
  const struct {
    const char* name;
    uint32_t kind;
    const char* own;
    bool with_fields;
    // With a field kind and no fields at all, the own text isn't used as a fallback; a kind that
    // selects no field does draw it.
    bool drawn;
  } cases[] = {
      {"field 0 by kind 32820", 32820, "Own text", true, true},
      {"empty field", 32821, "Own text", true, false},
      {"kind 32838 selects nothing", 32838, "Own text", true, false},
      {"no fields", 32820, "Own text", false, false},
      {"own text without fields", 50, "Own text", false, true},
      {"empty own text", 50, "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoverWriter w(800, 200);
    qv::test::TextSpec t = text_at({100, 50}, {699, 149}, c.own, c.kind);
    // The frame proves that the page was rendered, so an empty inside means missing text and not a
    // failed render.
    t.shape.shape = 32808;  // a frame, drawn in every case
    t.shape.pen_width = 0;
    w.text(t);
    FaxImage img = render(w, c.with_fields ? &fields : nullptr);
    EXPECT_TRUE(img.at(100, 100));  // the frame
    // Looks 5 pixels inside the frame, so that its outline isn't counted as text.
    EXPECT_EQ(img.count(105, 55, 695, 145) > 0, c.drawn);
  }
}

// Every field kind selects its own field; every other kind, 32838 among them, selects nothing.
TEST(CoverFields, EachOfTheTwentySixKindsSelectsItsField) {
  // The order is irregular, so no arithmetic on the kind gives the field. Each field from 0 to 25
  // appears once, and 32838 is left out.
  const struct {
    int kind;
    int field;
  } kinds[] = {
      {32814, 22}, {32815, 21}, {32816, 19}, {32817, 20}, {32818, 24}, {32819, 23}, {32820, 0},
      {32821, 3},  {32822, 2},  {32823, 5},  {32824, 6},  {32825, 7},  {32826, 8},  {32827, 9},
      {32828, 4},  {32829, 1},  {32830, 12}, {32831, 13}, {32832, 14}, {32833, 15}, {32834, 16},
      {32835, 17}, {32836, 18}, {32837, 25}, {32839, 10}, {32840, 11},
  };
  ASSERT_EQ(std::size(kinds), 26u);
  CoverPageFields fields;
  for (int i = 0; i < 26; ++i) fields.Field[i] = ("Field " + std::to_string(i)).c_str();
  // Runs past both ends of the table, 32814 and 32840, so neighbouring kinds are checked to select
  // nothing.
  for (int kind = 32800; kind <= 32850; ++kind) {
    SCOPED_TRACE(kind);
    int field = -1;
    for (const auto& k : kinds)
      if (k.kind == kind) field = k.field;
    CTextInfo text;
    text.m_nFieldKind = kind;
    text.m_strText = "own";
    // The result tells whether a field was selected. If so, it has replaced m_strText; if not, the
    // text "own" must be untouched.
    EXPECT_EQ(qv::faxutil::SelectFieldText(text, &fields), field >= 0);
    EXPECT_EQ(std::string(text.m_strText), field >= 0 ? "Field " + std::to_string(field) : "own");
  }
}

TEST_F(CoverRender, AFieldDrawsExactlyAsTheSameOwnText) {
  CoverPageFields fields;
  fields.Field[13] = "Dorset Street";  // kind 32831
  CoverWriter by_field(800, 200), by_text(800, 200);
  by_field.text(text_at({100, 50}, {699, 149}, "Something else", 32831));
  by_text.text(text_at({100, 50}, {699, 149}, "Dorset Street"));
  FaxImage a = render(by_field, &fields);
  FaxImage b = render(by_text);
  // Without this, two blank pages would pass as equal.
  EXPECT_GT(a.count(0, 0, 800, 200), 0);
  EXPECT_EQ(a.black, b.black);
}

TEST_F(CoverRender, PlacesBitmapFilesByModeInsideATwoPixelFrame) {
  qv::test::write_file(root.drive_c() / "covers" / "logo.bmp", bmp(10, 10, 0x000000));
  // The bitmap starts at 102, two pixels inside the frame. Mode 1000 keeps its 10 pixels, 102 to
  // 111. Mode 1001 stretches it to the inner width, 99 - 4 = 95, up to 196. Mode 1002 keeps it
  // square at the inner height, 49 - 4 = 45, up to 146.
  const struct {
    uint32_t mode;
    int last_black_x;
  } cases[] = {{1000, 111}, {1001, 196}, {1002, 146}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    qv::test::ShapeSpec frame;
    frame.shape = 32807, frame.start = {100, 100}, frame.end = {199, 149};
    CoverWriter w(300, 300);
    w.bitmap(frame, c.mode, 1, "LOGO.BMP");
    FaxImage img = render(w);
    // Column 101 belongs to the two-pixel border and stays white in all three modes.
    EXPECT_FALSE(img.at(101, 110));
    EXPECT_TRUE(img.at(102, 102));
    EXPECT_EQ(img.columns(110, 111).second, c.last_black_x);
  }
}

TEST_F(CoverRender, ReadsFaxImagesAsBitmapFiles) {
  CoverWriter black(10, 10);
  qv::test::ShapeSpec all;
  // The end is (10, 10), not (9, 9), because a shape without outline leaves out its right and
  // bottom edges.
  all.fill = 4, all.shape = 32807, all.start = {0, 0}, all.end = {10, 10};
  black.shape("CRectInfo", all);
  ASSERT_EQ(render(black).count(0, 0, 10, 10), 100);
  // The copy puts the image beside the cover page, where it is looked up by name, and keeps it
  // from being overwritten by the next render.
  fs::copy_file(image_path(), root.drive_c() / "covers" / "logo.tif");

  qv::test::ShapeSpec frame;
  frame.shape = 32807, frame.start = {100, 100}, frame.end = {199, 149};
  CoverWriter w(300, 300);
  w.bitmap(frame, 1000, 1, "LOGO.TIF");
  FaxImage img = render(w);
  EXPECT_EQ(img.count(102, 102, 112, 112), 100);
  // Together with the count above, this shows that the 100 black pixels in the square are the only
  // ones on the page.
  EXPECT_EQ(img.count(0, 0, 300, 300), 100);
}

// The corners span the whole 32-bit range, so their difference doesn't fit in an int. Sizes and
// margins add huge, negative, infinite and NaN values. The test asks only that the render succeeds
// and gives an image of the page's width.
TEST_F(CoverRender, ExtremeGeometryRendersWithoutFault) {
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  qv::test::ShapeSpec huge;
  huge.pen_width = 1e300, huge.shape = 32809, huge.start = {lo, lo}, huge.end = {hi, hi};
  qv::test::TextSpec text = text_at({lo, lo}, {hi, hi}, "Far and wide");
  // This value turns negative when it is read as a signed 32-bit number.
  text.point_size = 0x80000000u;
  text.margin = -1e308;
  qv::test::TextSpec nan_margin = text_at({0, 0}, {100, 100}, "x");
  nan_margin.margin = std::numeric_limits<double>::quiet_NaN();
  CoverWriter w(300, 300);
  w.line(1, -1e300, 99, {lo, hi}, {hi, lo}, {}, 0)
      .poly(1, std::numeric_limits<double>::infinity(), 0, {{lo, lo}, {hi, hi}, {0, 0}}, 0, 0)
      .shape("CRectInfo", huge)
      .shape("CEllipseInfo", huge)
      .text(text)
      .text(nan_margin)
      .bitmap(huge, 1000, 0, "LOGO.BMP");
  qv::test::write_file(root.drive_c() / "covers" / "logo.bmp", bmp(4, 4, 0));
  FaxImage img = render(w);
  EXPECT_EQ(img.width, 300u);
}

TEST_F(CoverRender, FailedRendersGiveZeroAndLeaveNoImage) {
  fs::create_directories(root.drive_c() / "out");
  qv::test::write_file(root.drive_c() / "covers" / "junk.qvp", std::string(100, 'x'));
  // A page without objects is valid, so the third case can fail only because of its image path.
  CoverWriter().save(root.drive_c() / "covers" / "empty.qvp");
  const struct {
    const char* name;
    const char* cover;
    const char* image;
  } cases[] = {
      {"missing cover", "C:\\COVERS\\MISSING.QVP", "C:\\OUT\\OLD.TIF"},
      {"not a cover page", "C:\\COVERS\\JUNK.QVP", "C:\\OUT\\OLD.TIF"},
      {"image that cannot be written", "C:\\COVERS\\EMPTY.QVP", "C:\\OUT\\OLD.TIF\\X.TIF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, since a failed render may have removed it.
    qv::test::write_file(root.drive_c() / "out" / "old.tif", "stale");
    EXPECT_EQ(CreateFaxCoverPage(c.cover, c.image, nullptr), 0);
    // A failed render removes an old file at the image path it was given. The third case uses
    // OLD.TIF as if it were a directory, so the file isn't the named image and must survive.
    bool stale_named = std::strcmp(c.image, "C:\\OUT\\OLD.TIF") == 0;
    EXPECT_EQ(fs::exists(root.drive_c() / "out" / "old.tif"), !stale_named);
  }
}

// A black screen to draw thumbnails on: what they leave alone stays black.
struct Screen : qv::test::ColourPage {
  Screen() : ColourPage(120, 120, BLACKNESS) {}
};

TEST_F(CoverRender, ThumbnailKeepsThePageProportions) {
  CoverWriter w(1728, 2200);
  // Half of 2200 is 1100, which lands on row 50 of a thumbnail 100 high.
  w.line(1, 0.0, 0, {0, 1100}, {1728, 1100}, {}, 0);
  w.save(root.drive_c() / "covers" / "page.qvp");
  Screen screen;
  CDC dc;
  dc.Attach(screen.dc());
  // The height limits the size: 100 x 1728 / 2200 is 78.5, so the page is about 79 wide in the 100
  // x 100 box.
  EXPECT_EQ(DrawFaxCoverPageThumbnail(&dc, "C:\\COVERS\\PAGE.QVP", 100, 100, nullptr), 1);
  // Detach gives the handle back before dc goes out of scope; the CDC destructor would otherwise
  // delete a device context that screen still uses.
  dc.Detach();
  EXPECT_EQ(screen.at(78, 10), 0xFFFFFFu);  // inside (0, 0)-(79, 100)
  EXPECT_EQ(screen.at(78, 100), 0xFFFFFFu);
  EXPECT_EQ(screen.at(81, 10), 0u);         // outside: untouched
  EXPECT_EQ(screen.at(10, 102), 0u);
  EXPECT_EQ(screen.at(40, 50), 0u);          // the line at half height, zoomed
}

TEST_F(CoverRender, ThumbnailOfAnUnreadablePageIsGrey) {
  qv::test::write_file(root.drive_c() / "covers" / "junk.qvp", std::string(100, 'x'));
  Screen screen;
  EXPECT_EQ(qv::faxutil::DrawCoverThumbnail(screen.dc(), "C:\\COVERS\\JUNK.QVP", 50, 50, nullptr), 0);
  // A file that exists but can't be read as a page gives a grey box along with the result 0.
  EXPECT_EQ(screen.at(25, 25), 0x808080u);
  EXPECT_EQ(qv::faxutil::DrawCoverThumbnail(screen.dc(), "C:\\COVERS\\MISSING.QVP", 100, 100, nullptr), 0);
  // (75, 75) lies outside the 50 x 50 grey box drawn before but inside the 100 x 100 asked for
  // now, so black here means that the missing file drew nothing.
  EXPECT_EQ(screen.at(75, 75), 0u);  // nothing drawn
}

// One page of every kind of object, greys and colours among them, pinned byte for byte: the fax
// image file and a thumbnail in a bottom-up 24-bit section, as the renderer drew them before
// its pages stopped being copied per drawing call.
TEST_F(CoverRender, PagesAndThumbnailsKeepTheirBytes) {
  qv::test::write_file(root.drive_c() / "covers" / "logo.bmp", bmp(40, 30, 0x3080C0));
  CoverWriter w(1728, 2200);
  qv::test::ShapeSpec grey, dark, ring, logo;
  grey.fill = 1, grey.shape = 32809, grey.pen_width = 2, grey.start = {100, 1700}, grey.end = {1628, 2100};
  dark.fill = 3, dark.shape = 32808, dark.start = {1300, 400}, dark.end = {1600, 600};
  ring.fill = 2, ring.start = {1350, 60}, ring.end = {1600, 260};
  logo.shape = 32807, logo.start = {200, 1200}, logo.end = {400, 1350};
  qv::test::TextSpec title = text_at({100, 80}, {1300, 260}, "FAX");
  title.point_size = 36, title.weight = 700, title.text_color = 0x0000C0;
  qv::test::TextSpec note = text_at({120, 1720}, {1600, 2080}, "", 32837);
  note.point_size = 12, note.margin = 12;
  w.line(1, 1.0, 0, {100, 300}, {1628, 300}, {}, 0x808080)
      .shape("CRectInfo", grey)
      .shape("CRectInfo", dark)
      .shape("CEllipseInfo", ring)
      .poly(4, 3.0, 0, {{1400, 160}, {1460, 220}, {1560, 90}}, 0, 0x204060)
      .text(title)
      .text(text_at({100, 400}, {1628, 550}, "", 32820))
      .text(note)
      .bitmap(logo, 1001, 1, "LOGO.BMP");
  CoverPageFields fields;
  fields.Field[0] = "Ada Lovelace";
  // A text long enough to wrap in the note's frame, which selects field 25 by its kind 32837.
  fields.Field[25] = "The figures you asked for follow on the next page. The engine's tables were checked twice.";
  render(w, &fields);
  // The hash covers the whole file, tags and compressed data included, so any change in layout,
  // fonts, dithering or encoding alters it.
  EXPECT_EQ(qv::test::file_hash(image_path()), 0xeec0a5f53c56d824ull);

  BITMAPINFO bmi{};
  // A positive height makes the section bottom-up. At 161 pixels a row has 483 bytes of colour and
  // is padded to 484.
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 161, 160, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, section);
  // The page is narrower than the 161 x 160 box, so the section needs a known background for the
  // pixels beside it.
  PatBlt(dc, 0, 0, 161, 160, WHITENESS);
  EXPECT_EQ(qv::faxutil::DrawCoverThumbnail(dc, "C:\\COVERS\\PAGE.QVP", 161, 160, &fields), 1);
  // GDI may still hold drawing calls in a batch; they have to be finished before the bits are read
  // directly.
  GdiFlush();
  EXPECT_EQ(qv::test::content_hash(bits, ((161 * 3 + 3) & ~3) * 160), 0x67f8f99b236a8b6cull);
  // The section must be selected out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(section);
  DeleteDC(dc);
}

}  // namespace
