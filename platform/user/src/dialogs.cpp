// Dialogs: creation from templates, the dialog manager's window procedure, modal dialogs, dialog
// units and the item helpers.
#include "dialog_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "gdi/text.h"
#include "kernel/memory.h"
#include "resources/dialog_template.h"
#include "resources/lookup.h"
#include "resources/resources.h"
#include "text/codepage.h"
#include "user/dialog_origin.h"
#include "user/dialogs.h"
#include "user/menus.h"
#include "user/msgbox.h"
#include "wm.h"

using namespace qv::user::detail;

namespace qv::user::detail {

bool is_dialog(const Window& w) { return w.dialog != nullptr; }

// The shared pointer keeps the data alive after its window is gone; run_dialog_box relies on this
// to read the result. Null means an invalid handle or a window that is not a dialog.
std::shared_ptr<DialogData> dialog_data(HWND hwnd) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(hwnd);
  return w ? w->dialog : nullptr;
}

// Sends a message, so the control's own procedure runs; do not call it with wm.mutex held.
LRESULT dlg_code(HWND ctl, WPARAM vk, const MSG* msg) {
  return ctl ? SendMessageA(ctl, WM_GETDLGCODE, vk, reinterpret_cast<LPARAM>(msg)) : 0;
}

bool is_push_button(HWND ctl) { return dlg_code(ctl, 0, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON); }

// Moves the focus to a control as the dialog manager does: edits get their text selected, and
// a push button with the focus is the default one while it has it.
void dialog_set_focus(HWND dlg, HWND ctl) {
  if (!ctl) return;
  auto data = dialog_data(dlg);
  // The old focus and the codes of both controls are read before any style changes, because the
  // button styles sent below can change what WM_GETDLGCODE answers.
  HWND old = GetFocus();
  const LRESULT code = dlg_code(ctl, 0, nullptr);
  if (data) {
    const bool old_push = old && old != ctl && IsChild(dlg, old) && is_push_button(old);
    const bool new_push = code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
    HWND def = data->def_id ? GetDlgItem(dlg, static_cast<int>(data->def_id)) : nullptr;
    if (new_push) {
      // With OK as default, moving to Cancel makes OK plain and Cancel default; moving on to an
      // edit makes Cancel plain and OK default again. Only the look moves: def_id stays as it is.
      if (def && def != ctl && is_push_button(def)) SendMessageA(def, kBmSetStyle, kBsPushButton, TRUE);
      SendMessageA(ctl, kBmSetStyle, kBsDefPushButton, TRUE);
    } else if (old_push) {
      if (old != def) SendMessageA(old, kBmSetStyle, kBsPushButton, TRUE);
      if (def && is_push_button(def)) SendMessageA(def, kBmSetStyle, kBsDefPushButton, TRUE);
    }
    // WM_ACTIVATE and WM_SETFOCUS in DefDlgProcA bring the focus back to this control.
    data->focus = ctl;
  }
  SetFocus(ctl);
  // The range 0 to -1 selects the whole text.
  if (code & DLGC_HASSETSEL) SendMessageA(ctl, kEmSetSel, 0, -1);
}

// ---- template walking ----------------------------------------------------------------------

