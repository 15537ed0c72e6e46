// The cover-page document: the signature test, the header and object list, and files that are
// short, truncated or hostile, which must fail to load without crashing.
#include "cover_document.h"

#include <gtest/gtest.h>

#include <string>

#include "cover_load.h"
#include "cover_writer.h"
#include "faxutil/cover_page.h"
#include "temp_root.h"

namespace {

using qv::test::CoverWriter;
using qv::test::load_cover;

// Builds cover-page files in memory, both well-formed and damaged, and checks what the loader
// makes of them. A table pairs each byte sequence with the expected error flag and object count,
// and further tests cover header values, truncation, the signature check and opening by path.
// Objects read before an error stay in the document, so a failing case can still expect a count
// above zero. The full page with its eight objects is shared by the table, truncation and path
// tests.
std::vector<uint8_t> with_tail(std::vector<uint8_t> bytes, const std::vector<uint8_t>& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// A page with one object of every drawn class, as the renderer tests use too.
CoverWriter full_page() {
  CoverWriter w;
  qv::test::TextSpec t;
  t.shape.start = {10, 10}, t.shape.end = {400, 80};
  t.text = "Fax";
  w.line(1, 1.0, 0, {0, 0}, {100, 0}, {0, 0, 100, 0}, 0)
      .poly(1, 1.0, 0, {{0, 0}, {5, 5}, {9, 1}}, 0, 0)
      .shape("CRectInfo", {})
      .block()
      .shape("CEllipseInfo", {})
      .text(t)
      .bitmap({}, 1001, 1, "LOGO.BMP")
      .line(2, 1.0, 0, {}, {}, {}, 0);
  return w;
}

// One file image and the state expected after loading it: whether the error flag is set and how
// many objects are in the list.
struct FileCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool error;
  int objects;
};

std::vector<FileCase> file_cases() {
  std::vector<uint8_t> empty = CoverWriter().bytes();
  // The count is set to 3 after only two objects were written, so the loader runs out of data
  // while looking for the third.
  std::vector<uint8_t> two_then_cut = CoverWriter().line(1, 1, 0, {}, {}, {}, 0).shape("CRectInfo", {}).count(3).bytes();
  std::string no_period = CoverWriter().string();
  // The first 25 bytes are a length byte and 24 characters. The replacement has length 0x17, which
  // is 23, and the same text less its final period, so the prefix still agrees with the text and
  // only the signature is wrong.
  no_period.replace(0, 25, std::string("\x17") + "Pellam Development Corp");
  // A new-class tag as MFC archives write it: 0xFFFF, a schema word of 0, a name length of 9 and
  // the nine letters of the class name.
  std::vector<uint8_t> line_tag = {0xFF, 0xFF, 0, 0, 9, 0, 'C', 'L', 'i', 'n', 'e', 'I', 'n', 'f', 'o'};
  // Zeros for the fields of one line object, 52 bytes in all.
  std::vector<uint8_t> line_fields(52, 0);
  // In an MFC archive classes and objects share one numbering from 1: here the class takes index 1
  // and the line index 2. The tag 0x0002 therefore names the line already read, and the load must
  // fail with that one line kept.
  std::vector<uint8_t> back_reference = with_tail(with_tail(CoverWriter().count(2).bytes(), line_tag), line_fields);
  back_reference.push_back(0x02);  // the first line again
  back_reference.push_back(0x00);
  std::vector<uint8_t> exactly_36(empty.begin(), empty.begin() + 36);

  // The page cases fix the limits from both sides: 0 and 10001 are refused, while 10000 x 1 loads.
  // A tag word with its high bit set refers to a class by index, so 0x8005 names an index never
  // assigned and 0x8002 names the line object where a class is needed. The over-long text steps
  // through the byte, word and doubleword length forms by filling each shorter one with 0xFF.
  return {
      {"empty page of 39 bytes", empty, false, 0},
      {"36 bytes that begin with the signature", exactly_36, true, 0},
      {"signature without its period", std::vector<uint8_t>(no_period.begin(), no_period.end()), true, 0},
      {"list ends after two of three objects", two_then_cut, true, 2},
      {"every drawn class", full_page().bytes(), false, 8},
      {"schema 1", CoverWriter().tag("CLineInfo", 1).raw(line_fields).bytes(), true, 0},
      {"null tag", with_tail(CoverWriter().count(1).bytes(), {0, 0}), true, 0},
      {"reference to an earlier object", back_reference, true, 1},
      {"class tag of an index never given", with_tail(CoverWriter().count(1).bytes(), {0x05, 0x80}), true, 0},
      {"class tag naming an object", with_tail(with_tail(with_tail(CoverWriter().count(2).bytes(), line_tag),
                                                         line_fields), {0x02, 0x80}), true, 1},
      {"a serializable class that is no drawing object", CoverWriter().tag("CObList").word(0).bytes(), true, 0},
      {"class name longer than the file", with_tail(CoverWriter().count(1).bytes(), {0xFF, 0xFF, 0, 0, 0xF0, 0xFF, 'C'}),
       true, 0},
      {"page width 0", CoverWriter(0, 2200).bytes(), true, 0},
      {"page height 10001", CoverWriter(1728, 10001).bytes(), true, 0},
      {"page of 10000 x 1", CoverWriter(10000, 1).bytes(), false, 0},
      {"page width with the sign bit", CoverWriter(0x80000000u, 2200).bytes(), true, 0},
      {"polyline of one point", CoverWriter().poly(1, 1, 0, {{1, 1}}, 0, 0).bytes(), true, 0},
      {"polyline count beyond the file",
       CoverWriter().tag("CPolyInfo").dword(1).dbl(1).dword(0).dword(0x10000000).raw(std::vector<uint8_t>(64, 0)).bytes(),
       true, 0},
      {"text whose string is longer than the file",
       CoverWriter().tag("CTextInfo").raw(std::vector<uint8_t>(56 + 28, 0)).byte(0xFF).word(0xFFFF).dword(0x7FFFFFFF).bytes(),
       true, 0},
      {"count beyond the objects", CoverWriter().line(1, 1, 0, {}, {}, {}, 0).count(0xFFFF).bytes(), true, 1},
  };
}

TEST(CoverDocument, LoadsOnlyWhatTheFileHolds) {
  for (const FileCase& c : file_cases()) {
    SCOPED_TRACE(c.name);
    auto doc = load_cover(c.bytes);
    EXPECT_EQ(doc->m_bError, c.error ? TRUE : FALSE);
    EXPECT_EQ(doc->m_objects.GetCount(), c.objects);
    // GetNext moves the position on and returns the element before it, so this visits the whole
    // list, including what a failed load left behind.
    for (POSITION pos = doc->m_objects.GetHeadPosition(); pos;) EXPECT_NE(doc->m_objects.GetNext(pos), nullptr);
  }
}

TEST(CoverDocument, ReadsTheHeader) {
  auto doc = load_cover(CoverWriter(1728, 2200, 0xDEADBEEF).bytes());
  ASSERT_FALSE(doc->m_bError);
  EXPECT_EQ(doc->m_dwHeader, 0xDEADBEEFu);
  EXPECT_EQ(doc->m_nPageWidth, 1728);
  EXPECT_EQ(doc->m_nPageHeight, 2200);
  EXPECT_EQ(doc->m_dZoom, 1.0);
  EXPECT_STREQ(doc->m_szDirectory, "");
}

// Cuts the full page at each length from 0 to one byte short of the whole. Each cut must raise the
// error flag, because the header promises objects that are then incomplete or absent.
TEST(CoverDocument, EveryTruncationFailsCleanly) {
  std::vector<uint8_t> whole = full_page().bytes();
  for (size_t n = 0; n < whole.size(); ++n) {
    auto doc = load_cover(std::vector<uint8_t>(whole.begin(), whole.begin() + n));
    EXPECT_TRUE(doc->m_bError) << n;
  }
  // Without this check the loop would also pass if the page were refused at its full length.
  EXPECT_FALSE(load_cover(whole)->m_bError);
}

TEST(CoverDocument, IsQVPFileTestsTheSignature) {
  qv::test::TempRoot root;
  std::string empty = CoverWriter().string();
  // The count of 5 is followed by filler bytes instead of objects.
  std::string broken_list = CoverWriter().count(5).string() + std::string(20, '\x01');
  const struct {
    const char* name;
    std::string bytes;
    int result;
  } cases[] = {
      {"empty page", empty, 1},
      {"page whose list is broken", broken_list, 1},  // only the signature counts
      {"36 bytes", empty.substr(0, 36), 0},
      {"not a cover page", std::string(100, 'x'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path p = root.path() / "page.qvp";
    qv::test::write_file(p, c.bytes);
    EXPECT_EQ(IsQVPFile(p.string().c_str()), c.result);
  }
  EXPECT_EQ(IsQVPFile((root.path() / "missing.qvp").string().c_str()), 0);
  EXPECT_EQ(IsQVPFile(root.path().string().c_str()), 0);  // a directory
  EXPECT_EQ(IsQVPFile(nullptr), 0);
}

// The file is saved under lower-case names and opened with upper-case ones, so the lookup has to
// ignore case as Windows does.
TEST(CoverDocument, OpensFilesByWindowsPath) {
  qv::test::TempRoot root;
  full_page().save(root.drive_c() / "covers" / "basic.qvp");
  CFaxCoverInfo doc;
  ASSERT_TRUE(qv::faxutil::open_cover_file("C:\\COVERS\\BASIC.QVP", doc, qv::faxutil::CoverRead::whole));
  EXPECT_FALSE(doc.m_bError);
  EXPECT_EQ(doc.m_objects.GetCount(), 8);
}

}  // namespace
