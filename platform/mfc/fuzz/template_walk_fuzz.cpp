// Reads arbitrary bytes as a dialog template and a menu template in a module (parts joined by the
// marker), handed over by pointer alone as LockResource gives them: CreateDialogIndirect,
// CDialog::Create, a property sheet's page (CPropertySheet::BuildTemplate) and LoadMenuIndirect
// read them within their resources.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "kernel/modules.h"
#include "mfc/dialog.h"
#include "mfc/propsheet.h"
#include "resources/module_builder.h"
#include "resources/resources.h"
#include "user/automation.h"
#include "user/dialogs.h"
#include "user/menus.h"

namespace {

namespace res = qv::resources;
constexpr int kDialog = 1, kMenu = 2;

INT_PTR CALLBACK quiet_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

const void* locked(HMODULE module, int id, WORD type) {
  HRSRC found = FindResourceA(module, MAKEINTRESOURCE(id), MAKEINTRESOURCE(type));
  return found ? LockResource(LoadResource(module, found)) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 2);
  res::ModuleBuilder builder;
  // Each template is the last bytes of its own resource, with nothing after it that could pass
  // for the rest of it.
  if (!parts[1].empty())
    builder.add_raw(res::ResourceId(res::kTypeMenu), res::ResourceId(kMenu), res::kDefaultResourceLanguage,
                    std::vector<std::uint8_t>(parts[1].begin(), parts[1].end()));
  if (!parts[0].empty())
    builder.add_raw(res::ResourceId(res::kTypeDialog), res::ResourceId(kDialog), res::kDefaultResourceLanguage,
                    std::vector<std::uint8_t>(parts[0].begin(), parts[0].end()));
  HMODULE module = builder.load("template-walk-fuzz");
  if (!module) return 0;
  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(module);
  if (const void* t = locked(module, kDialog, res::kTypeDialog)) {
    if (HWND d = CreateDialogIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(t), nullptr, quiet_proc, 0))
      DestroyWindow(d);
    CDialog dialog;
    if (dialog.Create(MAKEINTRESOURCE(kDialog))) dialog.DestroyWindow();
    CPropertySheet sheet("Sheet");
    CPropertyPage page(kDialog);
    sheet.AddPage(&page);
    if (sheet.Create()) sheet.DestroyWindow();
  }
  if (const void* t = locked(module, kMenu, res::kTypeMenu))
    if (HMENU m = LoadMenuIndirectA(t)) DestroyMenu(m);
  AfxSetResourceHandle(saved);
  FreeLibrary(module);
  return 0;
}