// The byte length of a dialog template of at most limit bytes, walked as its fields say; 0 when
// it does not look like a template or does not fit.
std::size_t dialog_template_length(const std::uint8_t* p, std::size_t limit) {
  std::size_t pos = 0;
  // A word past the limit reads as 0 and clears fits, so the lambdas can read on without bounds
  // checks of their own and the loops stop on fits().
  TemplateWords word(p, limit);
  auto dword = [&](std::size_t at) { return static_cast<DWORD>(word(at) | (static_cast<DWORD>(word(at + 2)) << 16)); };
  auto skip_string = [&] {
    while (word.fits() && word(pos) != 0) pos += 2;
    pos += 2;
  };
  auto skip_name = [&] {
    // A name is one of three forms: a lone zero word (2 bytes), 0xFFFF with an ordinal after it (4
    // bytes), or a string up to its zero word.
    const WORD first = word(pos);
    if (first == 0) pos += 2;
    else if (first == 0xFFFF) pos += 4;
    else skip_string();
  };
  const bool extended = word(0) == 1 && word(2) == 0xFFFF;
  DWORD style;
  WORD count;
  if (extended) {
    style = dword(12);
    count = word(16);
    // The fixed header is 26 bytes in the extended form and 18 in the classic one; the names start
    // right after it.
    pos = 26;
  } else {
    style = dword(0);
    count = word(8);
    pos = 18;
  }
  skip_name();  // menu
  skip_name();  // class
  skip_string();  // title
  if (style & DS_SETFONT) {
    // The extended form has point size, weight, italic and charset before the face name, 6 bytes;
    // the classic form has only the point size.
    pos += extended ? 6 : 2;
    skip_string();
  }
  for (WORD i = 0; i < count && word.fits(); ++i) {
    // Each item starts on a multiple of 4 counted from the template's start: 46 becomes 48, and 48
    // stays.
    pos = (pos + 3) & ~std::size_t{3};
    pos += extended ? 24 : 18;
    skip_name();
    skip_name();
    // The word at pos counts the creation data bytes that follow it, so a count of 0 moves on by
    // just 2.
    pos += 2 + word(pos);
  }
  // fits() covers only the words that were read. The second test catches bytes that were skipped
  // unread, such as creation data of the last item running past the limit.
  return word.fits() && pos <= limit ? pos : 0;
}

std::size_t template_memory_limit(const void* p, std::optional<qv::resources::ResourceExtent>& extent) {
  // Memory the caller made itself is taken at its word, as the platform does, up to a megabyte.
  constexpr std::size_t kUnknownLimit = 1 << 20;
  extent = qv::resources::resource_extent(p);
  if (extent) return extent->rest.size();
  // A global block counts only when p is its very start, because GlobalSize measures the whole
  // block. A pointer into its middle gets the fallback limit.
  if (HGLOBAL block = GlobalHandle(p); block && GlobalLock(block) == p) {
    GlobalUnlock(block);
    return GlobalSize(block);
  }
  return kUnknownLimit;
}

namespace {

// The innermost TemplateOrigin of this thread. Being per thread, it keeps dialogs made on two
// threads from being blamed on each other's module.
thread_local qv::user::TemplateOrigin* t_origin = nullptr;

struct TemplateSource {
  HMODULE module = nullptr;
  std::string resource;
};

// The resource the template bytes lie in, else the one the caller said it copied them from.
TemplateSource template_source(const void* p) {
  // An extent without a resource name does not settle the matter; the origin the caller declared
  // is tried next.
  if (auto extent = qv::resources::resource_extent(p); extent && !extent->resource.empty())
    return {extent->module, extent->resource};
  if (t_origin) return {t_origin->module, t_origin->resource};
  return {};
}

void report_source_fault(const TemplateSource& source, const std::string& what) {
  if (source.module)
    qv::resources::report_resource_damage(source.module, "the dialog template (" + source.resource + ") " + what);
}

}  // namespace

// A template that parses and still names a window class that does not exist (a flipped bit in
// a class name or its ordinal) is damage of the module it came from, named with that class.
void report_template_fault(const void* p, const std::string& what) { report_source_fault(template_source(p), what); }

void report_template(const void* p, const char* what) {
  // Without an extent or a declared origin there is no module to name, and nothing is reported.
  if (auto extent = qv::resources::resource_extent(p)) {
    qv::resources::report_resource_damage(
        extent->module, std::string("the ") + what +
                            (extent->resource.empty() ? std::string(" lies outside every resource")
                                                      : " (" + extent->resource + ") does not fit its resource"));
  } else if (t_origin) {
    qv::resources::report_resource_damage(t_origin->module, std::string("the ") + what + " (" + t_origin->resource +
                                                                ") does not fit its resource");
  }
}

std::span<const std::uint8_t> dialog_template_in_memory(const void* memory) {
  const auto* p = static_cast<const std::uint8_t*>(memory);
  std::optional<qv::resources::ResourceExtent> extent;
  const std::size_t n = dialog_template_length(p, template_memory_limit(p, extent));
  if (!n) report_template(p, "dialog template");
  // A template that does not fit has length 0, so the span is empty and callers test
  // bytes.empty(). They reject a null pointer before coming here.
  return {p, n};
}

}  // namespace qv::user::detail

