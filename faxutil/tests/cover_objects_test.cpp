// The cover-page drawing objects: constructors, corner order, the polyline point heap, and each
// class's stored bytes against the documented layout.
#include "faxutil/cover_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "cover_load.h"
#include "cover_writer.h"

namespace {

using qv::test::CoverWriter;
using qv::test::load_cover;
using qv::test::store_object;

// The header ends with the two-byte object count at offsets 37 and 38, so the first object's tag
// starts at 39.
constexpr size_t kHeaderBytes = 39;

// Drops the header so that the rest can be compared with store_object, which gives the bytes of
// one object alone. The page must hold at least the 39 header bytes, or the range would be
// invalid.
std::vector<uint8_t> objects_of(const CoverWriter& w) {
  std::vector<uint8_t> b = w.bytes();
  return {b.begin() + kHeaderBytes, b.end()};
}

// The four bytes of the kind all differ, so a wrong byte order shows. The start lies below the end
// (y 70 against -40), so storing must keep the corners as they are and not sort them; the bounds
// hold the sorted values.
qv::test::ShapeSpec sample_shape() {
  qv::test::ShapeSpec s;
  s.kind = 0x11223344;
  s.pen_width = 2.25;
  s.pen_style = 2;
  s.fill = 1;
  s.shape = 32809;
  s.start = {-5, 70};
  s.end = {300, -40};
  s.bounds = {-5, -40, 300, 70};
  return s;
}

// Sets the members directly, so nothing sorts the corners or recomputes the bounds on the way. It
// fits any class that has these eight members.
template <typename T>
T& shape_of(T& o) {
  const qv::test::ShapeSpec s = sample_shape();
  o.m_nKind = static_cast<int>(s.kind);
  o.m_dPenWidth = s.pen_width;
  o.m_nPenStyle = static_cast<int>(s.pen_style);
  o.m_nFill = static_cast<int>(s.fill);
  o.m_nShape = static_cast<int>(s.shape);
  o.m_ptStart = {s.start.x, s.start.y};
  o.m_ptEnd = {s.end.x, s.end.y};
  o.m_rcBounds = {s.bounds.left, s.bounds.top, s.bounds.right, s.bounds.bottom};
  return o;
}

// One object described twice: make builds it through the class itself, write spells out the
// expected bytes. The two must be changed together. The name only labels a failure.
struct StorageCase {
  const char* name;
  std::function<std::unique_ptr<CObject>()> make;
  std::function<void(CoverWriter&)> write;
};

const StorageCase kStorageCases[] = {
    {"line",
     [] {
       // The constructor takes just the start point, so the end and the bounds have to be filled
       // in by hand.
       auto o = std::make_unique<CLineInfo>(3, 1.5, 1, CPoint(10, 20));
       o->m_ptEnd = {400, 25};
       o->m_rcBounds = {10, 20, 400, 25};
       o->m_crColor = 0x00123456;
       return o;
     },
     [](CoverWriter& w) { w.line(3, 1.5, 1, {10, 20}, {400, 25}, {10, 20, 400, 25}, 0x00123456); }},
    {"polyline",
     [] {
       // The constructor already holds two points, both (1, 2), so the second is overwritten and
       // only the third is appended.
       auto o = std::make_unique<CPolyInfo>(4, 3.0, 0, CPoint(1, 2));
       o->m_pPoints[1] = {50, -9};  // as the editor moves the duplicate second point
       // Writing into m_pPoints bypasses the widening that AddToArray does, so the extremes of the
       // first two points are set here. AddToArray(7, 80) then raises the maximum from (50, 2) to
       // (50, 80).
       o->m_ptMin = {1, -9};
       o->m_ptMax = {50, 2};
       o->AddToArray(CPoint(7, 80));
       // Must follow AddToArray, so that the bounds take the widened maximum: (1, -9, 50, 80).
       o->m_rcBounds = {o->m_ptMin.x, o->m_ptMin.y, o->m_ptMax.x, o->m_ptMax.y};
       o->m_bFlag = 0x101;  // only the low byte is stored
       o->m_crColor = 0xFF;
       return o;
     },
     [](CoverWriter& w) { w.poly(4, 3.0, 0, {{1, 2}, {50, -9}, {7, 80}}, 0x01, 0xFF); }},
    {"rectangle",
     [] {
       auto o = std::make_unique<CRectInfo>();
       shape_of(*o);
       return o;
     },
     [](CoverWriter& w) { w.shape("CRectInfo", sample_shape()); }},
    {"ellipse",
     [] {
       auto o = std::make_unique<CEllipseInfo>();
       shape_of(*o);
       return o;
     },
     [](CoverWriter& w) { w.shape("CEllipseInfo", sample_shape()); }},
    {"text",
     [] {
       // Only the text colour and the alignment 3 matter among these arguments; shape_of
       // overwrites the others.
       auto o = std::make_unique<CTextInfo>(0, 0.0, 0, 0, 0, 0x0000FF, 3, CPoint());
       shape_of(*o);
       LOGFONT& lf = o->m_lfFont;
       // Filled in LOGFONT's member order: height, width, escapement, orientation, weight, then
       // eight single-byte members and the face name.
       lf = {-21, 3, 900, 450, 700, 1, 1, 0, 2, 3, 1, 4, 0x22, "Times New Roman"};
       o->m_dPointSize = 14.0;
       o->m_dMargin = 2.5;
       o->m_strText = "To whom it may concern";
       o->m_nFieldKind = 32820;
       return o;
     },
     [](CoverWriter& w) {
       qv::test::TextSpec t;
       t.shape = sample_shape();
       t.height = -21, t.width = 3, t.escapement = 900, t.orientation = 450, t.weight = 700;
       t.italic = 1, t.underline = 1, t.strike_out = 0, t.charset = 2, t.out_precision = 3;
       t.clip_precision = 1, t.quality = 4, t.pitch_and_family = 0x22;
       t.face = "Times New Roman";
       t.point_size = 14;
       t.margin = 2.5;
       t.text = "To whom it may concern";
       t.text_color = 0x0000FF;
       t.field_kind = 32820;
       t.align = 3;
       w.text(t);
     }},
    {"bitmap",
     [] {
       auto o = std::make_unique<CBitmapInfo>();
       shape_of(*o);
       o->m_nMode = 1002;
       o->m_bFlag = 1;
       std::strcpy(o->m_szFileName, "LOGO.BMP");
       return o;
     },
     [](CoverWriter& w) { w.bitmap(sample_shape(), 1002, 1, "LOGO.BMP"); }},
    {"block",
     [] { return std::make_unique<CBlockInfo>(9, CPoint(3, 4)); },
     [](CoverWriter& w) { w.block(); }},
};

// Checks both directions against the writer's bytes. Storing is compared first; then the writer's
// page is loaded and the loaded object stored again, which can only match if loading restored what
// storing writes.
TEST(CoverObjects, StoreExactlyTheDocumentedBytesAndLoadThemBack) {
  for (const StorageCase& c : kStorageCases) {
    SCOPED_TRACE(c.name);
    CoverWriter w;
    c.write(w);
    std::unique_ptr<CObject> object = c.make();
    EXPECT_EQ(store_object(*object), objects_of(w));

    // Loads the writer's bytes, not the object's own, so a mistake made alike in storing and
    // loading can't cancel out.
    auto doc = load_cover(w.bytes());
    ASSERT_FALSE(doc->m_bError);
    ASSERT_EQ(doc->m_objects.GetCount(), 1);
    CObject* loaded = doc->m_objects.GetHead();
    EXPECT_EQ(loaded->GetRuntimeClass(), object->GetRuntimeClass());
    // A block is checked for its class after loading, but its loaded copy isn't stored again.
    if (object->GetRuntimeClass() != RUNTIME_CLASS(CBlockInfo)) {
      EXPECT_EQ(store_object(*loaded), objects_of(w));  // every stored field came back
    }
  }
}

// 106 is 39 header bytes, a 15-byte class tag and 52 bytes of fields: kind 4, pen width 8, pen
// style 4, two points 16, bounds 16 and colour 4.
TEST(CoverObjects, APageWithOneLineIs106Bytes) {
  CoverWriter w(1728, 2200);
  w.line(1, 1.0, 0, {0, 0}, {100, 0}, {0, 0, 100, 0}, 0);
  std::vector<uint8_t> bytes = w.bytes();
  ASSERT_EQ(bytes.size(), 106u);
  // The archive's form for a class seen for the first time: the marker 0xFFFF, schema 0, name
  // length 9, then the name without a terminator. That makes 2 + 2 + 2 + 9 = 15 bytes.
  const std::vector<uint8_t> tag = {0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00, 'C', 'L', 'i', 'n', 'e', 'I', 'n', 'f', 'o'};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 37, bytes.begin() + 39), (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 39, bytes.begin() + 54), tag);

  CLineInfo line(1, 1.0, 0, CPoint(0, 0));
  line.m_ptEnd = {100, 0};
  line.m_rcBounds = {0, 0, 100, 0};
  EXPECT_EQ(store_object(line), objects_of(w));
}

