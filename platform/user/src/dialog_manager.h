// The dialog manager's internals, shared by dialog creation, navigation, the common dialogs and
// the automation interface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "resources/lookup.h"
#include "user/automation.h"
#include "wm.h"

namespace qv::user::detail {

// Button messages and styles the dialog manager sends (the controls define the public names).
inline constexpr UINT kBmGetCheck = 0x00F0;
inline constexpr UINT kBmSetCheck = 0x00F1;
inline constexpr UINT kBmSetStyle = 0x00F4;
inline constexpr UINT kBmClick = 0x00F5;
inline constexpr WPARAM kBsPushButton = 0x0;
inline constexpr WPARAM kBsDefPushButton = 0x1;
inline constexpr WORD BN_CLICKED_CODE = 0;
inline constexpr UINT kEmSetSel = 0x00B1;
inline constexpr UINT kLbSelectString = 0x018C;
inline constexpr UINT kCbSelectString = 0x014D;
inline constexpr WORD kLbnSelChange = 1;
inline constexpr WORD kCbnSelChange = 1;

struct DialogData {
  DLGPROC proc = nullptr;  // also in DWLP_DLGPROC when the class has the dialog extra bytes
  HFONT font = nullptr;    // made from the template; deleted with the dialog
  SIZE base_units{8, 16};
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  UINT def_id = 0;
  HWND focus = nullptr;  // the control that gets the focus back on activation
  HWND owner = nullptr;
  int template_id = 0;
  // The module and resource the template came from (none for a template the caller made).
  HMODULE origin_module = nullptr;
  std::string origin_resource;
};

std::shared_ptr<DialogData> dialog_data(HWND hwnd);
// WM_GETDLGCODE of a control.
LRESULT dlg_code(HWND ctl, WPARAM vk, const MSG* msg);
bool is_push_button(HWND ctl);
void dialog_set_focus(HWND dlg, HWND ctl);
std::string window_text(HWND h);

// Creates a dialog from template bytes (modal dialogs stay hidden for their loop).
HWND create_dialog(HINSTANCE instance, std::span<const std::uint8_t> bytes, HWND parent, DLGPROC proc, LPARAM param,
                   int template_id, bool modal);
// Runs a created modal dialog to its end and destroys it; returns its result. The common dialogs
// give their own way of asking the handler, and the chosen path to record.
INT_PTR run_dialog_box(HWND dlg, HWND owner, automation::Kind kind = automation::Kind::Dialog,
                       std::function<void(automation::Handler&)> ask = {}, const std::string* chosen = nullptr);
// Little-endian words of a template of at most limit bytes; a word past the limit reads as 0
// and marks the walk as not fitting.
class TemplateWords {
 public:
  TemplateWords(const std::uint8_t* p, std::size_t limit) : p_(p), limit_(limit) {}
  WORD operator()(std::size_t at) {
    if (at > limit_ || limit_ - at < 2) {
      fits_ = false;
      return 0;
    }
    return static_cast<WORD>(p_[at] | (p_[at + 1] << 8));
  }
  bool fits() const { return fits_; }
  std::size_t limit() const { return limit_; }

 private:
  const std::uint8_t* p_;
  std::size_t limit_;
  bool fits_ = true;
};

std::size_t dialog_template_length(const std::uint8_t* p, std::size_t limit);
// How far a template handed over by pointer alone may be read: to the end of the module
// resource that holds it (extent set), to the end of its global memory block, else a megabyte.
std::size_t template_memory_limit(const void* p, std::optional<qv::resources::ResourceExtent>& extent);
// Names the module a template that cannot be used came from, when it came from one.
void report_template(const void* p, const char* what);
// A dialog template handed over by pointer, read within its bounds; empty (the module named)
// when it does not fit.
std::span<const std::uint8_t> dialog_template_in_memory(const void* p);

// A modal element while it is open: records it for a Script when it closes.
class ModalElement {
 public:
  ModalElement(automation::Kind kind, std::string title);
  ~ModalElement();
  ModalElement(const ModalElement&) = delete;
  ModalElement& operator=(const ModalElement&) = delete;
  void close(std::string text, INT_PTR result);
  bool answered = false;

 private:
  automation::Kind kind_;
  std::string title_;
  bool closed_ = false;
};
// Marks the innermost open element as answered by a script rule.
void mark_answered();

// The owner of a modal element, disabled while the element is open (when it was enabled) and
// enabled again however the element ends, an exception out of the handler or out of a message
// delivered meanwhile included; activation goes back to it from the element's window.
class DisabledOwner {
 public:
  DisabledOwner(HWND owner, HWND window);
  ~DisabledOwner();
  DisabledOwner(const DisabledOwner&) = delete;
  DisabledOwner& operator=(const DisabledOwner&) = delete;

 private:
  HWND owner_;
  HWND window_;
};

}  // namespace qv::user::detail