namespace {

std::string ansi(const std::u16string& s) { return qv::text::utf16_to_ansi(s); }

// Rounds to nearest, halves away from zero, with the product in 64 bits so that it cannot
// overflow: 7 * 6 / 4 is 10.5 and gives 11, and -7 * 6 / 4 gives -11.
LONG mul_div(LONG v, LONG num, LONG den) {
  const long long p = static_cast<long long>(v) * num;
  const long long r = p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den);
  return static_cast<LONG>(r);
}

HFONT template_font(const qv::resources::DialogFont& f) {
  const std::string face = ansi(f.face);
  // A negative height asks CreateFontA for a character height and not a cell height. At 96 dots
  // per inch, 8 points are 10.67 pixels, so the height is -11.
  const int height = -mul_div(f.point_size, 96, 72);
  return CreateFontA(height, 0, 0, 0, f.weight ? f.weight : FW_NORMAL, f.italic, FALSE, FALSE, f.charset,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

LRESULT CALLBACK dialog_class_proc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefDlgProcA(h, msg, w, l); }

// The variable exists so that the class is registered during static initialization. DLGWINDOWEXTRA
// reserves the bytes has_dialog_extra looks for.
const bool g_dialog_class = qv::user::register_system_class(WNDCLASSEXA{
    sizeof(WNDCLASSEXA), CS_DBLCLKS | CS_SAVEBITS, dialog_class_proc, 0, DLGWINDOWEXTRA, nullptr, nullptr, nullptr,
    nullptr, nullptr, "#32770", nullptr});

bool has_dialog_extra(HWND h) {
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  auto w = wm.find(h);
  // A template may name a program's own class that reserves no dialog bytes. The DWLP_ offsets may
  // be used only when the extra area reaches through DWLP_USER.
  return w && w->extra.size() >= DWLP_USER + sizeof(LONG_PTR);
}

DLGPROC dialog_proc_of(HWND h) {
  // The window bytes win over DialogData, so a program that replaces DWLP_DLGPROC gets its new
  // procedure called.
  if (has_dialog_extra(h)) return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(h, DWLP_DLGPROC));
  auto d = dialog_data(h);
  return d ? d->proc : nullptr;
}

HWND first_tab_item(HWND dlg) {
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  return first;
}

}  // namespace

