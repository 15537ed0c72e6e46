// The automation interface: how a test or the demo host answers the modal elements of the user
// interface — dialogs, message boxes, popup menus, file and print dialogs — without a display.
//
// When a modal element opens, the installed handler is called with an object to drive it: find
// controls by id, class or text, type, click, right-click, press keys (F1 included), pick a menu
// command, choose a file, end the dialog. Every action delivers the input a user's action would
// (key and mouse messages to the window under the focus or the cursor) and then runs the
// messages it caused through the modal loop, so when an action returns its effects have
// happened. When the handler returns and the element is still open it takes the answer that
// changes nothing: a dialog (and a file or print dialog) is cancelled, a popup menu picks
// nothing, a message box answers Cancel where it has Cancel, else No, else OK (Abort for
// Abort/Retry/Ignore). Nothing ever waits for a person.
//
// Most tests read as a short script:
//
//   qv::user::automation::Script s;
//   s.on_dialog("Name", [](Dialog& d) { d.type(IDC_NAME, "Ann"); d.click(IDOK); });
//   s.on_message_box("Delete", IDYES);
//   s.on_popup_menu(ID_EDIT_COPY);
//   s.on_file_dialog("C:\\DATA\\EXPORT.TXT");
//   ... run the code that opens them ...
//   EXPECT_EQ(s.events().size(), 4u);
//
// Handlers run on the thread of the modal element, inside its modal loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"
#include "user/commdlg.h"
#include "user/msgbox.h"
#include "user/windows.h"

namespace qv::user::automation {

// Shift, Control and Alt held during a key press or click.
enum Modifier : unsigned { kNone = 0, kShift = 1, kControl = 2, kAlt = 4 };

// A window to look at and drive. An empty Window (no handle) answers every query with nothing
// and ignores every action; actions on it, or on a hidden or disabled window, return false.
class Window {
 public:
  Window() = default;
  explicit Window(HWND hwnd) : hwnd_(hwnd) {}
  HWND hwnd() const { return hwnd_; }
  explicit operator bool() const;  // names a window that still exists

  std::string text() const;        // WM_GETTEXT
  std::string class_name() const;
  int id() const;
  DWORD style() const;
  bool visible() const;
  bool enabled() const;
  bool focused() const;
  // BM_GETCHECK of a button: BST_UNCHECKED (0), BST_CHECKED (1) or BST_INDETERMINATE (2).
  UINT check_state() const;

  // Descendants in z-order, depth first. Texts are compared ignoring '&' and ASCII case.
  Window item(int id) const;
  Window find_class(std::string_view class_name, int nth = 0) const;
  Window find_text(std::string_view text) const;
  std::vector<Window> children() const;  // direct children

  bool focus() const;                                  // SetFocus
  // Focuses the window, selects its whole text (EM_SETSEL 0, -1) and types each character as
  // WM_CHAR to the window with the focus (a combo box's edit, for instance).
  bool type(std::string_view text) const;
  // WM_LBUTTONDOWN and WM_LBUTTONUP at the centre (or at a client point) of the window, to the
  // window under the cursor there, activating its top-level window as a click does.
  bool click() const;
  bool click_at(POINT client_point) const;
  bool double_click() const;
  // WM_RBUTTONDOWN and WM_RBUTTONUP; DefWindowProc turns the button-up into WM_CONTEXTMENU.
  bool right_click() const;
  bool right_click_at(POINT client_point) const;
  // WM_KEYDOWN and WM_KEYUP (with WM_CHAR through TranslateMessage) to the focus window.
  bool press(UINT vk, unsigned modifiers = kNone) const;
  // The "?" caption button (WM_SYSCOMMAND SC_CONTEXTHELP to the top-level window) followed by a
  // click on this window: WM_HELP for this window instead of the click.
  bool context_help() const;
  // Sends directly, with no input modelled.
  LRESULT send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;

