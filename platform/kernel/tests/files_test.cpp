// CreateFile dispositions, share modes and byte-range locks between handles and processes,
// transfers, and the by-name file operations.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "kernel/errors.h"
#include "kernel/files.h"
#include "temp_root.h"

namespace {

// Runs the Win32 file calls on a temporary drive C and checks both what they return and what the
// native files then hold. Each test makes its own TempRoot, under which a name such as C:\F.DAT is
// looked up without regard to case. Checks that need a second process fork one, either through
// in_child or with pipes that keep the two in step. The last error is read straight after the call
// it belongs to, before another call can replace it.
HANDLE open_file(const char* name, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs fn in a forked child and returns its exit code. The child sees its own handle table, but
// opens files afresh: inherited descriptors keep the parent's marks, as they share the parent's
// open file descriptions.
int in_child(const std::function<int()>& fn) {
  const pid_t pid = fork();
  // _exit skips the destructors of objects copied from the parent and gtest's own reporting. A
  // failed EXPECT inside fn would therefore not reach the parent, so fn must tell its result
  // through the returned code.
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives 255, so a crash is not taken for the 0 of success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

TEST(FileOpen, DispositionsOnExistingAndMissingFiles) {
  const struct {
    DWORD disposition;
    bool exists;
    bool opens;
    // Set on some successes too: CREATE_ALWAYS and OPEN_ALWAYS open an existing file and still
    // report ERROR_ALREADY_EXISTS.
    DWORD error;   // last error after the call
    bool keeps;    // the old content survives
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, false},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, true},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, false},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, false},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, false},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, true},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, false},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, true},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, false},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, false},
  };
  for (const auto& c : cases) {
    // A fresh root for each row, or a file made by one row would already exist for the next.
    qv::test::TempRoot root;
    const auto native = root.drive_c() / "f.dat";
    if (c.exists) qv::test::write_file(native, "old");
    HANDLE h = open_file("C:\\F.DAT", kRW, 0, c.disposition);
    // Taken before the EXPECT lines and CloseHandle, which could change it.
    const DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
    EXPECT_EQ(error, c.error) << c.disposition << " " << c.exists;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // Only a missing file that was not opened leaves nothing to read. A refused CREATE_NEW is
    // still checked, as it must leave "old" in place.
    if (c.opens || c.exists) {
      EXPECT_EQ(qv::test::read_file(native), c.keeps ? "old" : "") << c.disposition;
    }
  }
}

TEST(FileOpen, ShareModesConflictBetweenHandles) {
  const struct {
    // The rule works both ways: each handle's access must be allowed by the other's share mode. In
    // the fourth row the first handle lets others read, but the second allows only readers while
    // the first already holds write access, so the second open fails. An access of 0 asks for
    // neither reading nor writing, so even two share modes of 0 do not clash.
    DWORD first_access, first_share, second_access, second_share;
    bool second_opens;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, kShareRW, false},        // first denies write
      {GENERIC_READ, kShareRW, GENERIC_WRITE, kShareRW, true},
      {GENERIC_WRITE, kShareRW, GENERIC_READ, FILE_SHARE_READ, false},        // second denies write
      {GENERIC_READ, 0, GENERIC_READ, kShareRW, false},                       // exclusive
      {kRW, FILE_SHARE_READ, GENERIC_READ, kShareRW, true},
      {kRW, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},           // second denies the writer
      {0, 0, kRW, 0, true},                                                    // query-only handle
  };
  for (const auto& c : cases) {
    qv::test::TempRoot root;
    qv::test::write_file(root.drive_c() / "shared.dbf", "x");
    HANDLE first = open_file("C:\\SHARED.DBF", c.first_access, c.first_share);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Spelled in another case than the first open, so the conflict must be found by the file and
    // not by the text of its name.
    HANDLE second = open_file("c:\\shared.dbf", c.second_access, c.second_share);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens)
        << std::hex << c.first_access << "/" << c.first_share << " then " << c.second_access << "/"
        << c.second_share;
    if (second == INVALID_HANDLE_VALUE)
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    else
      CloseHandle(second);
    CloseHandle(first);
  }
}

