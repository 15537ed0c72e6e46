// Which module's template a dialog was made from, so that a dialog whose start-up fails on its
// template (a control the code needs is missing, a control of the wrong kind) names that module.
#pragma once

#include <string>

#include "kernel/types.h"

namespace qv::user {

// For code that makes a dialog from a copy of a template resource (a property page made a child
// pane): the dialogs this thread makes while it stands came from `resource` of `module`.
class TemplateOrigin {
 public:
  TemplateOrigin(HMODULE module, std::string resource);
  ~TemplateOrigin();
  TemplateOrigin(const TemplateOrigin&) = delete;
  TemplateOrigin& operator=(const TemplateOrigin&) = delete;

  HMODULE module;
  std::string resource;
  TemplateOrigin* outer;
};

// The resource a template handed over by name is ("type 5, name 7, 120 bytes"), as the damage
// notes of the resources area describe it.
std::string dialog_resource_name(HMODULE module, LPCSTR name);

// Names the module of the dialog's template (or of the dialog that holds the window) on the debug
// output: "the dialog template (<resource>) <what>". False when the dialog came from no module.
bool report_dialog_template_fault(HWND window, const std::string& what);

}  // namespace qv::user
