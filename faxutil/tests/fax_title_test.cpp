// The document name of a fax image file, read from its TIFF structure: where the text sits, how
// much of it the buffer gets, both byte orders, files written by libtiff and tiffcp, and hostile
// structures that must fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fax_files.h"
#include "faxutil/fax_pages.h"
#include "temp_root.h"
#include "tiff_bytes.h"
#include "tiff_tags.h"

namespace {

using qv::test::RawDirectory;
using qv::test::RawEntry;
using qv::test::tiff_bytes;

constexpr uint16_t kName = 269, kAscii = 2, kWidth = 256;

// title() is the common path: it stores the given bytes as a file on drive C, calls
// GetFaxDocumentTitle, and returns the result with the whole buffer, so tests can also see what
// was not written.
class FaxTitle : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(root_.drive_c()); }
  // Writes the bytes to C:\<name> and reads the title with a buffer of `size` (filled with '#').
  std::pair<int, std::string> title(const std::string& bytes, int size, const char* name = "fax.tif") {
    qv::test::write_file(root_.drive_c() / name, bytes);
    // The buffer has 64 bytes whatever `size` says, so a write past the stated size shows up as a
    // lost '#'. For the same reason `size` must not be more than 64.
    std::string buffer(64, '#');
    int result = GetFaxDocumentTitle((std::string("C:\\") + name).c_str(), buffer.data(), size);
    return {result, buffer};
  }
  qv::test::TempRoot root_;
};

// A TIFF text count includes the closing zero, so "Abc" has count 4.
RawEntry name_entry(const std::string& text) {
  return RawEntry{kName, kAscii, static_cast<uint32_t>(text.size() + 1), text + '\0'};
}
// One 16-bit value, 0x0640 = 1600 with the low byte first. It serves as a tag that is not the
// name, which the search has to pass over.
RawEntry width_entry() { return RawEntry{kWidth, 3, 1, std::string("\x40\x06", 2)}; }

TEST_F(FaxTitle, TheBufferGetsAtMostItsSizeLessOneCharactersAndAZero) {
  // Size 8 is the exact fit for "Invoice", seven characters and the zero; with size 5 four
  // characters remain. Cutting the text short still counts as success.
  struct Case {
    std::string name;
    int size;
    std::string expected;  // what the buffer starts with, up to its zero
  } cases[] = {
      {"Invoice", 5, "Invo"},         // count 8, buffer 5
      {"Invoice", 64, "Invoice"},
      {"Invoice", 8, "Invoice"},
      {"Invoice", 1, ""},             // just the zero
      {"Abc", 64, "Abc"},             // count 4: inside the entry
      {"Ab", 2, "A"},
      {"", 64, ""},                   // count 1: the zero alone
  };
  for (const auto& c : cases) {
    auto [result, buffer] = title(tiff_bytes({RawDirectory{{width_entry(), name_entry(c.name)}}}), c.size);
    EXPECT_EQ(result, 1) << c.name << " " << c.size;
    EXPECT_STREQ(buffer.c_str(), c.expected.c_str()) << c.name << " " << c.size;
    // The zero sits at expected.size(), so this is the byte behind it: for "Invo" the zero is at 4
    // and '#' must still be at 5. Filling the rest of the buffer with zeros would fail here.
    EXPECT_EQ(buffer[c.expected.size() + 1], '#') << "nothing written after the zero";
  }
}

TEST_F(FaxTitle, TheFirstDirectoryWithTheTagWinsInEitherByteOrder) {
  // The first directory has no name, so the search must go on to the second and stop there, before
  // the third.
  std::vector<RawDirectory> dirs = {RawDirectory{{width_entry()}}, RawDirectory{{name_entry("Second page")}},
                                    RawDirectory{{name_entry("Third page")}}};
  for (bool big : {false, true}) {
    auto [result, buffer] = title(tiff_bytes(dirs, big), 64);
    EXPECT_EQ(result, 1) << big;
    EXPECT_STREQ(buffer.c_str(), "Second page") << big;
  }
  // The entry's type is not looked at.
  RawEntry odd = name_entry("Typed oddly");
  odd.type = 7;
  EXPECT_STREQ(title(tiff_bytes({RawDirectory{{odd}}}), 64).second.c_str(), "Typed oddly");
}

TEST_F(FaxTitle, FilesWithoutANameOrNotThereLeaveTheBufferAlone) {
  auto [result, buffer] = title(tiff_bytes({RawDirectory{{width_entry()}}, RawDirectory{{width_entry()}}}), 64);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(buffer, std::string(64, '#'));
  char untouched[8] = "keep";
  EXPECT_EQ(GetFaxDocumentTitle("C:\\missing.tif", untouched, sizeof untouched), 0);
  EXPECT_STREQ(untouched, "keep");
  EXPECT_EQ(GetFaxDocumentTitle(nullptr, untouched, sizeof untouched), 0);
  // No room at all: nothing is written.
  std::tie(result, buffer) = title(tiff_bytes({RawDirectory{{name_entry("Name")}}}), 0);
  // The file does have a name here; the size of 0 alone makes the call fail.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(buffer, std::string(64, '#'));
}