 private:
  HWND hwnd_ = nullptr;
};

// An open dialog (modal, or the file and print dialogs). Item actions address controls by id.
class Dialog : public Window {
 public:
  explicit Dialog(HWND hwnd, int template_id = 0) : Window(hwnd), template_id_(template_id) {}
  std::string caption() const { return text(); }
  int template_id() const { return template_id_; }  // the RT_DIALOG ordinal; 0 for templates in memory
  bool ended() const;                               // EndDialog was called
  INT_PTR result() const;                           // EndDialog's result once ended

  bool type(int id, std::string_view text) const { return item(id).type(text); }
  bool click(int id) const { return item(id).click(); }
  bool right_click(int id) const { return item(id).right_click(); }
  bool help(int id) const;  // focus the control and press F1
  // Clicks a check box or radio button until it shows the state.
  bool check(int id, bool checked = true) const;
  // Selects the list or combo box item whose text starts with `text` (CB_SELECTSTRING /
  // LB_SELECTSTRING) and notifies the parent as a user's choice does (CBN_SELCHANGE/LBN_SELCHANGE).
  bool select(int id, std::string_view text) const;
  using Window::click;
  using Window::press;
  using Window::right_click;
  using Window::type;
  // Ends the dialog directly (EndDialog), as its own code would.
  void end(INT_PTR result) const;

 private:
  int template_id_;
};

// An open message box (a prompt: the name MessageBox is the API's macro). It has no window;
// its buttons are pressed by id.
class Prompt {
 public:
  Prompt(HWND owner, std::string text, std::string caption, UINT type, DWORD_PTR help_context,
             std::function<void()> on_help);
  HWND owner() const { return owner_; }
  const std::string& text() const { return text_; }
  const std::string& caption() const { return caption_; }
  UINT type() const { return type_; }
  DWORD_PTR help_context() const { return help_context_; }
  std::vector<int> buttons() const;  // IDOK, IDCANCEL, ... in display order (IDHELP last)
  int default_button() const;        // MB_DEFBUTTONn
  // Answers with a button of the box (false for one it does not have). IDHELP sends WM_HELP to
  // the owner (or calls the MSGBOXPARAMS callback) and leaves the box open.
  bool press(int id);
  bool answered() const { return answer_ != 0; }
  int answer() const { return answer_; }

 private:
  HWND owner_;
  std::string text_, caption_;
  UINT type_;
  DWORD_PTR help_context_;
  std::function<void()> on_help_;
  int answer_ = 0;
};

// An open popup menu.
class PopupMenu {
 public:
  struct Item {
    UINT id = 0;          // 0 for separators and submenus
    std::string text;     // as given, '&' included
    UINT state = 0;       // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT bits
    HMENU submenu = nullptr;
  };
  PopupMenu(HMENU menu, HWND owner, POINT at, UINT flags) : menu_(menu), owner_(owner), at_(at), flags_(flags) {}
  HMENU menu() const { return menu_; }
  HWND owner() const { return owner_; }
  POINT at() const { return at_; }  // screen position asked for
  UINT flags() const { return flags_; }
  static std::vector<Item> items_of(HMENU menu);
  std::vector<Item> items() const { return items_of(menu_); }
  // Picks an enabled command of the menu or its submenus (WM_INITMENUPOPUP is sent for each
  // submenu opened on the way). False for a missing, grayed or disabled command.
  bool pick(UINT id);
  // A path of item texts separated by '/', compared ignoring '&' and ASCII case: "Edit/Copy".
  bool pick(std::string_view path);
  UINT picked() const { return picked_; }

