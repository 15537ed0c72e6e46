// Plain text and RTF through the rich edit control, and the RTF tests.
#include <filesystem>
#include <string>

#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "user/richedit.h"

namespace qvhelp::test {
namespace {

// Runs small text and RTF files through the helper's signature test, conversions and emptiness
// test. The fixture registers the rich edit class before each test body. Inputs are written to the
// directory that stands for drive C, and the helper is given the matching Windows path; results
// are read back from that directory by bare name.
class RichText : public QvhelpTest {
 protected:
  RichText() { qv::user::register_rich_edit_class(); }
  // A file at C:\<name>.
  std::string file(const std::string& name, const std::string& bytes) {
    qv::test::write_file(root_.drive_c() / name, bytes);
    return "C:\\" + name;
  }
  std::string contents(const std::string& name) { return qv::test::read_file(root_.drive_c() / name); }
  bool exists(const std::string& name) { return std::filesystem::exists(root_.drive_c() / name); }
};

TEST_F(RichText, SignatureIsTheFirstFiveBytesExactly) {
  // The signature is {\rtf in lower case. Those five bytes are enough without a version or closing
  // brace, and four of them are not.
  const struct {
    const char* bytes;
    BOOL rtf;
  } cases[] = {{"{\\rtf1 hello}", TRUE}, {"{\\rtf", TRUE}, {"{\\RTF1 hello}", FALSE}, {"{\\rt", FALSE},
               {"plain", FALSE}, {"", FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(qvhelpIsFileRTF(file("sig.txt", c.bytes).c_str()), c.rtf);
  }
  EXPECT_FALSE(qvhelpIsFileRTF("C:\\missing.rtf"));
}

TEST_F(RichText, TextRoundTripsThroughRtf) {
  // Braces and backslashes are RTF syntax, so they survive the round trip only if they are escaped
  // on the way out and restored on the way back.
  const std::string text = "First line\r\nSecond line with {braces} and \\backslash\r\n";
  ASSERT_TRUE(qvhelpConvertASCIItoRTF(file("note.txt", text).c_str(), "C:\\note.rtf"));
  EXPECT_EQ(contents("note.rtf").rfind("{\\rtf", 0), 0u);
  EXPECT_FALSE(qvhelpIsRtfFileEmpty("C:\\note.rtf"));
  ASSERT_TRUE(qvhelpConvertRTFtoASCII("C:\\note.rtf", "C:\\back.txt"));
  EXPECT_EQ(contents("back.txt"), text);
}

TEST_F(RichText, RtfToTextRefusesWhatIsNotRtf) {
  EXPECT_FALSE(qvhelpConvertRTFtoASCII(file("plain.txt", "just text").c_str(), "C:\\out.txt"));
  EXPECT_FALSE(exists("out.txt"));
  EXPECT_FALSE(qvhelpConvertASCIItoRTF("C:\\missing.txt", "C:\\out.rtf"));
  EXPECT_FALSE(exists("out.rtf"));
}

TEST_F(RichText, EmptyMeansNoCharactersInTheDocument) {
  // "Arial;" belongs to the font table and the space after \fs20 ends that control word, so
  // neither counts as document text.
  EXPECT_TRUE(qvhelpIsRtfFileEmpty(file("empty.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 }").c_str()));
  EXPECT_FALSE(qvhelpIsRtfFileEmpty(file("one.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 A}").c_str()));
  // A file of zero bytes is not RTF, so FALSE here does not mean that the file holds text.
  EXPECT_FALSE(qvhelpIsRtfFileEmpty(file("plain.txt", "").c_str()));
}

}  // namespace
}  // namespace qvhelp::test
