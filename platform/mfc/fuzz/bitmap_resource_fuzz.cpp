// Reads arbitrary bytes as a bitmap resource through CBitmap::LoadBitmap.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/modules.h"
#include "mfc/dc.h"
#include "mfc/wnd.h"
#include "resources/module_builder.h"

// Wraps the input as bitmap resource 1 of a module built in memory, then loads it by number and,
// if that succeeds, queries its dimensions.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::resources::ModuleBuilder builder;
  builder.add_raw(qv::resources::ResourceId(qv::resources::kTypeBitmap), qv::resources::ResourceId(1),
                  qv::resources::kDefaultResourceLanguage, std::vector<std::uint8_t>(data, data + size));
  HMODULE module = builder.load("bitmap-fuzz");
  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(module);
  {
    // The inner scope destroys the bitmap before the resource handle is restored and the module
    // freed.
    CBitmap bitmap;
    if (bitmap.LoadBitmap(1)) {
      BITMAP info{};
      bitmap.GetBitmap(&info);
    }
  }
  AfxSetResourceHandle(saved);
  FreeLibrary(module);
  return 0;
}
