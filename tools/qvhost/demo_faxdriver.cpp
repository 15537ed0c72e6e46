// The fax driver client's road: a client id installed (the fax printer appears), registered as
// the driver's client, a short text printed to fax images (deleted again once looked at), the
// registration record written, and the id uninstalled again (the fax printer goes).
#include <cstring>
#include <string>

#include "faxutil/fax_driver.h"
#include "faxutil/fax_pages.h"
#include "gdi/printers.h"
#include "kernel/files.h"
#include "kernel/modules.h"
#include "kernel/paths.h"
#include "kernel/platform_root.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "regstore/regstore.h"
#include "road.h"
#include "root_lock.h"
#include "user/windows.h"

namespace qvhost {
namespace {

constexpr const char* kClientId = "Quorvane Demo";

int WINAPI HostCallback(FaxDriverMessage*) { return 0; }

bool WriteText(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
  return CloseHandle(file) && ok;
}

// Where the shell looks for the program that prints a document, and what it found missing: the
// machine's settings (HKEY_CLASSES_ROOT is kept in the machine hive) name the document's file
// class, and the class names how it prints.
std::string MissingPrintAssociation(const std::string& document) {
  const std::string hive = (qv::kernel::platform_root() / "system.reg").string();
  const std::size_t dot = document.find_last_of(".\\");
  if (dot == std::string::npos || document[dot] != '.') return document + " has no extension to find its program by";
  const std::string extension = document.substr(dot);
  char file_class[256] = "";
  if (!qvhelpGetRegistryString(HKEY_CLASSES_ROOT, extension.c_str(), nullptr, file_class, sizeof file_class) ||
      !*file_class)
    return "HKEY_CLASSES_ROOT\\" + extension + " names no file class (the machine's settings, " + hive + ")";
  const std::string verb = std::string(file_class) + "\\shell\\print";
  return "HKEY_CLASSES_ROOT\\" + verb + " has neither a \"Handler\" nor a command (the machine's settings, " +
         hive + ")";
}

// Why GenerateFaxImages did not give back the fax's files.
std::string GenerateFailure(int code, const std::string& document, DWORD timeout) {
  switch (code) {
    case FAXGEN_NOT_READY: return "this host is not a registered fax client, or it already waits for a job";
    case FAXGEN_NO_ASSOCIATION:
      return "no program is registered to print " + document + ": " + MissingPrintAssociation(document);
    case FAXGEN_OUT_OF_MEMORY: return "out of memory starting the print of " + document;
    case FAXGEN_TIMEOUT:
      return "the fax printer did not hand over the fax's files within " + std::to_string(timeout) + " s";
    case FAXGEN_NO_DEFAULT: return "the fax printer could not be made the default printer";
    case FAXGEN_NO_DC: return "the fax printer gives no device context";
    default: return "printing " + document + " failed (result " + std::to_string(code) + ")";
  }
}

}  // namespace

bool demo_faxdriver(Road& road) {
  road.section("fax driver client");
  // The road installs a client, makes the fax printer the default for a while and removes the
  // client again: hosts on one root take turns.
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the fax driver", turn.reason())) return false;
  char directory[MAX_PATH] = "";
  if (!road.check(qvhelpGetDefaultDirectory(directory, sizeof directory), "default directory")) return false;

  const int installed = InstallFaxApplication(kClientId, "C:\\QUORVANE\\QVHOST.EXE", directory, 0, 0, 0);
  if (installed != FAXINST_DONE && installed != FAXINST_INSTALLED) {
    std::string reason = "result " + std::to_string(installed);
    if (installed == FAXINST_NO_INSTALLER) {
      // Name the installer library and why it would not load.
      const std::string library = std::string(directory) + "\\QVINST32.DLL";
      std::string why = "missing";
      if (GetFileAttributesA(library.c_str()) != INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_SUCCESS);
        HMODULE module = LoadLibraryA(library.c_str());
        why = module ? "it has no installer entry point" : error_text(GetLastError());
        if (module) FreeLibrary(module);
      }
      reason = "the fax installer library " + native(library) + ": " + why + " (" + reason + ")";
    }
    return road.check(false, "InstallFaxApplication", reason);
  }
  road.step("client id \"%s\" installed (result %d); printer \"Varnex Fax 2.0\" %s", kClientId, installed,
            qv::gdi::find_printer("Varnex Fax 2.0") ? "is there" : "is missing");