namespace qv::user::detail {

HWND create_dialog(HINSTANCE instance, std::span<const std::uint8_t> bytes, HWND parent, DLGPROC proc, LPARAM param,
                   int template_id, bool modal) {
  auto parsed = qv::resources::parse_dialog_template(bytes);
  if (!parsed) {
    if (!bytes.empty()) report_template(bytes.data(), "dialog template");
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const auto& t = *parsed;
  DWORD style = t.style;
  DWORD exstyle = t.exstyle;
  if (style & DS_MODALFRAME) exstyle |= WS_EX_DLGMODALFRAME;
  // A DS_CONTROL dialog is a page inside another one: it loses its caption, and
  // WS_EX_CONTROLPARENT lets navigation_root and flatten join its controls to the outer tab order.
  if (style & DS_CONTROL) {
    style &= ~static_cast<DWORD>(WS_CAPTION | WS_SYSMENU);
    exstyle |= WS_EX_CONTROLPARENT;
  }
  if (style & DS_CONTEXTHELP) exstyle |= WS_EX_CONTEXTHELP;
  // Remembered here because the window is always created hidden; it is shown at the end, once its
  // controls exist and WM_INITDIALOG has run.
  const bool visible = style & WS_VISIBLE;
  if (modal) style &= ~static_cast<DWORD>(WS_VISIBLE);
  const bool child = style & WS_CHILD;
  // A dialog that is not a child is owned by a top-level window, so a control passed as parent is
  // replaced by its root.
  if (!child && parent) parent = GetAncestor(parent, GA_ROOT);

  HFONT font = nullptr;
  if (t.font) font = template_font(*t.font);
  // Dialog units scale with the dialog's font: a quarter of the base width across and an eighth of
  // the base height down. With a base of 8 by 16, an item of 50 by 14 units is 100 by 28 pixels.
  const SIZE base = qv::user::dialog_base_units(font);
  auto to_px = [&](RECT r) {
    return RECT{mul_div(r.left, base.cx, 4), mul_div(r.top, base.cy, 8), mul_div(r.right, base.cx, 4), mul_div(r.bottom, base.cy, 8)};
  };

  HMENU menu = nullptr;
  if (!t.menu.empty() && !child) {
    std::string name = t.menu.ordinal ? std::string() : ansi(t.menu.text);
    menu = LoadMenuA(instance, t.menu.ordinal ? MAKEINTRESOURCE(*t.menu.ordinal) : name.c_str());
  }
  RECT client = to_px(RECT{0, 0, t.cx, t.cy});
  RECT frame = client;
  // The template gives the size of the client area, so the frame, caption and menu are added
  // around it to get the window size.
  AdjustWindowRectEx(&frame, style, menu != nullptr, exstyle);
  RECT pos = to_px(RECT{t.x, t.y, 0, 0});
  int x = pos.left, y = pos.top;
  // The template's position counts from the parent's client area. A child's coordinates are
  // already relative to its parent, and DS_ABSALIGN asks for screen coordinates, so neither is
  // shifted.
  if (!child && parent && !(style & DS_ABSALIGN)) {
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    x += o.x;
    y += o.y;
  }
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // Replaces the position worked out above: in an area 800 wide, a dialog 300 wide gets x = 250.
  if (style & DS_CENTER) {
    RECT area{0, 0, kScreenWidth, kScreenHeight};
    if (child && parent) GetClientRect(parent, &area);
    x = area.left + (area.right - area.left - width) / 2;
    y = area.top + (area.bottom - area.top - height) / 2;
  }

  std::string class_name = "#32770";
  if (!t.window_class.empty())
    class_name = t.window_class.ordinal ? "#" + std::to_string(*t.window_class.ordinal) : ansi(t.window_class.text);
  const std::string title = ansi(t.title);
  HWND dlg = CreateWindowExA(exstyle, class_name.c_str(), title.c_str(), style & ~static_cast<DWORD>(WS_VISIBLE), x, y,
                             width, height, parent, menu, instance, reinterpret_cast<LPVOID>(param));
  if (!dlg) {
    // Saved before the cleanup, whose calls may change the last error, and put back afterwards.
    // With no window to own them, the font and menu must be freed here.
    const DWORD error = GetLastError();
    if (error == ERROR_CANNOT_FIND_WND_CLASS)
      report_template_fault(bytes.data(), "names a dialog class \"" + class_name + "\" that does not exist");
    if (font) DeleteObject(font);
    if (menu) DestroyMenu(menu);
    SetLastError(error);
    return nullptr;
  }
  // The data is attached only after CreateWindowExA returns, so messages sent during creation do
  // not reach the dialog procedure; WM_SETFONT below may be the first that does.
  auto data = std::make_shared<DialogData>();
  data->proc = proc;
  data->font = font;
  data->base_units = base;
  data->modal = modal;
  data->template_id = template_id;
  {
    // Looked up now because the template bytes and the caller's TemplateOrigin may be gone when
    // report_dialog_template_fault needs them.
    TemplateSource source = template_source(bytes.data());
    data->origin_module = source.module;
    data->origin_resource = std::move(source.resource);
  }
  {
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    if (auto w = wm.find(dlg)) w->dialog = data;
  }
  if (has_dialog_extra(dlg)) SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (font) SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  for (const auto& item : t.items) {
    std::string cls;
    if (item.window_class.ordinal) {
      const char* predefined = qv::resources::predefined_class_name(*item.window_class.ordinal);
      // An ordinal without a predefined class becomes a name such as "#200", so a damaged one
      // fails at creation and is reported with that name.
      cls = predefined ? predefined : "#" + std::to_string(*item.window_class.ordinal);
    } else {
      cls = ansi(item.window_class.text);
    }
    const std::string text = item.title.ordinal ? std::string() : ansi(item.title.text);
    // Both edges are converted instead of position and size, so controls that touch in the
    // template also touch in pixels. With a base width of 7, x 10 and cx 10 give 18 to 35, and a
    // neighbour at x 20 starts at 35.
    const RECT r = to_px(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy});
    // Creation data reaches the control as a pointer to its size word and the bytes after it.
    std::vector<std::uint8_t> creation;
    if (!item.creation_data.empty()) {
      const auto n = static_cast<WORD>(item.creation_data.size());
      // The size word goes in low byte first and counts only the data after it, not itself.
      creation = {static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)};
      creation.insert(creation.end(), item.creation_data.begin(), item.creation_data.end());
    }
    HWND ctl = CreateWindowExA(item.exstyle | WS_EX_NOPARENTNOTIFY, cls.c_str(), text.c_str(), item.style | WS_CHILD,
                               r.left, r.top, r.right - r.left, r.bottom - r.top, dlg,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), instance,
                               creation.empty() ? nullptr : creation.data());
    if (!ctl) {
      // DS_NOFAILCREATE keeps the dialog and just leaves this control out.
      if (style & DS_NOFAILCREATE) continue;
      const DWORD error = GetLastError();
      if (error == ERROR_CANNOT_FIND_WND_CLASS)
        report_template_fault(bytes.data(), "names a class \"" + cls + "\" for its control " +
                                                std::to_string(item.id) + " that does not exist");
      // The font is not deleted here as it was above: it now belongs to DialogData, and
      // DefDlgProcA deletes it on WM_NCDESTROY. Deleting it here too would free it twice.
      DestroyWindow(dlg);
      SetLastError(error);
      return nullptr;
    }
    if (font) SendMessageA(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The first control that calls itself the default push button gives the default id.
    if (!data->def_id && (dlg_code(ctl, 0, nullptr) & DLGC_DEFPUSHBUTTON)) data->def_id = item.id;
  }
  // Creating controls and WM_INITDIALOG both run program code that may destroy the dialog, so the
  // handle is checked again after each.
  if (!IsWindow(dlg)) return nullptr;
  HWND first = first_tab_item(dlg);
  const LRESULT set_focus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(dlg)) return nullptr;
  // FALSE from WM_INITDIALOG means the program has placed the focus itself. The control is checked
  // again because the handler may have destroyed it.
  if (set_focus && first && IsWindow(first)) {
    // A child page is not activated on its own, so it takes the focus at once. A top-level dialog
    // only remembers the control and focuses it on WM_ACTIVATE.
    if (child)
      dialog_set_focus(dlg, first);
    else
      data->focus = first;
  }
  if (visible && !modal) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
  }
  return dlg;
}