TEST(CoverObjects, LaterObjectsOfAClassCarryItsIndex) {
  // Index 1 is CLineInfo, 2 the first line, 3 CRectInfo, 4 the rectangle: the second line is
  // tagged 0x8001 and the second rectangle 0x8003.
  CoverWriter w;
  w.line(1, 1, 0, {}, {}, {}, 0).shape("CRectInfo", {}).line(2, 1, 0, {}, {}, {}, 0).shape("CRectInfo", {});
  std::vector<uint8_t> b = w.bytes();
  auto doc = load_cover(b);
  ASSERT_FALSE(doc->m_bError);
  ASSERT_EQ(doc->m_objects.GetCount(), 4);
  // FindIndex counts from zero, so 2 is the third object, the second line. Its kind 2 tells it
  // from the first line, whose kind is 1.
  EXPECT_EQ(static_cast<CLineInfo*>(doc->m_objects.GetAt(doc->m_objects.FindIndex(2)))->m_nKind, 2);
  // Header, then tag and fields of the first line and of the first rectangle. Both names have nine
  // letters, so both tags take 15 bytes; a rectangle has 4 more field bytes than a line. The sum
  // is 177, where the low byte of 0x8001 comes first.
  size_t second_line = 39 + 15 + 52 + 15 + 56;
  EXPECT_EQ(b[second_line], 0x01);
  EXPECT_EQ(b[second_line + 1], 0x80);
}

