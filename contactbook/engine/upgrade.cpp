// Upgrade of an older ADDRESS table: recognise its layout, lock it, copy the directory into a new
// backup directory, convert into new files in a work directory beside it, then move them in.
#include "contactbook/upgrade.h"

#include <vector>

#include "contactbook/layouts.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "kernel/files.h"
#include "text/format.h"

namespace qv::contactbook {
namespace {

constexpr const char* kExtensions[] = {".DBF", ".DBT", ".MDX"};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Join(const std::string& dir, const std::string& name) {
  return (dir.empty() || dir.back() == '\\') ? dir + name : dir + "\\" + name;
}

// A new directory inside `dir` named BACKUP, BACKUP01, ...; "" when none could be made.
std::string MakeNumberedDirectory(const std::string& dir, const char* stem) {
  for (int n = 0; n < kBackupNames; ++n) {
    std::string name = n == 0 ? std::string(stem) : qv::text::format("%s%02d", stem, n);
    std::string path = Join(dir, name);
    if (Exists(path)) continue;
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
  }
  return "";
}

void RemoveWorkDirectory(const std::string& work, const std::string& base) {
  for (const char* ext : kExtensions) DeleteFileA(Join(work, base + ext).c_str());
  RemoveDirectoryA(work.c_str());
}

BOOL Fail(const char* what, const std::string& path) {
  DebugOutputString(4, "UpgradeAddressDatabase: %s: %s\n", what, path.c_str());
  return FALSE;
}

}  // namespace

BOOL CopyAllFiles(const std::string& source, const std::string& destination) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(Join(source, "*.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return TRUE;
  BOOL ok = TRUE;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!CopyFileA(Join(source, found.cFileName).c_str(), Join(destination, found.cFileName).c_str(), TRUE)) {
      ok = FALSE;
      break;
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return ok;
}

BOOL UpgradeAddressTable(const std::string& path, xbase::Context& context) {
  const auto slash = path.find_last_of('\\');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);

  auto current = MakeAddressLayout(6);
  switch (current->Examine(path)) {
    case LayoutCheck::Missing:
    case LayoutCheck::Match: return TRUE;
    case LayoutCheck::Unreadable: return Fail("the table cannot be read", path);
    case LayoutCheck::Other: break;
  }
  std::unique_ptr<CAddressLayout> source;
  for (int version = 5; version >= 1 && !source; --version) {
    auto layout = MakeAddressLayout(version);
    LayoutCheck check = layout->Examine(path);
    if (check == LayoutCheck::Unreadable) return Fail("the table cannot be read", path);
    if (check == LayoutCheck::Match) source = std::move(layout);
  }
  if (!source) return Fail("the table has no known layout", path);

  // The old table is read where it lies, read-only, under a file lock kept until the swap.
  xbase::Context read_context;
  read_context.settings().read_only = true;
  BOOL row = FALSE;
  if (!source->Open(path, read_context, &row)) return Fail("the table cannot be opened", path);
  if (source->Table().lock_file() != 0) {
    source->Close();
    return Fail("the table is locked", path);
  }

  const std::string backup = MakeNumberedDirectory(dir, "BACKUP");
  if (backup.empty()) {
    source->Close();
    return Fail("no backup directory could be made", dir);
  }
  if (!CopyAllFiles(dir, backup)) {
    source->Close();
    return Fail("the files could not be copied into the backup", backup);
  }
  const std::string work = MakeNumberedDirectory(dir, "UPGRADE");
  if (work.empty()) {
    source->Close();
    return Fail("no work directory could be made", dir);
  }
  const std::string converted = Join(work, base);
  BOOL ok = UpgradeAddressLayout(*source, converted, context);
  source->Close();
  if (!ok) {
    RemoveWorkDirectory(work, base);
    return Fail("the conversion failed; the table stays as it was, its copy is in", backup);
  }

  // The memo file goes in before the table, so a new table never stands beside an old memo file;
  // the old index is dropped first, since it belongs to the old table alone.
  DeleteFileA((path + ".MDX").c_str());
  if (Exists(converted + ".DBT")) {
    if (!MoveFileExA((converted + ".DBT").c_str(), (path + ".DBT").c_str(), MOVEFILE_REPLACE_EXISTING))
      return Fail("the new memo file could not be moved in", path);
  } else {
    DeleteFileA((path + ".DBT").c_str());
  }
  if (!MoveFileExA((converted + ".DBF").c_str(), (path + ".DBF").c_str(), MOVEFILE_REPLACE_EXISTING))
    return Fail("the new table could not be moved in", path);
  MoveFileExA((converted + ".MDX").c_str(), (path + ".MDX").c_str(), MOVEFILE_REPLACE_EXISTING);
  RemoveWorkDirectory(work, base);
  DebugOutputString(4, "UpgradeAddressDatabase: version %d table converted; the old files are in %s\n",
                    source->Version(), backup.c_str());
  return TRUE;
}

}  // namespace qv::contactbook

BOOL UpgradeAddressDatabase() {
  qv::xbase::Context context;
  return qv::contactbook::UpgradeAddressTable(qv::contactbook::TablePath("Address Database", "ADDRESS"), context);
}
