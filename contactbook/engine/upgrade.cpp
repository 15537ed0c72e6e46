// Upgrade of an older ADDRESS table: recognise its layout, lock it, copy the directory into a new
// backup directory, convert the backup's copy into a work directory beside the table, then move
// the new files in. A journal in the work directory lets the next start finish or undo a swap that
// a dying process left half done, so the directory always ends with one whole table.
//
// The work directory "UPGRADE" holds the new ADDRESS.DBF, .DBT and .MDX and, once they are
// complete, the journal "SWAP" (the backup directory's path). Without SWAP its files are discarded;
// with it every new file is either still in the work directory or already in place, and the swap
// is taken to its end. Whoever upgrades or recovers holds a private lock byte on the table file in
// place and on the new one, so two processes never work on one directory.
#include "contactbook/upgrade.h"

#include <memory>
#include <vector>

#include "contactbook/layouts.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "kernel/files.h"
#include "kernel/handles.h"
#include "kernel/threads.h"
#include "text/format.h"
#include "xbase/context.h"

namespace qv::contactbook::testing {
namespace {
UpgradeFileHook& Hook() {
  static UpgradeFileHook hook;
  return hook;
}
}  // namespace

void set_upgrade_file_hook(UpgradeFileHook hook) { Hook() = std::move(hook); }

}  // namespace qv::contactbook::testing