// Looks at members that the constructor arguments don't cover, such as the point size of 12 and
// the field kind 50, next to a few that they do.
TEST(CoverObjects, ConstructorsSetTheirDefaults) {
  CTextInfo text(1, 2.0, 0, 4, 32808, 0xFF00, 2, CPoint(5, 6));
  EXPECT_EQ(text.m_dPointSize, 12.0);
  EXPECT_EQ(text.m_dMargin, 0.0);
  EXPECT_EQ(text.m_nFieldKind, 50);
  EXPECT_TRUE(text.m_strText.IsEmpty());
  EXPECT_EQ(text.m_crText, 0xFF00u);
  // The bounds begin at the start point, so the right edge is its x, 5.
  EXPECT_EQ(text.m_rcBounds.right, 5);

  CBitmapInfo bitmap(1, 2.0, 0, 4, 32808, CPoint(5, 6));
  EXPECT_EQ(bitmap.m_nMode, 1000);
  EXPECT_EQ(bitmap.m_bFlag, TRUE);
  EXPECT_EQ(bitmap.m_hBitmap, nullptr);
  EXPECT_STREQ(bitmap.m_szFileName, "");

  CBlockInfo block(1, CPoint(5, 6));
  EXPECT_EQ(block.m_nBlockStyle, 5);
  EXPECT_EQ(block.m_crBlockColor, 0xFFFFFFu);
  EXPECT_EQ(block.m_bBlockFlag, FALSE);

  CLineInfo line(1, 2.0, 0, CPoint(5, 6));
  EXPECT_EQ(line.m_pContextMenu, nullptr);
  EXPECT_EQ(line.m_bHidden, FALSE);
}