TEST(FileOpen, ShareModesHoldAcrossProcesses) {
  qv::test::TempRoot root;
  qv::test::write_file(root.drive_c() / "address.dbf", "x");
  HANDLE h = open_file("C:\\ADDRESS.DBF", GENERIC_READ, FILE_SHARE_READ);  // denies writers
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The child's codes: 1 when a writer got in, 2 when it was refused with another error, 3 when a
  // reader that fits the parent's share mode was refused.
  const int child = in_child([] {
    HANDLE w = open_file("C:\\ADDRESS.DBF", kRW, kShareRW);
    if (w != INVALID_HANDLE_VALUE) return 1;
    if (GetLastError() != ERROR_SHARING_VIOLATION) return 2;
    HANDLE r = open_file("C:\\ADDRESS.DBF", GENERIC_READ, FILE_SHARE_READ);
    return r == INVALID_HANDLE_VALUE ? 3 : 0;
  });
  EXPECT_EQ(child, 0);
  // And the other way round: a child holding the file exclusively keeps the parent out.
  CloseHandle(h);
  // Two pipes order the steps: the child reports on ready once it has tried its open, then keeps
  // the file until the parent writes to done.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    HANDLE x = open_file("C:\\ADDRESS.DBF", kRW, 0);
    char c = x == INVALID_HANDLE_VALUE ? 'n' : 'y';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has tried its open; without this the parent's open could come first and
  // succeed.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(open_file("C:\\ADDRESS.DBF", GENERIC_READ, kShareRW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  (void)!write(done[1], &c, 1);
  // The child never closes x, so its exit alone must give up the exclusive hold. Waiting for that
  // exit comes before the open that has to succeed.
  waitpid(pid, nullptr, 0);
  h = open_file("C:\\ADDRESS.DBF", GENERIC_READ, kShareRW);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST(FileIo, ReadsWritesSeeksAndChecksAccess) {
  qv::test::TempRoot root;
  HANDLE h = open_file("C:\\io.bin", kRW, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  // Five bytes back from the end of 11 is offset 6, where "world" starts.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  // Passed by pointer, this is the upper half of a 64-bit distance, so it must be 0 for the seek
  // to land on 5.
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
  // Cuts the file at the current position, 5, which leaves "hello".
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_TRUE(FlushFileBuffers(h));
  CloseHandle(h);

  h = open_file("C:\\IO.BIN", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(h));
  CloseHandle(h);
  // Still "hello": neither the refused write nor the refused SetEndOfFile touched the file.
  EXPECT_EQ(qv::test::read_file(root.drive_c() / "io.bin"), "hello");
}

TEST(Handles, StaleAndWrongKindHandlesAreInvalid) {
  qv::test::TempRoot root;
  HANDLE h = open_file("C:\\h.txt", kRW, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(WriteFile(dup, "x", 1, &n, nullptr));  // the duplicate keeps the file open
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(CloseHandle(nullptr));

  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA("C:\\*.*", &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The search handle is open but is no file, and it gets the same error as a closed handle.
  EXPECT_FALSE(ReadFile(find, &fd, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(find));  // CloseHandle closes any kind of kernel object
  CloseHandle(dup);
}

TEST(LockFile, RangesConflictBetweenHandlesAndBlockTheirBytes) {
  qv::test::TempRoot root;
  qv::test::write_file(root.drive_c() / "t.dbf", std::string(100, 'r'));
  HANDLE a = open_file("C:\\T.DBF", kRW, kShareRW);
  HANDLE b = open_file("C:\\T.DBF", kRW, kShareRW);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);

  // Offset and length each come as a low and a high half, so this locks bytes 10 to 19.
  ASSERT_TRUE(LockFile(a, 10, 0, 10, 0));
  EXPECT_FALSE(LockFile(a, 15, 0, 2, 0));  // a handle cannot overlap its own lock
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  // Bytes 19 to 23 share just byte 19 with a's lock, which is enough to refuse it.
  EXPECT_FALSE(LockFile(b, 19, 0, 5, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  EXPECT_TRUE(LockFile(b, 20, 0, 5, 0));  // adjacent is fine
  EXPECT_TRUE(LockFile(b, 0xEFFFFFFF, 0, 1, 0));  // beyond the end of the file

  char buf[4];
  DWORD n = 0;
  SetFilePointer(b, 12, nullptr, FILE_BEGIN);
  // Locks bind reads as well: bytes 12 to 15 lie inside a's range.
  EXPECT_FALSE(ReadFile(b, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  SetFilePointer(a, 12, nullptr, FILE_BEGIN);
  EXPECT_TRUE(ReadFile(a, buf, 4, &n, nullptr));  // the holder reads its own range

  EXPECT_FALSE(UnlockFile(a, 10, 0, 5, 0));  // only the exact range unlocks
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_TRUE(UnlockFile(a, 10, 0, 10, 0));
  EXPECT_TRUE(LockFile(b, 10, 0, 10, 0));

  // The parent's b now holds byte 12, so the child must be refused there, while byte 50 is free.
  // Codes 1 to 4 name the step that failed.
  const int child = in_child([] {
    HANDLE c = open_file("C:\\T.DBF", kRW, kShareRW);
    if (c == INVALID_HANDLE_VALUE) return 1;
    if (LockFile(c, 12, 0, 1, 0)) return 2;
    if (GetLastError() != ERROR_LOCK_VIOLATION) return 3;
    if (!LockFile(c, 50, 0, 1, 0)) return 4;
    return 0;
  });
  EXPECT_EQ(child, 0);
  CloseHandle(b);  // closing releases every lock of the handle
  // Bytes 10 to 29 span both of b's former ranges, 10 to 19 and 20 to 24, so this succeeds only if
  // closing b dropped the two of them.
  EXPECT_TRUE(LockFile(a, 10, 0, 20, 0));
  CloseHandle(a);
}

TEST(FileNames, DeleteCopyMoveFollowWindowsRules) {
  qv::test::TempRoot root;
  qv::test::write_file(root.drive_c() / "src.txt", "payload");

  // Shares reading only; without FILE_SHARE_DELETE the file can be neither deleted nor moved while
  // this handle is open.
  HANDLE open = open_file("C:\\SRC.TXT", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_FALSE(DeleteFileA("C:\\src.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileA("C:\\src.txt", "C:\\moved.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(CopyFileA("C:\\SRC.TXT", "C:\\copy.txt", TRUE));  // readers may share
  EXPECT_FALSE(CopyFileA("C:\\SRC.TXT", "C:\\COPY.TXT", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  CloseHandle(open);
  EXPECT_EQ(qv::test::read_file(root.drive_c() / "copy.txt"), "payload");

  // With the handle closed, only the existing target stands in the way. A move reports
  // ERROR_ALREADY_EXISTS where the copy above reported ERROR_FILE_EXISTS.
  EXPECT_FALSE(MoveFileA("C:\\SRC.TXT", "C:\\COPY.TXT"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // New content, so that the target shows whether it was really replaced.
  qv::test::write_file(root.drive_c() / "src.txt", "newer");
  EXPECT_TRUE(MoveFileExA("C:\\SRC.TXT", "C:\\COPY.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(qv::test::read_file(root.drive_c() / "copy.txt"), "newer");
  // Ignoring case, the target is the source itself, which must not count as an existing file in
  // the way.
  EXPECT_TRUE(MoveFileA("C:\\copy.txt", "C:\\Copy.TXT"));  // a change of case only
  EXPECT_TRUE(std::filesystem::exists(root.drive_c() / "Copy.TXT"));

  EXPECT_TRUE(SetFileAttributesA("C:\\copy.txt", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA("C:\\copy.txt"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileA("C:\\copy.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(open_file("C:\\copy.txt", GENERIC_WRITE, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The read-only mark has to go first, or the delete below would be refused as the one above was.
  EXPECT_TRUE(SetFileAttributesA("C:\\copy.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA("C:\\copy.txt"));

  EXPECT_FALSE(DeleteFileA("C:\\copy.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing folder gives another error than a missing file in a folder that exists.
  EXPECT_FALSE(DeleteFileA("C:\\nodir\\copy.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA("C:\\copy.txt"), INVALID_FILE_ATTRIBUTES);

  HANDLE temp = CreateFileA("C:\\gone.tmp", kRW, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  CloseHandle(temp);
  EXPECT_FALSE(std::filesystem::exists(root.drive_c() / "gone.tmp"));
}