 private:
  HMENU menu_;
  HWND owner_;
  POINT at_;
  UINT flags_;
  UINT picked_ = 0;
};

// The menu bar of a top-level window, driven as a user opens it with the mouse: opening a popup
// sends the owner WM_INITMENU (the bar) and then WM_INITMENUPOPUP for each popup on the way (the
// first with its index in the bar); a picked command is posted as WM_COMMAND (id, 0) after the
// menu closed and delivered before pick returns.
class MenuBar {
 public:
  explicit MenuBar(HWND owner) : owner_(owner) {}
  HMENU menu() const;  // GetMenu; NULL for none
  // Opens the popup at `index` of the bar and answers its items as they stand then (empty for
  // no such popup).
  std::vector<PopupMenu::Item> open(int index) const;
  // Picks an enabled command of the bar's popups. False for a missing, grayed or disabled one.
  bool pick(UINT id) const;

 private:
  HWND owner_;
};

// An open GetOpenFileName/GetSaveFileName dialog. Its controls: edt1 (the file name), cmb1 (the
// filter), IDOK, IDCANCEL, and pshHelp with OFN_SHOWHELP.
class FileDialog : public Dialog {
 public:
  FileDialog(HWND hwnd, OPENFILENAMEA* ofn, bool save) : Dialog(hwnd), ofn_(ofn), save_(save) {}
  bool save() const { return save_; }
  const OPENFILENAMEA& record() const { return *ofn_; }
  // Types the name into edt1 and presses OK; false when the dialog stays open (a check failed
  // or a hook kept it open). A relative name is taken against the initial directory.
  bool choose(std::string_view path);
  void cancel() { click(IDCANCEL); }

 private:
  OPENFILENAMEA* ofn_;
  bool save_;
};

// An open PrintDlg dialog; see user/commdlg.h for its controls.
class PrintDialog : public Dialog {
 public:
  PrintDialog(HWND hwnd, PRINTDLGA* pd) : Dialog(hwnd), pd_(pd) {}
  const PRINTDLGA& record() const { return *pd_; }
  bool printer(std::string_view name) { return select(cmb4, name); }
  bool copies(int n) { return type(edt3, std::to_string(n)); }
  bool all_pages() { return check(rad1); }
  bool selection() { return check(rad2); }
  bool pages(int from, int to) {
    return check(rad3) && type(edt1, std::to_string(from)) && type(edt2, std::to_string(to));
  }
  bool ok() { return click(IDOK); }
  void cancel() { click(IDCANCEL); }

 private:
  PRINTDLGA* pd_;
};

// What answers modal elements. Each method is called once when its element opens; the default
// ones leave the element to its default answer.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void on_dialog(Dialog&) {}
  virtual void on_message_box(Prompt&) {}
  virtual void on_popup_menu(PopupMenu&) {}
  virtual void on_file_dialog(FileDialog&) {}
  virtual void on_print_dialog(PrintDialog&) {}
};

// Installs a handler for the process (nullptr: none); returns the previous one. The caller keeps
// the handler alive while it is installed.
Handler* set_handler(Handler* handler);
Handler* handler();

// The loop hook. Every loop that runs the host's and the user's code while its caller waits
// calls it on entry: a modal dialog or property sheet (the file and print dialogs among them)
// once it is shown, a message box and a popup menu before they are answered, and each wait of
// the libraries that dispatches messages. A test sets it to act as the host may inside the loop
// (close a window, free what the caller holds); the handler then answers the element as the
// user would, when it is still open. Nothing is set in a release host, and then nothing happens.
enum class LoopKind { Dialog, Message, PopupMenu, Wait };

struct LoopEntry {
  LoopKind kind;
  HWND window = nullptr;  // the dialog; NULL for message boxes, menus and waits
  HWND owner = nullptr;   // the owner window (a menu's, a message box's), NULL for none
  std::string what;       // the dialog's caption, the message text, or the name of the wait
};

using LoopHook = std::function<void(const LoopEntry&)>;

// Sets the hook for the process (empty: none); returns the previous one.
LoopHook set_loop_hook(LoopHook hook);
// Called by every such loop on entry; calls the hook when one is set.
void enter_loop(const LoopEntry& entry);