  HWND client = RegisterFaxDriver(kClientId, HostCallback);
  if (!road.check(client != nullptr, "RegisterFaxDriver")) return false;
  road.step("registered: window \"VARNEX FAX ID: %s\" of class \"FaxDriverClient\" found by the driver: %s",
            kClientId, FindWindowA("FaxDriverClient", "VARNEX FAX ID: Quorvane Demo") == client ? "yes" : "no");

  const std::string document = std::string(directory) + "\\FAXMEMO.TXT";
  std::string text = "To: Accounts payable\r\nFrom: Quorvane demo\r\n\r\nThe invoices for March follow.\r\n";
  text += "\fPage two: thank you.\r\n";
  road.check(WriteText(document, text), "write the document");
  FaxImageJob job{};
  job.dwTimeout = 30;
  std::strncpy(job.szDocument, document.c_str(), sizeof job.szDocument - 1);
  job.files.dwFlags = FAXFILE_TEXT | FAXFILE_IMAGE;
  const int generated = GenerateFaxImages(client, &job);
  if (road.check(generated == FAXGEN_DONE, "GenerateFaxImages",
                 generated == FAXGEN_DONE ? "" : GenerateFailure(generated, document, job.dwTimeout))) {
    char title[256] = "";
    GetFaxDocumentTitle(job.files.szImageFile, title, sizeof title);
    road.step("printed %s on the fax printer: fax image %s (%d pages, title \"%s\") and its text %s", document.c_str(),
              job.files.szImageFile, CountFaxPages(job.files.szImageFile), title, job.files.szTextFile);
    // The images are the host's once the driver handed them over: a host of the fax client
    // deletes them when it is done, as this one is now.
    bool deleted = true;
    for (const char* taken : {job.files.szImageFile, job.files.szTextFile})
      if (*taken && !DeleteFileA(taken) && GetLastError() != ERROR_FILE_NOT_FOUND)
        deleted = road.check(false, std::string("delete the fax image file ") + native(taken), error_text(GetLastError()));
    if (deleted) road.step("  done with them: both deleted again");
  }
  road.file("the faxed document (text)", native(document));
  char printer[256] = "";
  qvhelpGetDefaultPrinter(printer, sizeof printer);
  road.step("default printer afterwards: \"%s\"", printer);

  // The details something outside the system keeps; the record takes them and the host's text.
  const char* key = "SOFTWARE\\Pellam Development Corp\\User Registration";
  qvhelpSetRegistryString(HKEY_LOCAL_MACHINE, key, "FirstName", "Ada");
  qvhelpSetRegistryString(HKEY_LOCAL_MACHINE, key, "LastName", "Lovelace");
  qvhelpSetRegistryString(HKEY_LOCAL_MACHINE, key, "City", "London");
  char record[MAX_PATH] = "";
  GetRegistrationDataFilename(record, sizeof record);
  if (road.check(qvfaxutilCreateFaxRegistration(0, 0, "Quorvane demo") == 1, "qvfaxutilCreateFaxRegistration")) {
    road.step("registration record %s (readable by its owner only)", record);
    road.file("the fax registration record", native(record));
  }

  road.check(UnregisterFaxDriver(client) == 1, "UnregisterFaxDriver");
  road.check(UninstallFaxApplication(kClientId) == FAXINST_DONE, "UninstallFaxApplication");
  road.step("client id uninstalled; printer \"Varnex Fax 2.0\" %s",
            qv::gdi::find_printer("Varnex Fax 2.0") ? "is still there" : "is gone");
  return road.ok();
}

}  // namespace qvhost