INT_PTR run_dialog_box(HWND dlg, HWND owner, qv::user::automation::Kind kind,
                       std::function<void(qv::user::automation::Handler&)> ask, const std::string* chosen) {
  // Holding the data here keeps ended and result readable after the window has been destroyed.
  auto data = dialog_data(dlg);
  if (!data) return -1;
  data->owner = owner;
  qv::user::ModalLoop loop;
  loop.window = dlg;
  loop.owner = owner;
  loop.deliver = [dlg](MSG& m) {
    // IsDialogMessageA dispatches what it accepts, so only the messages it refuses are dispatched
    // here.
    if (!IsWindow(dlg) || !IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  };
  // A program may destroy its modal dialog without calling EndDialog; the loop must end then too,
  // and the result is IDCANCEL.
  loop.ended = [dlg, data] { return data->ended || !IsWindow(dlg); };
  loop.cancel = [dlg, data] {
    // Acts first as the Cancel button would, so the program can do its own cleanup. EndDialog
    // follows only if the program left the dialog open.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED_CODE), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
    if (IsWindow(dlg) && !data->ended) EndDialog(dlg, IDCANCEL);
  };
  loop.ask = std::move(ask);
  qv::user::automation::Dialog driver(dlg, data->template_id);
  // The title is read now because the window no longer exists when the element is closed.
  ModalElement element(kind, window_text(dlg));
  {
    // The dialog goes when its loop is left, also by an exception out of the handler.
    struct Destroyed {
      // Its scope ends before element.close below, so the dialog is already destroyed when the
      // result is recorded.
      HWND dlg;
      ~Destroyed() {
        if (IsWindow(dlg)) DestroyWindow(dlg);
      }
    } destroyed{dlg};
    qv::user::run_modal_dialog(loop, driver);
  }
  const INT_PTR result = data->ended ? data->result : IDCANCEL;
  if (kind == qv::user::automation::Kind::Dialog)
    element.close("", result);
  else
    element.close(chosen ? *chosen : std::string(), result == IDOK ? TRUE : FALSE);
  return result;
}

std::string window_text(HWND h) {
  // Text beyond 511 characters is cut off, which also limits what mnemonics and GetDlgItemInt see.
  char buf[512];
  const int n = GetWindowTextA(h, buf, sizeof buf);
  return std::string(buf, n > 0 ? n : 0);
}

}  // namespace qv::user::detail