enum class Kind { Dialog, Message, PopupMenu, OpenFile, SaveFile, Print };  // Message: a message box

// A record of one modal element that opened while a Script was installed.
struct Event {
  Kind kind;
  std::string title;  // caption; for popup menus the owner's text
  std::string text;   // message box text; chosen file path
  INT_PTR result;     // dialog result, button, command picked, TRUE/FALSE of a common dialog
  bool answered;      // a rule of the script took it (else the default answer did)
};

// A handler made of rules: the first rule that matches an element answers it; every element is
// recorded. Installs itself for its lifetime and restores the handler it replaced.
class Script : public Handler {
 public:
  Script();
  ~Script() override;
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  // A dialog whose caption equals `caption` (ignoring ASCII case), or made from template id.
  Script& on_dialog(std::string caption, std::function<void(Dialog&)> answer);
  Script& on_dialog(int template_id, std::function<void(Dialog&)> answer);
  Script& on_any_dialog(std::function<void(Dialog&)> answer);
  // A message box whose text contains `text_part` (empty: any), answered with a button.
  Script& on_message_box(std::string text_part, int button);
  Script& on_message_box(std::function<void(Prompt&)> answer);
  Script& on_popup_menu(UINT command);
  Script& on_popup_menu(std::function<void(PopupMenu&)> answer);
  // Chooses the path in the next open or save dialogs.
  Script& on_file_dialog(std::string path);
  Script& on_file_dialog(std::function<void(FileDialog&)> answer);
  Script& on_print_dialog(std::function<void(PrintDialog&)> answer);

  const std::vector<Event>& events() const { return events_; }
  std::size_t count(Kind kind) const;

  // Called by the layer when an element closes.
  void record(Event event) { events_.push_back(std::move(event)); }

 private:
  void on_dialog(Dialog& d) override;
  void on_message_box(Prompt& m) override;
  void on_popup_menu(PopupMenu& p) override;
  void on_file_dialog(FileDialog& f) override;
  void on_print_dialog(PrintDialog& p) override;

  struct Rules;
  std::unique_ptr<Rules> rules_;
  std::vector<Event> events_;
  Handler* previous_;
};

}  // namespace qv::user::automation

// ---- for modal loops -----------------------------------------------------------------------
// The layer's own modal loops use these; the class library's dialogs (which run their own loop)
// use them the same way, so automation reaches every modal element.
namespace qv::user {

// Delivers one message the way the running modal loop does: its pre-translation (IsDialogMessage,
// the class library's PreTranslateMessage chain), else TranslateMessage and DispatchMessage.
using MessageFilter = std::function<void(MSG& msg)>;

struct ModalLoop {
  HWND window = nullptr;  // the modal window (NULL for message boxes and menus)
  HWND owner = nullptr;   // disabled while the loop runs, enabled and reactivated after
  MessageFilter deliver;  // how a message is delivered inside the loop
  std::function<bool()> ended;
  std::function<void()> cancel;  // the "changes nothing" answer when the handler left it open
  // How the handler is asked (default: its on_dialog with the dialog); the common dialogs ask
  // on_file_dialog or on_print_dialog.
  std::function<void(automation::Handler&)> ask;
};

// Runs a modal dialog that is created and initialised: disables the owner, shows the window,
// asks the handler (loop.ask, else on_dialog with `dialog`), delivers queued messages, cancels the dialog if it
// has not ended (loop.cancel, then once more the queue), and re-enables the owner. Returns
// whether the dialog ended by itself or by the handler (false: it was cancelled by default).
bool run_modal_dialog(const ModalLoop& loop, automation::Dialog& dialog);

// Delivers this thread's queued messages through the innermost running modal loop (or plain
// TranslateMessage/DispatchMessage outside any) until no posted message is left. A WM_QUIT stays
// in the queue for the loop that owns it.
void deliver_queued_messages();

}  // namespace qv::user
