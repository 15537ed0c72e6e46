// The address book service on a platform root of its own, for the benches that fill its trees.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "contactbook/address_book.h"
#include "kernel/files.h"
#include "kernel/platform_root.h"
#include "qvhelp/qvhelp.h"

namespace qv::bench {

// A fresh root "<temp>/<name>-<pid>" with the product's settings and its data in C:\QVDATA; the
// caller starts the service (CAddressBook::InitInstance) and removes the root at the end.
inline std::filesystem::path address_book_root(const std::string& name, const char* product_module) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
  fs::create_directories(dir / "drive_c" / "windows");
  qv::kernel::set_platform_root(dir);
  qvhelpSetProductName("Quorvane");
  CreateDirectoryA("C:\\QVDATA", nullptr);
  qvhelpSetRegistryLocalString("", "DefaultDir", "C:\\QVDATA");
  qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", product_module);
  return dir;
}

}  // namespace qv::bench
