// Fuzzes the module reader and the lookups over it: any bytes behind the signature are refused or
// served, never read out of bounds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/module_data.h"
#include "kernel/modules.h"
#include "resources/module_format.h"
#include "resources/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::resources::parse_module({data, size});

  // The same bytes as a loaded module, signature in place so that the kernel takes them.
  const std::string_view sig = qv::kernel::kResourceModuleSignature;
  std::vector<std::uint8_t> bytes(std::max(size, sig.size()));
  std::memcpy(bytes.data(), sig.data(), sig.size());
  if (size > sig.size()) std::memcpy(bytes.data() + sig.size(), data + sig.size(), size - sig.size());
  HMODULE module = qv::kernel::load_data_module(std::move(bytes), "fuzz");
  if (!module) return 0;
  const LPCSTR types[] = {RT_RCDATA, RT_DIALOG, RT_STRING, "A", "#5"};
  const LPCSTR names[] = {MAKEINTRESOURCE(1), MAKEINTRESOURCE(2), "A", "b", "#1"};
  for (LPCSTR type : types) {
    for (LPCSTR name : names) {
      for (WORD lang : {WORD{0}, WORD{0x0409}, WORD{0x0407}}) {
        HRSRC found = FindResourceExA(module, type, name, lang);
        if (!found) continue;
        auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
        DWORD n = SizeofResource(module, found);
        volatile std::uint8_t sum = 0;
        for (DWORD i = 0; i < n; ++i) sum = sum + p[i];
      }
    }
  }
  for (UINT id = 0; id < 40; ++id) {
    char buffer[8];
    LoadStringA(module, id, buffer, static_cast<int>(id % sizeof buffer) + 1);
  }
  FreeLibrary(module);
  return 0;
}
