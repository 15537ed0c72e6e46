// qvhost setup: the product's machine-wide settings in a platform root. It installs the product
// and skin resource libraries the build made, and registers them with the directories the
// libraries use. Hosts that start together on a fresh root take turns through the root's lock,
// so one sets the root up and the others find it set up.
#include <filesystem>
#include <string>
#include <vector>

#include "gdi/printers.h"
#include "kernel/files.h"
#include "kernel/whole_file.h"
#include "qvhelp/qvhelp.h"
#include "registry/repair.h"
#include "shell/shell.h"
#include "road.h"
#include "root_lock.h"
#include "tapi/simulator.h"

namespace qvhost {
namespace {

struct Skin {
  const char* name;
  const char* module;
  DWORD auto_answer;
  DWORD installs_fax_driver;
};

constexpr Skin kSkins[] = {
    {"Corvel Advanced", "CORVELA.DLL", 1, 1},
    {"Corvel Basic", "CORVELB.DLL", 0, 0},
};
constexpr const char* kDefaultSkin = "Corvel Advanced";
constexpr const char* kModules[] = {"QVRES.DLL", "CALLLOG.DLL", "CORVELA.DLL", "CORVELB.DLL"};

std::string installed(const char* file) { return std::string(kInstallDir) + "\\" + file; }

bool is_directory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Puts a module from the build's resource directory (a native path) into the install directory.
// The new file takes the old one's place whole, so a host that has the module loaded keeps
// reading the bytes it loaded; a module that is already the build's is left alone.
bool install_module(Road& road, const char* file, const std::string& directory = kInstallDir) {
  const std::string from = std::string(QVHOST_RESOURCE_DIR) + "/" + file;
  const std::string to = directory + "\\" + file;
  const auto bytes = qv::kernel::read_whole_file(from);
  if (!road.check(bytes && !bytes->empty(), "read " + from,
                  bytes ? "the build has not made it" : error_text(GetLastError())))
    return false;
  if (qv::kernel::read_whole_file(native(to)) == bytes) {
    road.step("%s is installed", native(to).c_str());
    return true;
  }
  if (!road.attempt("install " + native(to), [&] { return qv::kernel::replace_file_atomically(native(to), *bytes); }))
    return false;
  road.step("installed %s", native(to).c_str());
  return true;
}

bool make_directory(Road& road, const std::string& path) {
  return road.attempt("create the directory " + native(path), [&] {
    if (is_directory(path)) return true;
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (is_directory(path)) return true;  // another host made it meanwhile
    SetLastError(error);
    return false;
  });
}

bool has_local_string(const char* subkey, const char* value) {
  char text[MAX_PATH];
  return qvhelpGetRegistryLocalString(subkey, value, text, sizeof text) && text[0] != '\0';
}

// Whether every step of the set-up has left its mark: the modules, their registration, the
// simulator's devices and the default printer. A set-up that was cut short is not complete.
bool is_set_up() {
  for (const char* module : kModules)
    if (GetFileAttributesA(installed(module).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (GetFileAttributesA((installed("DATA") + "\\QVINST32.DLL").c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (!has_local_string("", "ResourceDll") || !has_local_string("", "DefaultCpi")) return false;
  if (!has_local_string("\\Phonelog", "ResourceDLL")) return false;
  for (const Skin& skin : kSkins)
    if (!has_local_string((std::string("\\CPI\\") + skin.name).c_str(), "Filename")) return false;
  return !qv::tapi::load_simulator_settings().lines.empty() && qv::gdi::default_printer().has_value();
}

bool set_up(Road& road) {
  const std::string data = installed("DATA"), prompts = installed("PROMPTS");
  if (!make_directory(road, kInstallDir) || !make_directory(road, data) || !make_directory(road, prompts))
    return false;

  for (const char* module : kModules)
    if (!install_module(road, module)) return false;
  const std::string resources = installed("QVRES.DLL");
  if (road.attempt("register the product's directories", [&] {
        return qvhelpSetRegistryLocalString("", "ResourceDll", resources.c_str()) &&
               qvhelpSetRegistryLocalString("", "DefaultDir", data.c_str()) &&
               qvhelpSetRegistryLocalString("", "PromptsDir", prompts.c_str());
      }))
    road.step("product resources %s, default directory %s, prompts %s", resources.c_str(), data.c_str(),
              prompts.c_str());
  // The call log finds its own resource library through "\Phonelog".
  const std::string calllog = installed("CALLLOG.DLL");
  if (road.attempt("register the call log's resource library",
                   [&] { return qvhelpSetRegistryLocalString("\\Phonelog", "ResourceDLL", calllog.c_str()); }))
    road.step("call log resources %s", calllog.c_str());

  for (const Skin& skin : kSkins) {
    const std::string key = std::string("\\CPI\\") + skin.name;
    const std::string module = installed(skin.module);
    if (road.attempt("register the skin \"" + std::string(skin.name) + "\"", [&] {
          return qvhelpSetRegistryLocalString(key.c_str(), "Filename", module.c_str()) &&
                 qvhelpSetRegistryLocalBinary(key.c_str(), "AutoAnswer", &skin.auto_answer, sizeof(DWORD)) &&
                 qvhelpSetRegistryLocalBinary(key.c_str(), "InstallsFaxDriver", &skin.installs_fax_driver,
                                              sizeof(DWORD));
        }))
      road.step("skin \"%s\" registered", skin.name);
  }
  if (road.attempt("register the default skin", [] { return qvhelpSetRegistryLocalString("", "DefaultCpi", kDefaultSkin); }))
    road.step("default skin \"%s\"", kDefaultSkin);

  // The fax product's installer library, which the fax utility loads from the default directory,
  // and text files printed through the shell's "print" verb.
  install_module(road, "QVINST32.DLL", data);
  if (road.check(qv::shell::register_text_files(), "associate text files with printing"))
    road.step("\".TXT\" files print on the default printer");

  setup_telephony(road);

  std::string printer;
  if (road.attempt("add the default printer", [&] {
        printer = qv::gdi::ensure_default_printer();
        return !printer.empty();
      }))
    road.step("printer \"%s\" (default), jobs go to %s", printer.c_str(), qv::gdi::spool_directory(printer).c_str());
  return road.ok();
}

}  // namespace

SetupResult run_setup(Road& road, bool always) {
  SetupResult result;
  RootLock lock(road);
  if (!lock.held()) {
    road.begin("setup");
    road.section("setup");
    road.check(false, "take the root's set-up lock", lock.reason());
    return result;
  }
  if (!always && is_set_up()) {
    result.ok = result.already = true;
    return result;
  }
  road.begin("setup");
  road.section("setup");
  result.ok = set_up(road);
  return result;
}

bool repair_root(Road& road, const std::filesystem::path& root) {
  road.begin("repair");
  road.section("repair");
  std::vector<qv::registry::HiveRepair> repaired;
  const LONG r = qv::registry::repair_hives(root, repaired);
  for (const qv::registry::HiveRepair& hive : repaired)
    road.step("%s was damaged (%s): moved to %s, an empty hive takes its place", hive.hive.c_str(),
              hive.problem.c_str(), hive.moved_to.c_str());
  if (!road.check(r == ERROR_SUCCESS, "repair the hives", r == ERROR_SUCCESS ? "" : error_text(static_cast<DWORD>(r))))
    return false;
  if (repaired.empty()) road.step("the hives are sound: nothing to repair");
  const struct {
    const char* name;
    DWORD (*repair)(std::string&, std::filesystem::path&);
  } files[] = {{"simulator.ini", qv::tapi::repair_simulator_settings}, {"cardnumbers.ini", qv::tapi::repair_card_numbers}};
  for (const auto& f : files) {
    std::string problem;
    std::filesystem::path moved_to;
    const DWORD s = f.repair(problem, moved_to);
    const std::string settings = (root / "tapi" / f.name).string();
    if (!road.check(s == ERROR_SUCCESS, "repair the telephony simulator's settings",
                    settings + ": " + problem + "; it cannot be moved aside: " + error_text(s)))
      return false;
    if (!moved_to.empty())
      road.step("%s was damaged (%s): moved to %s, set-up writes fresh settings", settings.c_str(), problem.c_str(),
                moved_to.c_str());
  }
  return true;
}

}  // namespace qvhost
