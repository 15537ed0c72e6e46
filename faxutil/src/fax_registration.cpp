// The registration details record: the user's details from the registry and the host's text as
// one line of TAB-separated fields in the registration data file.
//
// Fields: FirstName, "", LastName, Company, Street, Apartment, City, State, ZipCode, Country,
// VoiceNumber, FaxNumber, EmailAddress, "", "", the host's text, "", "" — TAB (byte 9) between
// them, no line end. TABs and line breaks inside a value become spaces, so the record stays one
// line of 18 fields.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "faxutil/fax_driver.h"
#include "kernel/paths.h"
#include "kernel/whole_file.h"
#include "qvhelp/qvhelp.h"
#include "regstore/regstore.h"
#include "kernel/debug.h"
#include "registry/registry.h"

namespace {

constexpr const char* kRegistrationKey = "SOFTWARE\\Pellam Development Corp\\User Registration";
constexpr const char* kValues[] = {"FirstName", "LastName",  "Company",     "Street",    "Apartment",
                                   "City",      "State",     "ZipCode",     "Country",   "VoiceNumber",
                                   "FaxNumber", "EmailAddress"};

std::string field(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return s;
}

std::string detail(const char* name) {
  char buffer[256] = "";
  if (!qvhelpGetRegistryString(HKEY_LOCAL_MACHINE, kRegistrationKey, name, buffer, sizeof buffer)) buffer[0] = '\0';
  return field(buffer);
}

// The record replaces the file whole, or the file stays as it was. It is made owner-only before
// it holds anything, and the replace keeps those bits.
bool write_record(const std::filesystem::path& file, const std::string& record) {
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool owner_only = ::fchmod(fd, 0600) == 0;
  if (::close(fd) != 0 || !owner_only) return false;
  return qv::kernel::replace_file_atomically(file, record);
}

}  // namespace

extern "C" int WINAPI qvfaxutilCreateFaxRegistration(int, int, LPCSTR lpszText) {
  std::string values[12];
  for (int i = 0; i < 12; ++i) values[i] = detail(kValues[i]);
  std::string record = values[0] + "\t\t" + values[1];
  for (int i = 2; i < 12; ++i) record += "\t" + values[i];
  record += "\t\t\t" + field(lpszText) + "\t\t";
  char name[MAX_PATH] = "";
  if (!GetRegistrationDataFilename(name, sizeof name) || !name[0]) return 0;
  const std::filesystem::path file = qv::kernel::to_native(name);
  if (file.empty()) return 0;
  errno = 0;
  if (write_record(file, record)) return 1;
  // The host learns which file refused the record, and why.
  const int err = errno ? errno : EIO;
  const std::string note = "faxutil: " + file.string() + ": the registration record cannot be written (" +
                           std::strerror(err) + ")\n";
  OutputDebugStringA(note.c_str());
  return 0;
}
