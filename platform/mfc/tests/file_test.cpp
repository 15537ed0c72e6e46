// CFile, CStdioFile and CMemFile: open flags, share modes, errors as CFileException causes,
// status, text lines, and memory files.
#include "mfc/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "archive_classes.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "temp_root.h"

namespace {

using namespace std::string_literals;

// The cause of the CFileException that f throws (-1 when it throws none).
template <class F>
int FileCause(F f) {
  // Works as ArchiveCause does in the archive tests: the cause is read before Delete, and
  // exceptions of other types pass through.
  try {
    f();
  } catch (CFileException* e) {
    int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

// Each test gets a fresh fixture and with it its own temporary root, whose drive_c() directory
// appears to the code under test as C:. Native and Put reach the files without going through
// CFile, so a fault there cannot hide itself.
class Files : public ::testing::Test {
 protected:
  std::string Native(const char* name) { return qv::test::read_file(root_.drive_c() / name); }
  void Put(const char* name, const std::string& bytes) { qv::test::write_file(root_.drive_c() / name, bytes); }
  qv::test::TempRoot root_;
};

}  // namespace

TEST_F(Files, CreateTruncatesAndNoTruncateKeeps) {
  {
    // The block closes the file before Native reads it from outside.
    CFile f("C:\\LOG.BIN", CFile::modeCreate | CFile::modeWrite);
    f.Write("hello", 5);
  }
  EXPECT_EQ(Native("LOG.BIN"), "hello");
  {
    // The lower-case name must reach the file created as LOG.BIN. modeNoTruncate keeps its five
    // bytes, so SeekToEnd returns 5 and the write appends.
    CFile f("C:\\log.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    EXPECT_EQ(f.GetLength(), 5u);
    EXPECT_EQ(f.SeekToEnd(), 5u);
    f.Write(" world", 6);
    f.SeekToBegin();
    // Zero-filled, because Read adds no terminator and the string comparison below needs one after
    // the 11 bytes.
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 11u);
    EXPECT_STREQ(buf, "hello world");
    f.Close();
    EXPECT_EQ(f.m_hFile, CFile::hFileNull);
  }
  // Without modeNoTruncate the same create flag empties the existing file.
  CFile f("C:\\LOG.BIN", CFile::modeCreate | CFile::modeWrite);
  EXPECT_EQ(f.GetLength(), 0u);
}

TEST_F(Files, OpenFailuresGiveTheCauseAndTheWindowsError) {
  CFile f;
  CFileException error;
  // Open reports failure by returning FALSE and filling the exception object passed in, whereas
  // the constructor used below throws. A missing file and a missing directory give different
  // causes.
  EXPECT_FALSE(f.Open("C:\\MISSING.LOG", CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(error.m_strFileName, "C:\\MISSING.LOG");
  EXPECT_FALSE(f.Open("C:\\NO\\DIR\\X.LOG", CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::badPath);
  EXPECT_EQ(FileCause([] { CFile g("C:\\MISSING.LOG", CFile::modeRead); }), CFileException::fileNotFound);
}

TEST_F(Files, ShareModesHoldBetweenHandles) {
  Put("SHARED.LOG", "data");
  struct Case { UINT first; UINT second; bool opens; };
  // Each open has to tolerate the other. In the first row the earlier handle forbids writing. In
  // the last row the later one does, while the earlier handle already has write access, so it
  // fails as well. shareCompat shuts out the second reader, as shareExclusive does.
  const Case cases[] = {
      {CFile::modeRead | CFile::shareDenyWrite, CFile::modeWrite | CFile::shareDenyNone, false},
      {CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyWrite, true},
      {CFile::modeReadWrite | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyNone, false},
      {CFile::modeRead | CFile::shareCompat, CFile::modeRead | CFile::shareDenyNone, false},
      {CFile::modeRead | CFile::shareDenyRead, CFile::modeRead | CFile::shareDenyNone, false},
      {CFile::modeRead | CFile::shareDenyNone, CFile::modeReadWrite | CFile::shareDenyNone, true},
      {CFile::modeWrite | CFile::shareDenyNone, CFile::modeRead | CFile::shareDenyWrite, false},
  };
  for (const Case& c : cases) {
    // Both files are local to the loop, so their handles are closed before the next pair is tried.
    CFile first;
    ASSERT_TRUE(first.Open("C:\\SHARED.LOG", c.first));
    CFile second;
    CFileException error;
    EXPECT_EQ(second.Open("C:\\shared.log", c.second, &error) != FALSE, c.opens) << c.first << " " << c.second;
    if (!c.opens) {
      EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
      EXPECT_EQ(error.m_lOsError, ERROR_SHARING_VIOLATION);
    }
  }
}

TEST_F(Files, SeekLengthAndStatus) {
  CFile f("C:\\DATA.BIN", CFile::modeCreate | CFile::modeReadWrite);
  f.Write("0123456789", 10);
  // Offsets are signed and relative to the given origin: 10 - 3 = 7, and then 7 + 2 = 9. A target
  // before the start of the file throws badSeek.
  EXPECT_EQ(f.Seek(-3, CFile::end), 7);
  EXPECT_EQ(f.GetPosition(), 7u);
  EXPECT_EQ(f.Seek(2, CFile::current), 9);
  EXPECT_EQ(FileCause([&] { f.Seek(-20, CFile::begin); }), CFileException::badSeek);
  f.SetLength(4);
  EXPECT_EQ(f.GetLength(), 4u);
  f.Flush();

  CFileStatus status;
  ASSERT_TRUE(f.GetStatus(status));
  EXPECT_EQ(status.m_size, 4);
  EXPECT_GT(status.m_mtime.GetTime(), 0);
  EXPECT_EQ(f.GetFileName(), "DATA.BIN");
  EXPECT_EQ(f.GetFileTitle(), "DATA");
  EXPECT_EQ(f.GetFilePath(), "C:\\DATA.BIN");
  f.Close();

  ASSERT_TRUE(CFile::GetStatus("c:\\data.bin", status));
  EXPECT_EQ(status.m_size, 4);
  // The drive letter comes back in upper case, and the rest of the path keeps the spelling that
  // was passed in.
  EXPECT_STREQ(status.m_szFullName, "C:\\data.bin");
  EXPECT_FALSE(status.m_attribute & CFile::directory);
  EXPECT_FALSE(CFile::GetStatus("C:\\NONE.BIN", status));
}

TEST_F(Files, RenameRemoveAndAbort) {
  Put("A.TXT", "x");
  CFile::Rename("C:\\A.TXT", "C:\\B.TXT");
  EXPECT_EQ(Native("B.TXT"), "x");
  CFile::Remove("C:\\B.TXT");
  EXPECT_EQ(FileCause([] { CFile::Remove("C:\\B.TXT"); }), CFileException::fileNotFound);
  EXPECT_EQ(FileCause([] { CFile::Rename("C:\\B.TXT", "C:\\C.TXT"); }), CFileException::fileNotFound);

  // Opened exclusively so that the second open further down can succeed only after Abort has
  // released the handle.
  CFile f("C:\\D.TXT", CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
  f.Abort();
  EXPECT_EQ(f.m_hFile, CFile::hFileNull);
  CFile again;
  EXPECT_TRUE(again.Open("C:\\D.TXT", CFile::modeWrite | CFile::shareExclusive));  // the handle is gone
}

TEST_F(Files, ArchiveOverAFileReadsBackWhatItWrote) {
  auto call = std::make_unique<CCLogInfo>();
  call->m_strComments = "Ring back";
  {
    CFile f("C:\\CALL.LOG", CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    CArchive ar(&f, CArchive::store, 512);
    StoreCallLog(ar, {call.get()});
    // The archive closes before the file so that its buffered bytes still have somewhere to go.
    ar.Close();
    f.Close();
  }
  // An empty comment makes 343 bytes, as the archive tests work out. The nine characters of "Ring
  // back" add nine more, since the length byte is there in both cases.
  EXPECT_EQ(Native("CALL.LOG").size(), 352u);
  CFile f("C:\\CALL.LOG", CFile::modeRead | CFile::shareDenyWrite);
  CArchive ar(&f, CArchive::load, 512);
  std::vector<std::unique_ptr<CCLogInfo>> calls;
  LoadCallLog(ar, calls);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->m_strComments, "Ring back");
}

TEST_F(Files, StdioTextModeTranslatesLineEnds) {
  {
    CStdioFile f("C:\\NOTES.TXT", CFile::modeCreate | CFile::modeWrite);
    f.WriteString("first\nsecond\n");
    f.WriteString("last");
  }
  EXPECT_EQ(Native("NOTES.TXT"), "first\r\nsecond\r\nlast");

  CStdioFile f("C:\\NOTES.TXT", CFile::modeRead);
  CString line;
  ASSERT_TRUE(f.ReadString(line));
  // Reading into a CString drops the line end, while the buffer form below keeps it as a single
  // "\n".
  EXPECT_EQ(line, "first");
  // Five characters plus CR LF make 7, although the text seen by the caller is shorter.
  EXPECT_EQ(f.GetPosition(), 7u);  // the file position counts the CR LF
  char buf[32];
  ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "second\n");
  // A last line without a line end still counts as a line; the next call is the one that reports
  // the end.
  ASSERT_TRUE(f.ReadString(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(f.ReadString(line));
  EXPECT_EQ(f.ReadString(buf, sizeof buf), nullptr);
}

TEST_F(Files, StdioReadsLoneCarriageReturnsAndBinaryModeAsTheyAre) {
  Put("MIXED.TXT", "a\rb\r\nc\n\nd");
  CStdioFile text("C:\\MIXED.TXT", CFile::modeRead | CFile::shareDenyWrite);
  CString line;
  std::string lines;
  while (text.ReadString(line)) lines += std::string(line) + "|";
  // In text mode CR LF becomes one line end and a lone CR stays in the text. The two LFs in a row
  // produce the empty line between the bars.
  EXPECT_EQ(lines, "a\rb|c||d|");

  // Opens while the text handle is still open, which works because both just read and deny
  // writing.
  CStdioFile binary("C:\\MIXED.TXT", CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
  char buf[4];
  // A buffer of four takes three characters and the NUL, so the line is split and the next call
  // returns its remaining CR LF untranslated.
  ASSERT_NE(binary.ReadString(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "a\rb");  // cut to the buffer
  ASSERT_NE(binary.ReadString(buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "\r\n");
  EXPECT_EQ(binary.Seek(0, CFile::begin), 0);
  char all[16] = {};
  // All nine bytes come back after the seek, so nothing left from the earlier line reads is lost
  // or repeated.
  EXPECT_EQ(binary.Read(all, sizeof all), 9u);
}

TEST(MemFile, GrowsZeroFillsAndHandsItsBufferOver) {
  CMemFile f(16);
  f.Write("abc", 3);
  // Seeking past the end does not change the length; the write that follows does, and fills the
  // gap at 3 to 9 with seven zeros.
  f.Seek(10, CFile::begin);
  f.Write("z", 1);
  EXPECT_EQ(f.GetLength(), 11u);
  char buf[11];
  f.SeekToBegin();
  ASSERT_EQ(f.Read(buf, sizeof buf), 11u);
  EXPECT_EQ(std::string(buf, 11), "abc\0\0\0\0\0\0\0z"s);
  EXPECT_EQ(f.Read(buf, 1), 0u);
  f.SetLength(2);
  // The position stood at 11 and is pulled back to the new end, so it does not point past the
  // data.
  EXPECT_EQ(f.GetPosition(), 2u);
  BYTE* detached = f.Detach();
  ASSERT_NE(detached, nullptr);
  EXPECT_EQ(detached[1], 'b');
  // Detach hands the buffer to the caller, who releases it with free and not with delete. The file
  // is empty afterwards.
  std::free(detached);
  EXPECT_EQ(f.GetLength(), 0u);
}

TEST(MemFile, AttachedFixedBufferReadsItsBytesAndCannotGrow) {
  BYTE bytes[4] = {1, 2, 3, 4};
  // The file works directly on the caller's array, and without a growth step its four bytes are
  // the limit.
  CMemFile f(bytes, sizeof bytes);
  EXPECT_EQ(f.GetLength(), 4u);
  f.Seek(2, CFile::begin);
  // Fills the last two bytes exactly, so the write of one more byte below is the first that would
  // need to grow.
  f.Write("\x09\x09", 2);
  EXPECT_EQ(bytes[3], 9);
  bool threw = false;
  try {
    f.Write("x", 1);
  } catch (CMemoryException* e) {
    threw = true;
    // Delete is called as for any other caught exception, even though the memory exception is a
    // shared object that survives it.
    e->Delete();
  }
  EXPECT_TRUE(threw);
  EXPECT_EQ(f.Detach(), bytes);  // not freed by the file
}