namespace qv::user {

// Origins nest: each keeps the one before it and the destructor puts it back. They must therefore
// end in reverse order and on the thread that made them.
TemplateOrigin::TemplateOrigin(HMODULE module_, std::string resource_)
    : module(module_), resource(std::move(resource_)), outer(t_origin) {
  t_origin = this;
}

TemplateOrigin::~TemplateOrigin() { t_origin = outer; }

std::string dialog_resource_name(HMODULE module, LPCSTR name) {
  const auto bytes = qv::resources::find(module, RT_DIALOG, name);
  if (bytes.empty()) return std::string();
  auto extent = qv::resources::resource_extent(bytes.data());
  return extent ? extent->resource : std::string();
}

bool report_dialog_template_fault(HWND window, const std::string& what) {
  // The nearest dialog at or above the window decides. If it has no known module the search stops
  // with false, even when a dialog further up has one.
  for (HWND h = window; h && IsWindow(h); h = GetParent(h)) {
    auto data = dialog_data(h);
    if (!data) continue;
    if (!data->origin_module) return false;
    report_source_fault({data->origin_module, data->origin_resource}, what);
    return true;
  }
  return false;
}

SIZE dialog_base_units(HFONT font) {
  HDC dc = GetDC(nullptr);
  if (!dc) return SIZE{8, 16};
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICA tm{};
  SIZE extent{};
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const bool ok = GetTextMetricsA(dc, &tm) && GetTextExtentPoint32A(dc, kAlphabet, 52, &extent);
  // The old font goes back before the device context is released, so that the caller's font is no
  // longer selected and can be deleted.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  if (!ok || tm.tmHeight <= 0) return SIZE{8, 16};
  // The average width of the 52 letters, rounded: an extent of 390 gives 390 / 26 = 15, then (15 +
  // 1) / 2 = 8 for a true 7.5. The lower bound of 1 keeps dialog units from collapsing to nothing.
  return SIZE{std::max<LONG>(1, (extent.cx / 26 + 1) / 2), tm.tmHeight};
}

}  // namespace qv::user

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (!lpTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The caller gives no length, so the template is measured first and the parser sees only that
  // many bytes.
  const auto bytes = dialog_template_in_memory(lpTemplate);
  if (bytes.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return create_dialog(hInstance, bytes, hWndParent, lpDialogFunc, dwInitParam, 0, false);
}

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  auto bytes = qv::resources::find(hInstance, RT_DIALOG, lpTemplateName);
  if (bytes.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Only integer names become the template id; a dialog named by a string is recorded with 0.
  const int id = IS_INTRESOURCE(lpTemplateName) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(lpTemplateName)) : 0;
  return create_dialog(hInstance, bytes, hWndParent, lpDialogFunc, dwInitParam, id, false);
}

