// Reads arbitrary bytes as a wizard step's dialog template through CDialogTemplateControls.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dialog_template_controls.h"
#include "kernel/modules.h"
#include "resources/module_builder.h"

// Builds a module whose only added resource is the input as dialog 1, makes it the resource
// module, and calls the template getters on it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::resources::ModuleBuilder builder;
  builder.add_raw(qv::resources::ResourceId(qv::resources::kTypeDialog), qv::resources::ResourceId(1),
                  qv::resources::kDefaultResourceLanguage, std::vector<std::uint8_t>(data, data + size));
  HMODULE module = builder.load("cloner-fuzz");
  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(module);
  {
    // Scoped so that the object frees its resource before the module is unloaded.
    CDialogTemplateControls step(1);
    step.GetStyle();
    step.GetFaceName();
    const UINT count = step.GetItemCount();
    // Includes one index past the end; the cap bounds the work, as each getter walks from item 0.
    for (UINT i = 0; i <= count && i < 256; ++i) {
      step.GetItemID(i);
      step.GetItemStyle(i);
      step.GetItemPosition(i);
      step.GetItemSize(i);
      step.GetItemClass(i);
      step.GetItemTitle(i);
    }
  }
  AfxSetResourceHandle(saved);
  FreeLibrary(module);
  return 0;
}