// The start (50, 10) and end (20, 40) have only their x values out of order. Swapping those alone
// gives (20, 10) and (50, 40), neither of which was a corner before.
TEST(CoverObjects, AdjustPointsOrdersEachCoordinateAlone) {
  CRectInfo rect(1, 1.0, 0, 0, 0, CPoint(50, 10));
  rect.m_ptEnd = {20, 40};
  rect.m_rcBounds = {1, 2, 3, 4};
  rect.AdjustPoints();
  EXPECT_EQ(CPoint(rect.m_ptStart), CPoint(20, 10));
  EXPECT_EQ(CPoint(rect.m_ptEnd), CPoint(50, 40));
  EXPECT_EQ(rect.m_rcBounds.right, 3);  // untouched
}

TEST(CoverObjects, PolylinePointsAndBounds) {
  CPolyInfo poly(1, 1.0, 0, CPoint(3, 4));
  EXPECT_EQ(poly.m_nCount, 2);
  // Both points are still equal here, so this shows only that an index past the end gives a point.
  // The checks at -1 and m_nCount below tell the first point from the last.
  EXPECT_EQ(poly.GetAt(5), CPoint(3, 4));
  poly.AddToArray(CPoint(-1, 9));
  poly.AddToArray(CPoint(8, -2));
  EXPECT_EQ(poly.GetAt(-1), CPoint(3, 4));
  EXPECT_EQ(poly.GetAt(poly.m_nCount), CPoint(8, -2));
  // The extremes are taken per coordinate: x -1 comes from the second added point's predecessor
  // and y -2 from the last one, so (-1, -2) is no point of the line.
  EXPECT_EQ(CPoint(poly.m_ptMin), CPoint(-1, -2));
  EXPECT_EQ(CPoint(poly.m_ptMax), CPoint(8, 9));
}