namespace {

// The owner must be the top-level window: disabling only the child that was passed would leave the
// rest of that window usable.
HWND modal_owner(HWND parent) { return parent ? GetAncestor(parent, GA_ROOT) : nullptr; }

}  // namespace

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (!hDialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  const auto bytes = dialog_template_in_memory(hDialogTemplate);
  if (bytes.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  const HWND owner = modal_owner(hWndParent);
  HWND dlg = create_dialog(hInstance, bytes, owner, lpDialogFunc, dwInitParam, 0, true);
  // -1 means the dialog was never created, which a caller can tell from the 0 a dialog may end
  // with.
  return dlg ? run_dialog_box(dlg, owner) : -1;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  auto bytes = qv::resources::find(hInstance, RT_DIALOG, lpTemplateName);
  if (bytes.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  const int id = IS_INTRESOURCE(lpTemplateName) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(lpTemplateName)) : 0;
  const HWND owner = modal_owner(hWndParent);
  HWND dlg = create_dialog(hInstance, bytes, owner, lpDialogFunc, dwInitParam, id, true);
  return dlg ? run_dialog_box(dlg, owner) : -1;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  auto data = dialog_data(hDlg);
  if (!data) {
    SetLastError(IsWindow(hDlg) ? ERROR_WINDOW_NOT_DIALOG : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only marks the end. The loop in run_dialog_box notices the flag and destroys the window; a
  // modeless dialog is just hidden and stays until its program destroys it.
  data->ended = true;
  data->result = nResult;
  // The owner comes back before the dialog hides, so activation returns to it.
  if (data->modal && data->owner && IsWindow(data->owner)) EnableWindow(data->owner, TRUE);
  ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = dialog_proc_of(hDlg);
  const bool extra = has_dialog_extra(hDlg);
  // Cleared before each call so that a result left by an earlier message is not returned for this
  // one.
  if (extra) SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
  const INT_PTR handled = proc ? proc(hDlg, Msg, wParam, lParam) : FALSE;
  // The procedure may have destroyed the dialog, and then neither the window bytes nor the
  // defaults below may be used.
  if (!IsWindow(hDlg)) return 0;
  if (handled) {
    // For these messages the procedure's return value is itself the answer, such as a brush or an
    // item index. For the others it only says "handled", and the answer is in DWLP_MSGRESULT.
    switch (Msg) {
      case WM_COMPAREITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_INITDIALOG:
      case WM_QUERYDRAGICON:
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
        return handled;
      default:
        return extra ? GetWindowLongPtrA(hDlg, DWLP_MSGRESULT) : handled;
    }
  }
  auto data = dialog_data(hDlg);
  switch (Msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_ERASEBKGND: {
      // The dialog chooses its own background brush.
      RECT r;
      GetClientRect(hDlg, &r);
      // Sent to the dialog itself, so its procedure can supply a brush; if it does not,
      // DefWindowProcA answers with the COLOR_3DFACE one.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageA(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    case WM_ACTIVATE:
      if (!data) break;
      if (LOWORD(wParam) != WA_INACTIVE) {
        // The remembered control may have been destroyed or moved elsewhere since, so it is
        // checked before use; otherwise the first tab stop takes the focus.
        HWND target = data->focus && IsWindow(data->focus) && IsChild(hDlg, data->focus) ? data->focus : first_tab_item(hDlg);
        if (target) dialog_set_focus(hDlg, target);
        else SetFocus(hDlg);
      } else {
        HWND f = GetFocus();
        // Saved on deactivation because the program or a mouse click may have moved the focus
        // without dialog_set_focus.
        if (f && IsChild(hDlg, f)) data->focus = f;
      }
      return 0;
    case WM_SETFOCUS: {
      if (!data) break;
      HWND target = data->focus && IsWindow(data->focus) && IsChild(hDlg, data->focus) ? data->focus : first_tab_item(hDlg);
      if (target) dialog_set_focus(hDlg, target);
      return 0;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hDlg, IDCANCEL);
      // A disabled Cancel button blocks closing, while a dialog with no such button still gets
      // IDCANCEL. Nothing is destroyed here: the program decides how to react.
      if (!cancel || IsWindowEnabled(cancel))
        PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED_CODE), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      return data && data->def_id ? MAKELRESULT(data->def_id, DC_HASDEFID) : 0;
    case DM_SETDEFID: {
      if (!data) return FALSE;
      HWND old = data->def_id ? GetDlgItem(hDlg, static_cast<int>(data->def_id)) : nullptr;
      HWND now = GetDlgItem(hDlg, static_cast<int>(wParam));
      // Each button is restyled only if its present state calls for it, so controls that are not
      // push buttons never get a button style.
      if (old && old != now && (dlg_code(old, 0, nullptr) & DLGC_DEFPUSHBUTTON)) SendMessageA(old, kBmSetStyle, kBsPushButton, TRUE);
      if (now && (dlg_code(now, 0, nullptr) & DLGC_UNDEFPUSHBUTTON)) SendMessageA(now, kBmSetStyle, kBsDefPushButton, TRUE);
      data->def_id = static_cast<UINT>(wParam);
      return TRUE;
    }
    case DM_REPOSITION:
      return 0;
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word of lParam makes wParam the control to focus; otherwise wParam is a
      // direction, nonzero for the previous tab stop.
      if (LOWORD(lParam))
        target = reinterpret_cast<HWND>(wParam);
      else
        target = GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
      if (target) dialog_set_focus(hDlg, target);
      return 0;
    }
    case WM_GETFONT:
      return data ? reinterpret_cast<LRESULT>(data->font) : DefWindowProcA(hDlg, Msg, wParam, lParam);
    case WM_NCDESTROY:
      if (data && data->font) {
        DeleteObject(data->font);
        // The data can outlive the window, so the handle is cleared to keep a deleted font from
        // being handed out or deleted again.
        data->font = nullptr;
      }
      break;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_QUERYDRAGICON:
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hDlg, Msg, wParam, lParam);
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  auto data = dialog_data(hDlg);
  if (!data || !lpRect) {
    SetLastError(data ? ERROR_INVALID_PARAMETER : ERROR_WINDOW_NOT_DIALOG);
    return FALSE;
  }
  // The units stored at creation are used, so the result matches the way the controls were laid
  // out.
  const SIZE b = data->base_units;
  lpRect->left = mul_div(lpRect->left, b.cx, 4);
  lpRect->right = mul_div(lpRect->right, b.cx, 4);
  lpRect->top = mul_div(lpRect->top, b.cy, 8);
  lpRect->bottom = mul_div(lpRect->bottom, b.cy, 8);
  return TRUE;
}

LONG WINAPI GetDialogBaseUnits() {
  // Measured once, with the system font; a dialog with its own font needs MapDialogRect instead.
  static const SIZE units = qv::user::dialog_base_units(nullptr);
  return MAKELONG(units.cx, units.cy);
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  HWND ctl = GetDlgItem(hDlg, nIDDlgItem);
  if (!ctl) {
    if (lpString && cchMax > 0) lpString[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(ctl, lpString, cchMax));
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND ctl = GetDlgItem(hDlg, nIDDlgItem);
  return ctl ? SetWindowTextA(ctl, lpString) : FALSE;
}

UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  // Set first, so that each early return below reports failure; 0 alone could also be a real
  // value.
  if (lpTranslated) *lpTranslated = FALSE;
  HWND ctl = GetDlgItem(hDlg, nIDDlgItem);
  if (!ctl) return 0;
  const std::string text = window_text(ctl);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (bSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t digits_start = i;
  unsigned long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    // Checked after each digit, so value never exceeds ten times the 32-bit maximum plus 9 and
    // cannot overflow its 64 bits.
    if (value > 0xFFFFFFFFull) return 0;
    ++i;
  }
  // Rejects an empty text and a lone "-". Spaces may follow the number, but "12a" fails at the
  // length test below.
  if (i == digits_start) return 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return 0;
  if (bSigned) {
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    // The sign travels in the unsigned result: "-5" returns 4294967291, which the caller casts
    // back to int.
    return static_cast<UINT>(negative ? -static_cast<long long>(value) : static_cast<long long>(value));
  }
  if (lpTranslated) *lpTranslated = TRUE;
  return static_cast<UINT>(value);
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  // The same bits give two texts: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when not.
  const std::string text = bSigned ? std::to_string(static_cast<INT>(uValue)) : std::to_string(uValue);
  return SetDlgItemTextA(hDlg, nIDDlgItem, text.c_str());
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND ctl = GetDlgItem(hDlg, nIDButton);
  if (!ctl) return FALSE;
  SendMessageA(ctl, kBmSetCheck, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND ctl = GetDlgItem(hDlg, nIDButton);
  // A missing control gives 0, the same answer as an unchecked button.
  return ctl ? static_cast<UINT>(SendMessageA(ctl, kBmGetCheck, 0, 0)) : 0;
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  if (!IsWindow(hDlg)) return FALSE;
  // Both ends of the range are included and ids without a control are skipped. If nIDCheckButton
  // lies outside the range, the whole group ends up unchecked.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    if (HWND ctl = GetDlgItem(hDlg, id)) SendMessageA(ctl, kBmSetCheck, id == nIDCheckButton ? 1 : 0, 0);
  return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND ctl = GetDlgItem(hDlg, nIDDlgItem);
  return ctl ? SendMessageA(ctl, Msg, wParam, lParam) : 0;
}