TEST_F(FaxTitle, NamesWrittenByLibtiffAndKeptByTiffcpAreRead) {
  qv::test::TiffPage named;
  named.document_name = "C:\\FAX\\OUT\\Quote 42.TIF";
  qv::test::TiffPage plain;
  ASSERT_TRUE(qv::test::write_tiff(root_.drive_c() / "named.tif", {named, plain}));
  char buffer[64];
  ASSERT_EQ(GetFaxDocumentTitle("C:\\NAMED.TIF", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "C:\\FAX\\OUT\\Quote 42.TIF");
  // tiffcp copies the tag; the name of the second input's first page comes after the first's.
  ASSERT_TRUE(qv::test::write_tiff(root_.drive_c() / "plain.tif", {plain}));
  // plain.tif goes in first, so the name ends up in the second directory of joined.tif.
  ASSERT_EQ(qv::test::run_command("tiffcp '" + (root_.drive_c() / "plain.tif").string() + "' '" +
                                  (root_.drive_c() / "named.tif").string() + "' '" +
                                  (root_.drive_c() / "joined.tif").string() + "'"),
            0);
  ASSERT_EQ(GetFaxDocumentTitle("C:\\joined.tif", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "C:\\FAX\\OUT\\Quote 42.TIF");
}

TEST_F(FaxTitle, HostileStructuresFailWithoutReadingOutsideTheFile) {
  using qv::test::le32;
  std::string good = tiff_bytes({RawDirectory{{width_entry(), name_entry("Long enough name")}}});
  // Overwrites bytes in place, so the file keeps its length and the other offsets stay valid.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // Entries start at 10; the name is the second entry (22), its value field at 30.
  struct Case {
    // An entry has 12 bytes, with its count at + 4 and its value at + 8, so the name's count is at
    // 22 + 4 = 26. Setting that count to the file's size makes the text run past the end, since it
    // does not start at 0. In the one-entry file, the link to the next directory follows the entry
    // at 10 + 12 = 22, and 8 is where that same directory begins.
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"shorter than a header", "II*\0\x08\0\0"},
      {"first directory beyond the end", with(4, le32(0xFFFFFFF0))},
      {"directory at the very end", with(4, le32(static_cast<uint32_t>(good.size())))},
      {"entry count beyond the end", with(8, std::string("\xFF\xFF", 2))},
      {"text offset beyond the end", with(30, le32(0xFFFFFFF0))},
      {"text longer than the file", with(26, le32(0xFFFFFFFF))},
      {"text ending past the end", with(26, le32(static_cast<uint32_t>(good.size())))},
      {"cut in the middle of the entries", good.substr(0, 25)},
      {"directory pointing to itself", tiff_bytes({RawDirectory{{width_entry()}}}).replace(22, 4, le32(8))},
  };
  // For the directory that points to itself, the call returning at all is part of the test. In
  // each case the buffer must stay as it was, without even a closing zero.
  for (const auto& c : cases) {
    auto [result, buffer] = title(c.bytes, 64);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(buffer, std::string(64, '#')) << c.what;
  }
}

TEST_F(FaxTitle, LongChainsOfDirectoriesAreFollowedOnlySoFar) {
  // The name is only in the last directory, five past the limit, so the search must give up before
  // reaching it.
  std::vector<RawDirectory> dirs(qv::faxutil::kMaxDirectories + 5, RawDirectory{{width_entry()}});
  dirs.back().entries.push_back(name_entry("Too deep"));
  EXPECT_EQ(title(tiff_bytes(dirs), 64).first, 0);
  // Shrinking drops the directory that held "Too deep". The new last one, number kMaxDirectories -
  // 1, gets a name of its own and is within reach.
  dirs.resize(qv::faxutil::kMaxDirectories - 1);
  dirs.back().entries.push_back(name_entry("Deep enough"));
  EXPECT_STREQ(title(tiff_bytes(dirs), 64).second.c_str(), "Deep enough");
}

TEST_F(FaxTitle, TheTagReaderGivesTheEntryAndItsBytes) {
  std::string file = tiff_bytes({RawDirectory{{name_entry("Hi!")}}}, /*big_endian=*/true);
  // The span only refers to the bytes of `file`, which must outlive it and the reads made through
  // it below.
  std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(file.data()), file.size());
  auto entry = qv::faxutil::FindTiffTag(bytes, kName);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->count, 4u);
  EXPECT_EQ(entry->type, kAscii);
  // Three characters and the zero make 4 bytes, the most that fit in the entry's value field. The
  // text is therefore in the entry itself and not at an offset, also with the high byte first.
  auto text = qv::faxutil::TiffEntryBytes(bytes, *entry);
  ASSERT_TRUE(text);
  // The explicit length 4 keeps the closing zero in the comparison; the literal alone would stop
  // before it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->data()), text->size()), std::string("Hi!\0", 4));
  EXPECT_FALSE(qv::faxutil::FindTiffTag(bytes, kWidth));
}

}  // namespace
