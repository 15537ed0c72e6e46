// ShellExecute: the verb's handler or command found through the file associations.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/errors.h"
#include "kernel/paths.h"
#include "registry/registry.h"
#include "registry/scoped_key.h"
#include "command_words.h"
#include "shell/shell.h"
#include "text_printing.h"

// Turns a document and a verb into either a print job or a running program. ShellExecuteA hands
// both to execute, which checks the document's native path, reads the extension's class and the
// verb's entries from the registry, then calls print_text_file for a handler or run_command for a
// command. Failures travel back as small SE_ERR_ codes and success as 42, cast to HINSTANCE at the
// edge. register_text_files writes the entries that lead text files to the in-process handler.
extern char** environ;

namespace qv::shell {
namespace {

using Key = qv::registry::ScopedKey;
constexpr INT_PTR kSuccess = 42;

HINSTANCE result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

// Gives nullopt for a missing key or value, for a type other than REG_SZ and for text too long for
// the buffer, so callers treat these alike, as no association.
std::optional<std::string> read_string(HKEY root, const std::string& path, const char* value) {
  Key key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return std::nullopt;
  char buffer[1024];
  // One byte is held back so that the terminator written below stays inside the buffer even when
  // the value fills the other 1023.
  DWORD type = 0, size = sizeof buffer - 1;
  if (RegQueryValueExA(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  buffer[size] = '\0';
  return std::string(buffer);
}

bool write_string(const std::string& path, const char* value, const char* text) {
  Key key;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      key.out(), nullptr) != ERROR_SUCCESS)
    return false;
  return RegSetValueExA(key.get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

INT_PTR run_command(const std::string& command, const std::filesystem::path& document) {
  std::vector<std::string> words = command_words(command, document.string());
  if (words.empty()) return SE_ERR_NOASSOC;
  DWORD error = 0;
  std::filesystem::path program = qv::kernel::to_native(words[0], &error);
  std::error_code ec;
  if (program.empty() || !std::filesystem::is_regular_file(program, ec)) return SE_ERR_FNF;
  words[0] = program.string();
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change or go away before the spawn
  // returns.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, hence the tests on rc.
  const int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc == ENOMEM) return SE_ERR_OOM;
  if (rc != 0) return SE_ERR_ACCESSDENIED;
  // The command runs on its own; its exit is collected so that it leaves no zombie.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return kSuccess;
}

INT_PTR execute(const char* operation, const char* file) {
  if (!file || !*file) return SE_ERR_FNF;
  DWORD error = 0;
  const std::filesystem::path document = qv::kernel::to_native(file, &error);
  std::error_code ec;
  if (document.empty()) return error == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : SE_ERR_FNF;
  if (!std::filesystem::is_directory(document.parent_path(), ec)) return SE_ERR_PNF;
  if (!std::filesystem::is_regular_file(document, ec)) return SE_ERR_FNF;
  const std::string extension = document.extension().string();
  if (extension.empty()) return SE_ERR_NOASSOC;
  const auto file_class = read_string(HKEY_CLASSES_ROOT, extension, nullptr);
  if (!file_class || file_class->empty()) return SE_ERR_NOASSOC;
  const std::string verb_key = *file_class + "\\shell\\" + (operation && *operation ? operation : "open");
  // A Handler value wins over a command subkey, and a name other than PrintText ends here without
  // trying the command.
  if (auto handler = read_string(HKEY_CLASSES_ROOT, verb_key, "Handler")) {
    if (*handler == "PrintText") return print_text_file(document) ? kSuccess : SE_ERR_ACCESSDENIED;
    return SE_ERR_NOASSOC;
  }
  const auto command = read_string(HKEY_CLASSES_ROOT, verb_key + "\\command", nullptr);
  if (!command) return SE_ERR_NOASSOC;
  return run_command(*command, document);
}

}  // namespace

// The %1 test runs on a finished word, after splitting, so a document path with blanks stays one
// argument, while --in=%1 is left as it is. Quotes may open in mid-word: a"b c"d gives ab cd, ""
// gives an empty word, and an unclosed quote runs to the end of the command.
std::vector<std::string> command_words(const std::string& command, const std::string& document) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    if (i >= command.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < command.size() && (quoted || (command[i] != ' ' && command[i] != '\t')); ++i) {
      if (command[i] == '"')
        quoted = !quoted;
      else
        word += command[i];
    }
    words.push_back(words.empty() || word != "%1" ? word : document);
  }
  return words;
}

bool register_text_files() {
  return write_string(".TXT", nullptr, "txtfile") && write_string("txtfile", nullptr, "Text Document") &&
         write_string("txtfile\\shell\\print", "Handler", "PrintText");
}

}  // namespace qv::shell

extern "C" HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR, LPCSTR, INT) {
  try {
    return qv::shell::result(qv::shell::execute(lpOperation, lpFile));
  } catch (const std::bad_alloc&) {
    return qv::shell::result(SE_ERR_OOM);
  }
}