namespace {

constexpr const char* kWorkName = "UPGRADE";
constexpr const char* kJournal = "SWAP";
// The lock byte lies beyond the engine's lock ranges, so it never meets a row or file lock.
constexpr DWORD kLockOffsetHigh = 1;
constexpr int kLockAttempts = 40;
constexpr DWORD kLockRetryMs = 50;

bool Refused(const char* kind, const std::string& path) {
  auto& hook = qv::contactbook::testing::Hook();
  if (hook && hook(kind, path)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
  }
  return false;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Join(const std::string& dir, const std::string& name) {
  return (dir.empty() || dir.back() == '\\' || dir.back() == '/') ? dir + name : dir + "\\" + name;
}

bool Move(const std::string& from, const std::string& to) {
  return !Refused("move", to) && MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool Delete(const std::string& path) { return !Refused("delete", path) && DeleteFileA(path.c_str()); }

bool Copy(const std::string& from, const std::string& to) {
  return !Refused("copy", to) && CopyFileA(from.c_str(), to.c_str(), TRUE);
}

bool MakeDirectory(const std::string& path) {
  return !Refused("mkdir", path) && CreateDirectoryA(path.c_str(), nullptr);
}

BOOL Fail(const char* what, const std::string& path) {
  DebugOutputString(4, "UpgradeAddressDatabase: %s: %s\n", what, path.c_str());
  return FALSE;
}

// The first free name of BACKUP, BACKUP01, BACKUP02, ...; a file takes a name as a directory does.
std::string FreeBackupName(const std::string& dir) {
  for (int n = 0;; ++n) {
    std::string path = Join(dir, n == 0 ? std::string("BACKUP") : qv::text::format("BACKUP%02d", n));
    if (!Exists(path)) return path;
  }
}

// The private lock byte of one table file, held as long as the object lives.
class TableFileLock {
 public:
  TableFileLock() = default;
  TableFileLock(const TableFileLock&) = delete;
  TableFileLock& operator=(const TableFileLock&) = delete;
  ~TableFileLock() { Release(); }

  // Tries for a bounded time; false when the file is missing or another process holds the byte.
  bool Take(const std::string& file) {
    Release();
    handle_ = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
      if (LockFile(handle_, 0, kLockOffsetHigh, 1, 0)) return true;
      Sleep(kLockRetryMs);
    }
    Release();
    return false;
  }

  void Release() {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    UnlockFile(handle_, 0, kLockOffsetHigh, 1, 0);
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  if (Refused("write", path)) return false;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(h);
  CloseHandle(h);
  return ok;
}

std::string ReadSmallFile(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string bytes(4 * MAX_PATH, '\0');
  DWORD read = 0;
  if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  CloseHandle(h);
  bytes.resize(read);
  return bytes;
}

bool Flush(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = FlushFileBuffers(h);
  CloseHandle(h);
  return ok;
}

// The swap between the directory and its work directory.
class Swap {
 public:
  Swap(std::string dir, std::string work) : dir_(std::move(dir)), work_(std::move(work)) {}

  std::string Here(const char* ext) const { return Join(dir_, std::string("ADDRESS") + ext); }
  std::string New(const char* ext) const { return Join(work_, std::string("ADDRESS") + ext); }
  std::string Journal() const { return Join(work_, kJournal); }

  // Makes the swap certain: the new files are on disk, then the journal names the backup.
  bool Begin(const std::string& backup) {
    for (const char* ext : {".DBF", ".DBT", ".MDX"}) {
      if (Exists(New(ext)) && !Flush(New(ext))) return false;
    }
    const std::string pending = Journal() + ".TMP";
    if (!WriteWholeFile(pending, backup)) return false;
    return Move(pending, Journal());
  }

  // Moves every new file that is still in the work directory into place: the old index (which
  // belongs to the old table alone) out of the way first, then the memo file, then the table. On
  // failure the old table is put back. True when the new table stands.
  bool Finish() {
    if (Exists(New(".DBF"))) {
      if (Exists(New(".MDX")) && Exists(Here(".MDX")) && !Delete(Here(".MDX"))) return PutBack();
      if (Exists(New(".DBT")) && !Move(New(".DBT"), Here(".DBT"))) return PutBack();
      if (!Move(New(".DBF"), Here(".DBF"))) return PutBack();
    }
    // The table is whole without its index: the first open builds it.
    if (Exists(New(".MDX")) && !Move(New(".MDX"), Here(".MDX"))) Delete(New(".MDX"));
    Delete(Journal());
    Discard();
    return true;
  }

  // The table file has not moved: takes the new memo file back and restores what is missing of
  // the old files from the backup. Each step keeps every new file in the work directory or in
  // place, so while the journal stands a later Finish can still complete the swap; the journal
  // goes only once the old table is back whole.
  bool PutBack() {
    const std::string backup = ReadSmallFile(Journal());
    if (backup.empty() || !Exists(backup)) return false;
    if (!Exists(New(".DBT")) && Exists(Here(".DBT")) && !Move(Here(".DBT"), New(".DBT"))) return false;
    for (const char* ext : {".DBT", ".MDX"}) {
      const std::string old = Join(backup, std::string("ADDRESS") + ext);
      if (Exists(Here(ext)) || !Exists(old)) continue;
      const std::string restored = New(ext) + ".OLD";
      DeleteFileA(restored.c_str());
      if (!Copy(old, restored) || !Move(restored, Here(ext))) return false;
    }
    if (!Delete(Journal())) return false;
    Discard();
    return false;
  }

  // Removes the work directory with the files the upgrade puts there; anything else keeps it.
  void Discard() {
    DeleteMatchingFiles(work_.c_str(), "ADDRESS.*");
    DeleteMatchingFiles(work_.c_str(), "SWAP*");
    RemoveDirectoryA(work_.c_str());
  }

 private:

  std::string dir_, work_;
};

// Finishes or discards what a process that died left in the work directory. False when it stays.
bool Recover(const std::string& dir, TableFileLock& new_lock) {
  const std::string work = Join(dir, kWorkName);
  Swap swap(dir, work);
  if (!Exists(swap.Journal())) {
    swap.Discard();
    return !Exists(work);
  }
  // The new table file may move in: hold its lock byte too, so nobody takes the directory then.
  if (Exists(swap.New(".DBF")) && !new_lock.Take(swap.New(".DBF"))) return false;
  DebugOutputString(4, "UpgradeAddressDatabase: finishing an interrupted swap in %s\n", dir.c_str());
  swap.Finish();
  return !Exists(work);
}

}  // namespace

BOOL CopyAllFiles(LPCSTR lpszSource, LPCSTR lpszDestination) {
  const std::string source = lpszSource ? lpszSource : "", destination = lpszDestination ? lpszDestination : "";
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(Join(source, "*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return TRUE;
  BOOL ok = TRUE;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!Copy(Join(source, found.cFileName), Join(destination, found.cFileName))) {
      ok = FALSE;
      break;
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return ok;
}

BOOL DeleteMatchingFiles(LPCSTR lpszDirectory, LPCSTR lpszPattern) {
  const std::string dir = lpszDirectory ? lpszDirectory : "";
  // The names are gathered first, so that deleting never disturbs the listing.
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(Join(dir, lpszPattern ? lpszPattern : "").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return TRUE;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  for (const std::string& name : names) {
    if (!Delete(Join(dir, name))) return FALSE;
  }
  return TRUE;
}

BOOL UpgradeAddressDatabase(LPCSTR lpszDirectory) {
  const std::string dir = lpszDirectory ? lpszDirectory : "";
  const std::string table_file = Join(dir, "ADDRESS.DBF");
  if (!Exists(table_file)) return FALSE;  // nothing to check: the first open creates the table

  TableFileLock lock, new_lock;
  if (!lock.Take(table_file)) return Fail("another process is upgrading the table", dir);
  if (Exists(Join(dir, kWorkName))) {
    if (!Recover(dir, new_lock)) return Fail("an interrupted upgrade could not be finished", dir);
    // The table file in place may be another file now.
    new_lock.Release();
    if (!lock.Take(table_file)) return Fail("another process is upgrading the table", dir);
  }

  qv::xbase::Context context;
  CAddressLayoutV6 current;
  if (current.Detect(dir.c_str())) return TRUE;
  std::unique_ptr<CAddressLayout> source;
  for (int version = 5; version >= 1 && !source; --version) {
    auto candidate = MakeAddressLayout(version);
    if (candidate->Detect(dir.c_str())) source = std::move(candidate);
  }
  // A table of no known layout may be anybody's: it stays as it is.
  if (!source) return Fail("the table has no known layout", dir);

  // Nobody writes the old table from here to the swap.
  qv::xbase::Context read_context;
  read_context.settings().read_only = true;
  qv::xbase::Table old_table;
  if (old_table.open(read_context, Join(dir, "ADDRESS")) != 0 || old_table.lock_file() != 0)
    return Fail("the table cannot be opened and locked", dir);
  // A table without a live row cannot be converted; it stays, and is not copied again each start.
  bool live = old_table.top() == qv::xbase::kOk;
  while (live && old_table.deleted()) live = old_table.skip(1) == qv::xbase::kOk && !old_table.eof();
  if (!live) return Fail("the table has no row that is not deleted", dir);

  const std::string backup = FreeBackupName(dir);
  if (!MakeDirectory(backup)) return Fail("no backup directory could be made", backup);
  if (!CopyAllFiles(dir.c_str(), backup.c_str())) return Fail("the files could not be copied into the backup", backup);

  const std::string work = Join(dir, kWorkName);
  if (!MakeDirectory(work)) return Fail("no work directory could be made", work);
  Swap swap(dir, work);
  BOOL converted = current.Upgrade(backup.c_str(), work.c_str(), *source, context);
  context.close_all();
  // The old table stays in place when it cannot be converted; its copy is in the backup.
  if (!converted) {
    swap.Discard();
    return Fail("the conversion failed; the table stays as it was, its copy is in", backup);
  }
  if (!new_lock.Take(swap.New(".DBF")) || !swap.Begin(backup)) {
    swap.Discard();
    return Fail("the new table could not be made ready", work);
  }
  if (!swap.Finish()) return Fail("the new table could not be moved in", dir);
  DebugOutputString(4, "UpgradeAddressDatabase: the table was converted; the old files are in %s\n", backup.c_str());
  return TRUE;
}
