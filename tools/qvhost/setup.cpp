// qvhost setup: the product's machine-wide settings in a platform root. It installs the product
// and skin resource libraries the build made, and registers them with the directories the
// libraries use.
#include <filesystem>
#include <string>
#include <vector>

#include "gdi/printers.h"
#include "kernel/errors.h"
#include "kernel/files.h"
#include "qvhelp/qvhelp.h"
#include "registry/repair.h"
#include "shell/shell.h"
#include "road.h"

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

std::string installed(const char* file) { return std::string(kInstallDir) + "\\" + file; }

// Copies a module from the build's resource directory (a native path) into the install directory
// (or another one).
bool install_module(Road& road, const char* file, const std::string& directory = kInstallDir) {
  const std::string from = std::string(QVHOST_RESOURCE_DIR) + "/" + file;
  const std::string to = directory + "\\" + file;
  if (!road.check(CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE, ("install " + to).c_str())) return false;
  road.step("installed %s", to.c_str());
  return true;
}

bool make_directory(Road& road, const std::string& path) {
  const bool ok = CreateDirectoryA(path.c_str(), nullptr) || GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  return road.check(ok, ("create " + path).c_str());
}

}  // namespace

bool repair_root(Road& road, const std::filesystem::path& root) {
  road.section("repair");
  std::vector<qv::registry::HiveRepair> repaired;
  const LONG r = qv::registry::repair_hives(root, repaired);
  for (const qv::registry::HiveRepair& hive : repaired)
    road.step("%s was damaged (%s): moved to %s, an empty hive takes its place", hive.hive.c_str(),
              hive.problem.c_str(), hive.moved_to.c_str());
  if (!road.check(r == ERROR_SUCCESS, "repair the hives")) return false;
  if (repaired.empty()) road.step("the hives are sound: nothing to repair");
  return true;
}

bool run_setup(Road& road) {
  road.section("setup");
  const std::string data = installed("DATA"), prompts = installed("PROMPTS");
  if (!make_directory(road, kInstallDir) || !make_directory(road, data) || !make_directory(road, prompts))
    return false;

  if (!install_module(road, "QVRES.DLL")) return false;
  const std::string resources = installed("QVRES.DLL");
  road.check(qvhelpSetRegistryLocalString("", "ResourceDll", resources.c_str()), "ResourceDll");
  road.check(qvhelpSetRegistryLocalString("", "DefaultDir", data.c_str()), "DefaultDir");
  road.check(qvhelpSetRegistryLocalString("", "PromptsDir", prompts.c_str()), "PromptsDir");
  road.step("product resources %s, default directory %s, prompts %s", resources.c_str(), data.c_str(),
            prompts.c_str());

  for (const Skin& skin : kSkins) {
    if (!install_module(road, skin.module)) return false;
    const std::string key = std::string("\\CPI\\") + skin.name;
    const std::string module = installed(skin.module);
    road.check(qvhelpSetRegistryLocalString(key.c_str(), "Filename", module.c_str()) &&
                   qvhelpSetRegistryLocalBinary(key.c_str(), "AutoAnswer", &skin.auto_answer, sizeof(DWORD)) &&
                   qvhelpSetRegistryLocalBinary(key.c_str(), "InstallsFaxDriver", &skin.installs_fax_driver,
                                                sizeof(DWORD)),
               ("skin " + std::string(skin.name)).c_str());
    road.step("skin \"%s\" registered", skin.name);
  }
  road.check(qvhelpSetRegistryLocalString("", "DefaultCpi", kDefaultSkin), "DefaultCpi");
  road.step("default skin \"%s\"", kDefaultSkin);

  // The fax product's installer library, which the fax utility loads from the default directory,
  // and text files printed through the shell's "print" verb.
  install_module(road, "QVINST32.DLL", data);
  if (road.check(qv::shell::register_text_files(), "text file association"))
    road.step("\".TXT\" files print on the default printer");

  setup_telephony(road);

  const std::string printer = qv::gdi::ensure_default_printer();
  if (road.check(!printer.empty(), "default printer"))
    road.step("printer \"%s\" (default), jobs go to %s", printer.c_str(),
              qv::gdi::spool_directory(printer).c_str());
  return road.ok();
}

}  // namespace qvhost