TEST(CoverObjects, FivePointPolylineLoadsInOrder) {
  const std::vector<qv::test::Pt> points = {{0, 0}, {10, 5}, {20, -5}, {30, 40}, {0, 1}};
  CoverWriter w;
  w.poly(1, 1.0, 0, points, 0, 0);
  auto doc = load_cover(w.bytes());
  ASSERT_FALSE(doc->m_bError);
  auto* poly = static_cast<CPolyInfo*>(doc->m_objects.GetHead());
  // Must stop the test on a wrong count: GetAt answers an index past the end with the last point,
  // so the loop would compare repeated points.
  ASSERT_EQ(poly->m_nCount, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(poly->GetAt(i), CPoint(points[i].x, points[i].y)) << i;
}

// Loading keeps the stored minimum and maximum, widened by the points appended after the first
// two (as AddToArray widens them); the stored bounds stay as they are.
TEST(CoverObjects, PolylineMinimumAndMaximumAreWidenedOnLoad) {
  using qv::test::Pt;
  // The stored extremes disagree with the points on purpose. In the first case (0, 0) and (1, 1)
  // are widened by (4, -3) and (-2, 7) to (-2, -3) and (4, 7), while (-5, -5) and (9, 9) count for
  // nothing.
  const struct {
    const char* what;
    Pt min, max;
    std::vector<Pt> points;
    CPoint loaded_min, loaded_max;
  } cases[] = {
      {"later points widen", {0, 0}, {1, 1}, {{-5, -5}, {9, 9}, {4, -3}, {-2, 7}}, {-2, -3}, {4, 7}},
      {"already wide enough", {-100, -100}, {100, 100}, {{-5, -5}, {9, 9}, {4, -3}}, {-100, -100}, {100, 100}},
      {"the first two never widen", {0, 0}, {1, 1}, {{-5, -5}, {9, 9}}, {0, 0}, {1, 1}},
      {"one coordinate at a time", {0, 0}, {0, 0}, {{0, 0}, {0, 0}, {3, -4}}, {0, -4}, {3, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CoverWriter w;
    // Written field by field because the writer's poly() takes only points and leaves no way to
    // give extremes that don't fit them.
    w.tag("CPolyInfo").dword(1).dbl(1.0).dword(0).dword(static_cast<uint32_t>(c.points.size()));
    w.point(c.min).point(c.max);
    for (const Pt& p : c.points) w.point(p);
    // These bounds match no point, so bounds recomputed on loading would be noticed.
    w.byte(0).rect({7, 8, 9, 10}).dword(0);
    auto doc = load_cover(w.bytes());
    ASSERT_FALSE(doc->m_bError);
    auto* poly = static_cast<CPolyInfo*>(doc->m_objects.GetHead());
    EXPECT_EQ(CPoint(poly->m_ptMin), c.loaded_min);
    EXPECT_EQ(CPoint(poly->m_ptMax), c.loaded_max);
    EXPECT_EQ(poly->m_rcBounds.left, 7);
    EXPECT_EQ(poly->m_rcBounds.bottom, 10);
    ASSERT_EQ(poly->m_nCount, static_cast<int>(c.points.size()));
  }
}

// The heap is static and shared by all polylines: the first one creates it and the last one
// destroys it.
TEST(CoverObjects, PointHeapLivesWhileAPolylineDoes) {
  // Holds only if no polyline from an earlier test in this process is still alive.
  ASSERT_EQ(CPolyInfo::s_hHeap, nullptr);
  {
    CPolyInfo a(1, 1.0, 0, CPoint());
    CPolyInfo b(1, 1.0, 0, CPoint());
    EXPECT_NE(CPolyInfo::s_hHeap, nullptr);
    // One allocation for each polyline, as both have just their first two points.
    EXPECT_EQ(CPolyInfo::s_uNumAllocsInHeap, 2u);
  }
  EXPECT_EQ(CPolyInfo::s_hHeap, nullptr);
  EXPECT_EQ(CPolyInfo::s_uNumAllocsInHeap, 0u);
  // A polyline made after the heap was destroyed must get a new heap, not the old handle.
  CPolyInfo c(1, 1.0, 0, CPoint(1, 1));
  EXPECT_NE(CPolyInfo::s_hHeap, nullptr);
  EXPECT_EQ(c.GetAt(1), CPoint(1, 1));
}

// The point size loses its fraction (12.7 becomes 12), while the margin keeps its own (1.5). The
// hidden flag doesn't survive: TRUE before storing is FALSE after loading.
TEST(CoverObjects, LoadingRoundsPointSizeAndShowsHiddenObjects) {
  CTextInfo text(1, 1.0, 0, 0, 0, 0, 0, CPoint());
  text.m_dPointSize = 12.7;
  text.m_dMargin = 1.5;
  text.m_bHidden = TRUE;
  // The object is appended behind the writer's back, so the header has to be told to announce one
  // object.
  std::vector<uint8_t> bytes = CoverWriter().count(1).bytes();
  std::vector<uint8_t> object = store_object(text);
  bytes.insert(bytes.end(), object.begin(), object.end());
  auto doc = load_cover(bytes);
  ASSERT_FALSE(doc->m_bError);
  auto* loaded = static_cast<CTextInfo*>(doc->m_objects.GetHead());
  EXPECT_EQ(loaded->m_dPointSize, 12.0);
  EXPECT_EQ(loaded->m_dMargin, 1.5);
  EXPECT_EQ(loaded->m_bHidden, FALSE);
}

// Each name is cut to its member less one byte for the terminator: 40 characters to 31 and 300 to
// 255. The bitmap follows the text, so it loads properly only if the whole 40-character name was
// consumed.
TEST(CoverObjects, OverlongNamesAreCutToTheirMembers) {
  qv::test::TextSpec t;
  t.face = std::string(40, 'F');
  CoverWriter w;
  w.text(t).bitmap({}, 1000, 0, std::string(300, 'B'));
  auto doc = load_cover(w.bytes());
  ASSERT_FALSE(doc->m_bError);
  auto* text = static_cast<CTextInfo*>(doc->m_objects.GetHead());
  auto* bitmap = static_cast<CBitmapInfo*>(doc->m_objects.GetTail());
  EXPECT_EQ(std::string(text->m_lfFont.lfFaceName), std::string(LF_FACESIZE - 1, 'F'));
  EXPECT_EQ(std::string(bitmap->m_szFileName), std::string(255, 'B'));
}

}  // namespace

namespace {

// Loading finds a class by the name in its tag and creates the object from it, so lookup, schema
// and creation by name must work for each class.
TEST(CoverObjects, TheSevenClassesAreFoundByNameWithSchemaZero) {
  const CRuntimeClass* classes[] = {RUNTIME_CLASS(CLineInfo),    RUNTIME_CLASS(CPolyInfo), RUNTIME_CLASS(CRectInfo),
                                    RUNTIME_CLASS(CBlockInfo),   RUNTIME_CLASS(CEllipseInfo),
                                    RUNTIME_CLASS(CTextInfo),    RUNTIME_CLASS(CBitmapInfo)};
  for (const CRuntimeClass* c : classes) {
    SCOPED_TRACE(c->m_lpszClassName);
    EXPECT_EQ(CRuntimeClass::FromName(c->m_lpszClassName), c);
    EXPECT_EQ(c->m_wSchema, 0u);
    EXPECT_EQ(c->GetBaseClass(), RUNTIME_CLASS(CObject));
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject(c->m_lpszClassName));
    // Ends the test on null, as the next line calls through the pointer.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRuntimeClass(), c);
  }
}

}  // namespace

namespace {

TEST(CoverObjects, NamesThatFillTheirMembersStoreNoMore) {
  // The default constructor leaves the mode and flag at 0, unlike the one with arguments, which
  // sets 1000 and TRUE; the expected bytes below rely on that.
  CBitmapInfo bitmap;
  std::memset(bitmap.m_szFileName, 'B', sizeof bitmap.m_szFileName);  // no terminator
  CoverWriter w;
  w.bitmap({0, 0.0, 0, 0, 0, {}, {}, {}}, 0, 0, std::string(256, 'B'));
  EXPECT_EQ(store_object(bitmap), objects_of(w));

  CTextInfo text;
  std::memset(text.m_lfFont.lfFaceName, 'F', LF_FACESIZE);
  std::vector<uint8_t> stored = store_object(text);
  // The 28 bytes are five 4-byte numbers and eight single bytes. With the 15-byte tag and 56 bytes
  // of rectangle fields, the face name's length byte is at offset 99.
  const size_t face = 15 + 56 + 28;  // tag, the rectangle's fields, the LOGFONT numbers
  // Guards the reads below, which reach from the length byte at 99 to the last letter at 131.
  ASSERT_GT(stored.size(), face + 33);
  EXPECT_EQ(stored[face], LF_FACESIZE);
  EXPECT_EQ(std::string(stored.begin() + face + 1, stored.begin() + face + 33), std::string(LF_FACESIZE, 'F'));
}

}  // namespace
