// The common dialogs: file open and save, print. Built-in templates are made with the resource
// area's template writer; custom templates and hooks work as the caller's flags ask.
#include <algorithm>
#include <cstring>
#include <optional>

#include "dialog_manager.h"
#include "gdi/dc.h"
#include "gdi/printers.h"
#include "gdi/spooler.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "resources/dialog_template.h"
#include "resources/lookup.h"
#include "resources/resources.h"
#include "text/codepage.h"
#include "user/commdlg.h"
#include "user/dialogs.h"
#include "user/msgbox.h"

using namespace qv::user::detail;
namespace res = qv::resources;

namespace {

// Kept per thread, so dialogs on different threads do not disturb each other's result. Both
// file_dialog and PrintDlgA clear it first, so a FALSE return with zero here means the user
// cancelled rather than that something failed.
thread_local DWORD t_commdlg_error = 0;

// Control classes and messages the dialogs use.
constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kCombo = 0x85;
constexpr UINT kCbAddString = 0x0143, kCbGetCurSel = 0x0147, kCbGetLbText = 0x0148, kCbSetCurSel = 0x014E,
               kCbGetCount = 0x0146;
constexpr DWORD kBsAutoCheckBox = 0x3, kBsAutoRadioButton = 0x9, kBsGroupBox = 0x7;
constexpr DWORD kCbsDropDownList = 0x3, kEsAutoHScroll = 0x80, kEsNumber = 0x2000;

res::DialogItem item(WORD cls, std::u16string title, WORD id, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD style) {
  res::DialogItem i;
  i.window_class = res::NameOrOrdinal::of(cls);
  i.title = res::NameOrOrdinal::of(std::move(title));
  i.id = id;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  // Child and visible are added for each control, so callers pass only the styles that differ.
  i.style = style | WS_CHILD | WS_VISIBLE;
  return i;
}

res::DialogTemplate frame(std::u16string caption, SHORT cx, SHORT cy) {
  res::DialogTemplate t;
  // DS_SETFONT goes with the font set below: without it a template carries no font. DS_CENTER
  // places the dialog, which is why no position is set.
  t.style = DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
  t.cx = cx;
  t.cy = cy;
  t.title = std::move(caption);
  t.font = res::DialogFont{8, 0, false, 1, u"MS Sans Serif"};
  return t;
}

std::vector<std::uint8_t> file_template(bool save, DWORD flags) {
  auto t = frame(save ? u"Save As" : u"Open", 280, 84);
  t.items.push_back(item(kStatic, u"File &name:", stc3, 7, 9, 60, 9, 0));
  t.items.push_back(item(kEdit, u"", edt1, 70, 7, 140, 13, WS_BORDER | WS_TABSTOP | kEsAutoHScroll));
  t.items.push_back(item(kStatic, u"Files of &type:", stc2, 7, 28, 60, 9, 0));
  t.items.push_back(item(kCombo, u"", cmb1, 70, 26, 140, 80, WS_TABSTOP | WS_VSCROLL | kCbsDropDownList));
  // When the box is left out, accept_file finds no chx1, leaves read_only empty, and the caller's
  // OFN_READONLY bit stays as given.
  if (!(flags & OFN_HIDEREADONLY))
    t.items.push_back(item(kButton, u"Open as &read-only", chx1, 70, 45, 100, 10, WS_TABSTOP | kBsAutoCheckBox));
  t.items.push_back(item(kButton, save ? u"&Save" : u"&Open", IDOK, 220, 6, 50, 14, WS_TABSTOP | kBsDefPushButton));
  t.items.push_back(item(kButton, u"Cancel", IDCANCEL, 220, 24, 50, 14, WS_TABSTOP));
  if (flags & OFN_SHOWHELP) t.items.push_back(item(kButton, u"&Help", pshHelp, 220, 42, 50, 14, WS_TABSTOP));
  return res::write_dialog_template(t);
}

std::vector<std::uint8_t> print_template(DWORD flags) {
  auto t = frame(u"Print", 280, 150);
  t.items.push_back(item(kStatic, u"&Name:", stc1, 7, 9, 40, 9, 0));
  t.items.push_back(item(kCombo, u"", cmb4, 50, 7, 160, 80, WS_TABSTOP | WS_VSCROLL | kCbsDropDownList));
  t.items.push_back(item(kButton, u"Print range", 0xFFFF, 7, 28, 130, 66, kBsGroupBox));
  // WS_GROUP starts the radio group here and the next WS_GROUP, on edt1, ends it. The arrow keys
  // therefore move among the three range buttons only.
  t.items.push_back(item(kButton, u"&All", rad1, 14, 40, 100, 10, WS_TABSTOP | WS_GROUP | kBsAutoRadioButton));
  t.items.push_back(item(kButton, u"S&election", rad2, 14, 54, 100, 10, kBsAutoRadioButton));
  t.items.push_back(item(kButton, u"&Pages", rad3, 14, 68, 36, 10, kBsAutoRadioButton));
  t.items.push_back(item(kEdit, u"", edt1, 52, 67, 26, 12, WS_BORDER | WS_TABSTOP | WS_GROUP | kEsNumber));
  t.items.push_back(item(kStatic, u"&to:", stc2, 82, 69, 12, 9, 0));
  t.items.push_back(item(kEdit, u"", edt2, 96, 67, 26, 12, WS_BORDER | WS_TABSTOP | kEsNumber));
  t.items.push_back(item(kStatic, u"Number of &copies:", stc3, 145, 40, 70, 9, 0));
  t.items.push_back(item(kEdit, u"", edt3, 218, 38, 26, 12, WS_BORDER | WS_TABSTOP | kEsNumber));
  t.items.push_back(item(kButton, u"C&ollate", chx2, 145, 56, 80, 10, WS_TABSTOP | kBsAutoCheckBox));
  t.items.push_back(item(kButton, u"Print to fi&le", chx1, 145, 70, 80, 10, WS_TABSTOP | kBsAutoCheckBox));
  t.items.push_back(item(kButton, u"OK", IDOK, 160, 128, 50, 14, WS_TABSTOP | WS_GROUP | kBsDefPushButton));
  t.items.push_back(item(kButton, u"Cancel", IDCANCEL, 218, 128, 50, 14, WS_TABSTOP));
  if (flags & PD_SHOWHELP) t.items.push_back(item(kButton, u"&Help", pshHelp, 7, 128, 50, 14, WS_TABSTOP));
  return res::write_dialog_template(t);
}

// Gives an explorer-style hook a child window to receive its messages when the caller supplied no
// template of its own. It holds no controls.
std::vector<std::uint8_t> empty_child_template() {
  res::DialogTemplate t;
  t.style = DS_CONTROL | DS_3DLOOK | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  return res::write_dialog_template(t);
}

// The bytes of a template given as a resource name or as memory.
std::span<const std::uint8_t> template_bytes(HINSTANCE instance, LPCSTR name, const void* memory) {
  // Memory takes precedence; the resource name is looked up only when no memory is given.
  if (memory) return dialog_template_in_memory(memory);
  return res::find(instance, RT_DIALOG, name);
}

void add_item_texts(HWND combo, const std::vector<std::string>& texts) {
  for (const auto& t : texts) SendMessageA(combo, kCbAddString, 0, reinterpret_cast<LPARAM>(t.c_str()));
}

std::string dialog_item_text(HWND dlg, int id) {
  HWND ctl = GetDlgItem(dlg, id);
  return ctl ? window_text(ctl) : std::string();
}

// A control the template lacks counts as unchecked, so custom templates may leave boxes out.
// Callers that must tell "missing" from "unchecked" test GetDlgItem themselves.
bool is_checked(HWND dlg, int id) { return GetDlgItem(dlg, id) && IsDlgButtonChecked(dlg, id) == 1; }

// ---- file dialogs ----------------------------------------------------------------------------

struct FileState {
  // The caller's own record, not a copy. The state sits on the stack of file_dialog and is reached
  // through a window property, so it must outlive the dialog.
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  HWND hook_child = nullptr;  // explorer-style hook dialog
  // The registered FILEOKSTRING message, used only to ask an old-style hook about a name.
  UINT fileok_message = 0;
  // Filled by accept_file once the checks and the hook have agreed; write_back copies it to the
  // caller.
  std::string chosen;
  // Read from the controls on OK, written to the record after the dialog is gone.
  DWORD filter_index = 0;
  // Empty when the template has no read-only box, which is different from a box left unchecked.
  std::optional<bool> read_only;
};

bool explorer(const OPENFILENAMEA& o) { return o.Flags & OFN_EXPLORER; }

// Splits a list of null-terminated strings, taken in pairs and ended by an empty string. "Text",
// "*.txt", "All", "*.*" and the empty string give two pairs. A null list gives none.
std::vector<std::pair<std::string, std::string>> filters(LPCSTR list) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!list) return out;
  for (const char* p = list; *p;) {
    std::string name = p;
    p += name.size() + 1;
    // A last name without a pattern is dropped, and stopping here keeps the scan from running past
    // the end of the list.
    if (!*p) break;
    std::string pattern = p;
    p += pattern.size() + 1;
    out.emplace_back(std::move(name), std::move(pattern));
  }
  return out;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The result has no trailing separator: "C:\dir\a.txt" gives "C:\dir". A bare "a.txt" gives an
// empty string, which accept_file takes as nothing to check.
std::string directory_of(const std::string& path) {
  const auto cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// The index where the file name starts: 7 for "C:\dir\a.txt". The colon counts as a separator too,
// so "C:a.txt" gives 2. A path that ends in a separator gives its own length.
std::size_t name_offset(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? 0 : cut + 1;
}

// What the hook says about a name (explorer: CDN_FILEOK; old style: FILEOKSTRING); true = accept.
bool hook_accepts(HWND dlg, FileState& s, std::string& path) {
  OPENFILENAMEA& o = *s.ofn;
  if (!(o.Flags & OFN_ENABLEHOOK) || !o.lpfnHook) return true;
  if (explorer(o)) {
    // Without a hook window there is nobody to ask, so the name is accepted.
    if (!s.hook_child) return true;
    OFNOTIFYA n{};
    n.hdr.hwndFrom = dlg;
    n.hdr.idFrom = 0;
    n.hdr.code = CDN_FILEOK;
    n.lpOFN = &o;
    n.pszFile = path.data();
    SendMessageA(s.hook_child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    // A dialog procedure's return value only says whether it handled the message. The real answer
    // is in DWLP_MSGRESULT, where nonzero keeps the dialog open.
    return GetWindowLongPtrA(s.hook_child, DWLP_MSGRESULT) == 0;
  }
  // An old-style hook is called directly and answers with its return value; nonzero refuses the
  // name.
  return o.lpfnHook(dlg, s.fileok_message, 0, reinterpret_cast<LPARAM>(&o)) == 0;
}

// Checks the typed name and writes it back; true when the dialog may end with OK.
bool accept_file(HWND dlg, FileState& s) {
  OPENFILENAMEA& o = *s.ofn;
  std::string path = dialog_item_text(dlg, edt1);
  while (!path.empty() && path.back() == ' ') path.pop_back();
  if (path.empty()) return false;
  // Anything with a drive letter counts as absolute, even "C:a.txt". A relative "a.txt" with the
  // initial directory "C:\docs" becomes "C:\docs\a.txt".
  const bool absolute = path.size() > 1 && (path[1] == ':' || path[0] == '\\' || path[0] == '/');
  if (!absolute && o.lpstrInitialDir && *o.lpstrInitialDir) {
    std::string dir = o.lpstrInitialDir;
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    path = dir + path;
  }
  const std::size_t name_at = name_offset(path);
  // The dot is searched for only in the name part, so "C:\v1.2\notes" with the default extension
  // "txt" still becomes "C:\v1.2\notes.txt". This comes before the existence test, so the test and
  // the prompts see the final name.
  if (path.find('.', name_at) == std::string::npos && o.lpstrDefExt && *o.lpstrDefExt) path += "." + std::string(o.lpstrDefExt);
  const char* caption = s.save ? "Save As" : "Open";
  const bool there = exists(path);
  // OFN_NOVALIDATE skips the two prompts below as well as the checks; the hook is still asked.
  if (!(o.Flags & OFN_NOVALIDATE)) {
    if (path.find_first_of("*?\"<>|") != std::string::npos) {
      MessageBoxA(dlg, (path + "\nThe file name is not valid.").c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    // Either flag demands an existing directory. A name with an empty directory part skips the
    // test.
    if ((o.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !directory_of(path).empty() && !exists(directory_of(path))) {
      MessageBoxA(dlg, (path + "\nPath does not exist.\nCheck the path and try again.").c_str(), caption,
                  MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    if (!s.save && (o.Flags & OFN_FILEMUSTEXIST) && !there) {
      MessageBoxA(dlg, (path + "\nFile not found.\nPlease verify the correct file name was given.").c_str(), caption,
                  MB_OK | MB_ICONEXCLAMATION);
      return false;
    }
    // When OFN_FILEMUSTEXIST is also set, the check above has already refused the missing file, so
    // this question is not asked.
    if (!s.save && (o.Flags & OFN_CREATEPROMPT) && !there &&
        MessageBoxA(dlg, (path + "\nThis file does not exist.\nCreate the file?").c_str(), caption,
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
      return false;
    if (s.save && (o.Flags & OFN_OVERWRITEPROMPT) && there &&
        MessageBoxA(dlg, (path + " already exists.\nDo you want to replace it?").c_str(), caption,
                    MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return false;
  }
  // The hook is asked last, after the checks and prompts have passed. The state is filled only
  // afterwards, so a refusal leaves it unchanged and the dialog open.
  if (!hook_accepts(dlg, s, path)) return false;
  s.chosen = path;
  if (HWND combo = GetDlgItem(dlg, cmb1)) {
    const LRESULT sel = SendMessageA(combo, kCbGetCurSel, 0, 0);
    // Filter numbers start at 1 and combo positions at 0, so position 0 is stored as 1. With
    // nothing selected the caller's number is kept. A template without the combo leaves
    // filter_index at 0, and write_back then does not touch the record.
    s.filter_index = sel >= 0 ? static_cast<DWORD>(sel + 1) : o.nFilterIndex;
  }
  if (GetDlgItem(dlg, chx1)) s.read_only = is_checked(dlg, chx1);
  return true;
}

// Writes the accepted name into the caller's record; false (FNERR_BUFFERTOOSMALL) when it does
// not fit.
bool write_back(FileState& s) {
  OPENFILENAMEA& o = *s.ofn;
  const std::string& path = s.chosen;
  // The terminator needs room too. On failure the first two bytes of the buffer receive the size
  // needed, capped at 65535: a path of 300 characters stores 301. The rest of the record is left
  // alone.
  if (path.size() + 1 > o.nMaxFile) {
    if (o.nMaxFile >= 2) {
      const auto need = static_cast<WORD>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
      std::memcpy(o.lpstrFile, &need, 2);
    }
    t_commdlg_error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::memcpy(o.lpstrFile, path.c_str(), path.size() + 1);
  const std::size_t name_at = name_offset(path);
  o.nFileOffset = static_cast<WORD>(name_at);
  const auto dot = path.find_last_of('.');
  // The offset points just past the dot: for "C:\dir\a.txt" the name is at 7, the dot at 8 and the
  // extension at 9. With no dot in the name, it is the path's length, the position of the
  // terminator. A name that ends in a dot gives 0.
  o.nFileExtension = static_cast<WORD>(dot == std::string::npos || dot < name_at ? path.size()
                                       : dot + 1 == path.size()                   ? 0
                                                                                  : dot + 1);
  if (o.lpstrFileTitle && o.nMaxFileTitle) {
    const std::string title = path.substr(name_at);
    // A title that does not fit is cut short instead of failing the call. The test for a nonzero
    // nMaxFileTitle keeps the subtraction from wrapping.
    const std::size_t n = std::min<std::size_t>(title.size(), o.nMaxFileTitle - 1);
    std::memcpy(o.lpstrFileTitle, title.data(), n);
    o.lpstrFileTitle[n] = '\0';
  }
  if (s.filter_index) o.nFilterIndex = s.filter_index;
  if (s.read_only) o.Flags = *s.read_only ? (o.Flags | OFN_READONLY) : (o.Flags & ~static_cast<DWORD>(OFN_READONLY));
  // Both an offset of 0 and one at the end of the path mean an empty extension. With the default
  // "txt", "a.doc" sets the flag below and "a.TXT" clears it, since case is ignored. Without a
  // default extension the flag is cleared.
  const std::string ext = o.nFileExtension && o.nFileExtension < path.size() ? path.substr(o.nFileExtension) : "";
  if (o.lpstrDefExt && !qv::text::equals_nocase(ext, o.lpstrDefExt)) o.Flags |= OFN_EXTENSIONDIFFERENT;
  else o.Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
  return true;
}

// WM_INITDIALOG brings the state in lParam and stores it as a window property, from which later
// messages fetch it. Returning FALSE leaves a message to the dialog's default handling.
INT_PTR CALLBACK file_dialog_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<FileState*>(GetPropA(dlg, "QvFileState"));
  if (msg == WM_INITDIALOG) {
    s = reinterpret_cast<FileState*>(lParam);
    SetPropA(dlg, "QvFileState", s);
    OPENFILENAMEA& o = *s->ofn;
    if (o.lpstrTitle) SetWindowTextA(dlg, o.lpstrTitle);
    if (o.lpstrFile && *o.lpstrFile) SetDlgItemTextA(dlg, edt1, o.lpstrFile);
    if (HWND combo = GetDlgItem(dlg, cmb1)) {
      std::vector<std::string> names;
      for (const auto& [name, pattern] : filters(o.lpstrFilter)) names.push_back(name);
      add_item_texts(combo, names);
      // nFilterIndex starts at 1: with three filters, 2 selects position 1. Zero or a number past
      // the end selects the first entry.
      if (!names.empty())
        SendMessageA(combo, kCbSetCurSel, o.nFilterIndex >= 1 && o.nFilterIndex <= names.size() ? o.nFilterIndex - 1 : 0, 0);
    }
    if ((o.Flags & OFN_READONLY) && GetDlgItem(dlg, chx1)) CheckDlgButton(dlg, chx1, 1);
    // The old-style hook runs after the controls are filled, so what it changes stays. It gets the
    // caller's record in lParam, not the internal state. Its result is not used here.
    if ((o.Flags & OFN_ENABLEHOOK) && o.lpfnHook && !explorer(o)) o.lpfnHook(dlg, msg, wParam, reinterpret_cast<LPARAM>(&o));
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG have no state yet.
  if (!s) return FALSE;
  OPENFILENAMEA& o = *s->ofn;
  // After initialization an old-style hook sees each message first, and a nonzero result ends its
  // handling here. An explorer-style hook is left out because it is the procedure of its own child
  // dialog.
  if ((o.Flags & OFN_ENABLEHOOK) && o.lpfnHook && !explorer(o) && o.lpfnHook(dlg, msg, wParam, lParam)) return TRUE;
  if (msg == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDOK:
        // A refused name leaves the dialog open for another try.
        if (accept_file(dlg, *s)) EndDialog(dlg, IDOK);
        return TRUE;
      case IDCANCEL:
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      case pshHelp:
        // Help goes to the explorer hook's window if there is one, otherwise to the owner through
        // the registered help message. With neither, the click does nothing.
        if (s->hook_child) {
          OFNOTIFYA n{};
          n.hdr = NMHDR{dlg, 0, CDN_HELP};
          n.lpOFN = &o;
          SendMessageA(s->hook_child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        } else if (o.hwndOwner) {
          SendMessageA(o.hwndOwner, RegisterWindowMessageA(HELPMSGSTRING), reinterpret_cast<WPARAM>(dlg),
                       reinterpret_cast<LPARAM>(&o));
        }
        return TRUE;
      default:
        break;
    }
  }
  // This is the last message a window receives, so the state stays reachable through the rest of
  // the teardown.
  if (msg == WM_NCDESTROY) RemovePropA(dlg, "QvFileState");
  return FALSE;
}

// Creates the dialog and, for an explorer-style hook, its child; runs the dialog until it ends,
// and only then writes the answer to the record. A cancelled dialog thus leaves the name buffer
// unwritten by write_back.
BOOL file_dialog(LPOPENFILENAMEA ofn, bool save) {
  t_commdlg_error = 0;
  // A larger record is accepted, as only the fields known here are used.
  if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEA)) {
    t_commdlg_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || !ofn->nMaxFile) {
    t_commdlg_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  FileState s;
  s.ofn = ofn;
  s.save = save;
  s.fileok_message = RegisterWindowMessageA(FILEOKSTRING);
  const bool custom = (ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) != 0;
  std::vector<std::uint8_t> builtin = file_template(save, ofn->Flags);
  // The span only refers to the bytes, so the builtin vector must stay alive until create_dialog
  // has used them.
  std::span<const std::uint8_t> main_bytes = builtin;
  std::span<const std::uint8_t> custom_bytes;
  if (custom) {
    custom_bytes = template_bytes(ofn->hInstance, ofn->lpTemplateName,
                                  (ofn->Flags & OFN_ENABLETEMPLATEHANDLE) ? static_cast<const void*>(ofn->hInstance) : nullptr);
    if (custom_bytes.empty()) {
      t_commdlg_error = CDERR_FINDRESFAILURE;
      return FALSE;
    }
    // An old-style custom template replaces the whole dialog. An explorer-style one keeps the
    // built-in dialog and is used below for the hook's child.
    if (!explorer(*ofn)) main_bytes = custom_bytes;
  }
  // Dialogs are owned by top-level windows, so a child window given as owner is replaced by its
  // root.
  HWND owner = ofn->hwndOwner ? GetAncestor(ofn->hwndOwner, GA_ROOT) : nullptr;
  HWND dlg = create_dialog(nullptr, main_bytes, owner, file_dialog_proc, reinterpret_cast<LPARAM>(&s), 0, true);
  if (!dlg) {
    t_commdlg_error = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  if (explorer(*ofn) && (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook) {
    const std::vector<std::uint8_t> empty = empty_child_template();
    // The hook itself is the procedure of this child, and its WM_INITDIALOG carries the caller's
    // record in lParam.
    s.hook_child = create_dialog(ofn->hInstance, custom ? custom_bytes : std::span<const std::uint8_t>(empty), dlg,
                                 reinterpret_cast<DLGPROC>(ofn->lpfnHook), reinterpret_cast<LPARAM>(ofn), 0, false);
    if (s.hook_child) {
      OFNOTIFYA n{};
      // Sent once both windows exist and hook_child is set, so the hook can reach the controls of
      // the finished main dialog.
      n.hdr = NMHDR{dlg, 0, CDN_INITDONE};
      n.lpOFN = ofn;
      SendMessageA(s.hook_child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
    }
  }
  qv::user::automation::FileDialog driver(dlg, ofn, save);
  // The lambda holds driver by reference, so driver is declared here to last through the run.
  const INT_PTR result =
      run_dialog_box(dlg, owner, save ? qv::user::automation::Kind::SaveFile : qv::user::automation::Kind::OpenFile,
                     [&driver](qv::user::automation::Handler& h) { h.on_file_dialog(driver); }, &s.chosen);
  if (result != IDOK) return FALSE;
  return write_back(s) ? TRUE : FALSE;
}

// ---- print -----------------------------------------------------------------------------------

struct PrintState {
  PRINTDLGA* pd = nullptr;
  // The combo is filled from this list in the same order, and accept_print uses the selected
  // position as an index into it.
  std::vector<std::string> printers;
};

std::vector<std::string> printer_names() {
  DWORD needed = 0, count = 0;
  // The first call has no buffer and only asks for the size needed. If that is zero there is
  // nothing to list.
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  if (!needed) return {};
  std::vector<BYTE> buf(needed);
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &count)) return {};
  std::vector<std::string> out;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4A*>(buf.data());
  // The names point into buf, so they are copied into strings before it goes away.
  for (DWORD i = 0; i < count; ++i) out.emplace_back(info[i].pPrinterName);
  return out;
}

// The printer named by a DEVNAMES block, when it names one.
std::string devnames_printer(HGLOBAL h) {
  if (!h) return {};
  const auto* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return {};
  const SIZE_T size = GlobalSize(h);
  std::string name;
  const auto* dn = reinterpret_cast<const DEVNAMES*>(p);
  // The block comes from the caller, so the offset is checked against its size, and strnlen stops
  // at its end even if no terminator is found. A null, short or inconsistent block gives an empty
  // name.
  if (size >= sizeof(DEVNAMES) && dn->wDeviceOffset < size) {
    const char* s = p + dn->wDeviceOffset;
    name.assign(s, strnlen(s, size - dn->wDeviceOffset));
  }
  GlobalUnlock(h);
  return name;
}

HGLOBAL make_devnames(const std::string& printer, bool is_default) {
  const std::string driver = "winspool", port = "PDF:";
  // The three extra bytes are the terminators. For the printer "Laser", the 8-byte header puts the
  // driver at 8, the device at 17 and the port at 23, and the block ends at 28.
  const std::size_t size = sizeof(DEVNAMES) + driver.size() + printer.size() + port.size() + 3;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* p = static_cast<char*>(GlobalLock(h));
  if (!p) return h;
  auto* dn = reinterpret_cast<DEVNAMES*>(p);
  std::size_t at = sizeof(DEVNAMES);
  dn->wDriverOffset = static_cast<WORD>(at);
  std::memcpy(p + at, driver.c_str(), driver.size() + 1);
  at += driver.size() + 1;
  dn->wDeviceOffset = static_cast<WORD>(at);
  std::memcpy(p + at, printer.c_str(), printer.size() + 1);
  at += printer.size() + 1;
  dn->wOutputOffset = static_cast<WORD>(at);
  std::memcpy(p + at, port.c_str(), port.size() + 1);
  dn->wDefault = is_default ? DN_DEFAULTPRN : 0;
  GlobalUnlock(h);
  return h;
}

// Replaces the record's DEVMODE and DEVNAMES with the printer's, keeping a DEVMODE the caller
// gave for the same printer.
bool set_printer(PRINTDLGA& pd, const std::string& printer, short copies, bool collate) {
  // The printer is looked up before anything is freed, so a failure leaves the caller's handles as
  // they were.
  auto dm = qv::gdi::printer_devmode(printer);
  if (!dm) return false;
  // This must come before the old blocks are freed below, since it reads both. Settings made for
  // another printer are not carried over.
  if (pd.hDevMode && devnames_printer(pd.hDevNames) == printer) {
    if (const auto* old = static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode))) {
      // A block too small for the structure is ignored, and the printer's own settings stand.
      if (GlobalSize(pd.hDevMode) >= sizeof(DEVMODEA)) *dm = *old;
      GlobalUnlock(pd.hDevMode);
    }
  }
  // Zero means no count was chosen, so the one already in the DEVMODE stays. The PD_RETURNDEFAULT
  // path relies on this.
  if (copies > 0) {
    dm->dmCopies = copies;
    dm->dmFields |= DM_COPIES;
  }
  dm->dmCollate = collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  dm->dmFields |= DM_COLLATE;
  // The old handles are dead from here on, and the record receives new ones. A caller must not
  // keep using handles it stored before the call.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  pd.hDevMode = GlobalAlloc(GMEM_MOVEABLE, sizeof(DEVMODEA));
  if (auto* p = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode))) {
    *p = *dm;
    GlobalUnlock(pd.hDevMode);
  }
  const auto def = qv::gdi::default_printer();
  pd.hDevNames = make_devnames(printer, def && qv::text::equals_nocase(*def, printer));
  return true;
}

// Falls back to 1 for a null handle, a block that is too small, or a count below 1.
short devmode_copies(HGLOBAL h) {
  short copies = 1;
  if (const auto* dm = h ? static_cast<const DEVMODEA*>(GlobalLock(h)) : nullptr) {
    if (GlobalSize(h) >= sizeof(DEVMODEA) && dm->dmCopies > 0) copies = dm->dmCopies;
    GlobalUnlock(h);
  }
  return copies;
}

// Works from the DEVNAMES and DEVMODE that set_printer stored, so it must run after it. It
// succeeds at once when neither a DC nor an IC was asked for. With both flags set, a DC is made.
bool make_dc(PRINTDLGA& pd) {
  if (!(pd.Flags & (PD_RETURNDC | PD_RETURNIC))) return true;
  const std::string printer = devnames_printer(pd.hDevNames);
  const auto* dm = pd.hDevMode ? static_cast<const DEVMODEA*>(GlobalLock(pd.hDevMode)) : nullptr;
  pd.hDC = (pd.Flags & PD_RETURNDC) ? CreateDCA("WINSPOOL", printer.c_str(), nullptr, dm)
                                    : CreateICA("WINSPOOL", printer.c_str(), nullptr, dm);
  // The DEVMODE is locked only while the context is being created.
  if (dm) GlobalUnlock(pd.hDevMode);
  if (!pd.hDC) t_commdlg_error = PDERR_CREATEICFAILURE;
  return pd.hDC != nullptr;
}

bool accept_print(HWND dlg, PrintState& s) {
  PRINTDLGA& pd = *s.pd;
  std::string printer;
  if (HWND combo = GetDlgItem(dlg, cmb4)) {
    const LRESULT sel = SendMessageA(combo, kCbGetCurSel, 0, 0);
    if (sel >= 0 && static_cast<std::size_t>(sel) < s.printers.size()) printer = s.printers[sel];
  }
  // Without a selection the printer named by the caller is used, then the default one. If none is
  // found the dialog stays open.
  if (printer.empty()) printer = devnames_printer(pd.hDevNames);
  if (printer.empty()) printer = qv::gdi::default_printer().value_or("");
  if (printer.empty()) return false;
  // What a control of the template shows replaces the caller's flag; without the control the
  // flag stays as given.
  DWORD flags = pd.Flags;
  WORD from = pd.nFromPage, to = pd.nToPage;
  if (GetDlgItem(dlg, rad1) || GetDlgItem(dlg, rad2) || GetDlgItem(dlg, rad3)) {
    // Both bits are cleared first. When "All" is selected neither is set again, and the page
    // numbers stay as the caller gave them.
    flags &= ~static_cast<DWORD>(PD_SELECTION | PD_PAGENUMS);
    if (is_checked(dlg, rad2)) {
      flags |= PD_SELECTION;
    } else if (is_checked(dlg, rad3)) {
      BOOL ok_from = FALSE, ok_to = FALSE;
      const UINT f = GetDlgItemInt(dlg, edt1, &ok_from, FALSE);
      const UINT t = GetDlgItemInt(dlg, edt2, &ok_to, FALSE);
      // With a minimum of 1 and a maximum of 10, the range 3 to 12 is refused, as are 5 to 3 and
      // an empty field. The bounds are WORDs, so accepted numbers fit the casts below.
      if (!ok_from || !ok_to || f > t || f < pd.nMinPage || t > pd.nMaxPage) {
        MessageBoxA(dlg, "The page range is not valid.", "Print", MB_OK | MB_ICONEXCLAMATION);
        return false;
      }
      flags |= PD_PAGENUMS;
      from = static_cast<WORD>(f);
      to = static_cast<WORD>(t);
    }
  }
  if (GetDlgItem(dlg, chx2)) flags = is_checked(dlg, chx2) ? (flags | PD_COLLATE) : (flags & ~static_cast<DWORD>(PD_COLLATE));
  if (GetDlgItem(dlg, chx1))
    flags = is_checked(dlg, chx1) ? (flags | PD_PRINTTOFILE) : (flags & ~static_cast<DWORD>(PD_PRINTTOFILE));
  BOOL ok_copies = FALSE;
  UINT copies = GetDlgItem(dlg, edt3) ? GetDlgItemInt(dlg, edt3, &ok_copies, FALSE) : 0;
  // The upper limit also keeps the count within the short that set_printer takes.
  if (GetDlgItem(dlg, edt3) && (!ok_copies || copies < 1 || copies > 9999)) {
    MessageBoxA(dlg, "The number of copies is not valid.", "Print", MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Without a copies field the caller's number is used, from the DEVMODE or from nCopies as the
  // flag says. A zero nCopies counts as 1.
  if (!GetDlgItem(dlg, edt3)) copies = (pd.Flags & PD_USEDEVMODECOPIES) ? devmode_copies(pd.hDevMode) : std::max<WORD>(1, pd.nCopies);
  // The last step that can fail, so the record's other fields are stored only after it.
  if (!set_printer(pd, printer, static_cast<short>(copies), flags & PD_COLLATE)) return false;
  pd.Flags = flags;
  pd.nFromPage = from;
  pd.nToPage = to;
  // With PD_USEDEVMODECOPIES the count is reported in the DEVMODE alone: for 3 copies dmCopies is
  // 3 and nCopies is 1.
  pd.nCopies = (flags & PD_USEDEVMODECOPIES) ? 1 : static_cast<WORD>(copies);
  return true;
}

// Keeps its state the same way as the file dialog, in a window property set at WM_INITDIALOG. Each
// control is looked up before use because a custom template may lack it.
INT_PTR CALLBACK print_dialog_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<PrintState*>(GetPropA(dlg, "QvPrintState"));
  if (msg == WM_INITDIALOG) {
    s = reinterpret_cast<PrintState*>(lParam);
    SetPropA(dlg, "QvPrintState", s);
    PRINTDLGA& pd = *s->pd;
    if (HWND combo = GetDlgItem(dlg, cmb4)) {
      add_item_texts(combo, s->printers);
      std::string current = devnames_printer(pd.hDevNames);
      // The default printer is preselected when the caller's DEVNAMES names none.
      if (current.empty()) current = qv::gdi::default_printer().value_or("");
      for (std::size_t i = 0; i < s->printers.size(); ++i)
        if (qv::text::equals_nocase(s->printers[i], current)) SendMessageA(combo, kCbSetCurSel, i, 0);
    }
    // If both flags are set, the selection wins over the page range.
    const int range = (pd.Flags & PD_SELECTION) ? rad2 : (pd.Flags & PD_PAGENUMS) ? rad3 : rad1;
    CheckRadioButton(dlg, rad1, rad3, range);
    if ((pd.Flags & PD_NOSELECTION) && GetDlgItem(dlg, rad2)) EnableWindow(GetDlgItem(dlg, rad2), FALSE);
    // The page button, both fields and the label between them are disabled together, so no part of
    // the range can be edited.
    if (pd.Flags & PD_NOPAGENUMS)
      for (int id : {rad3, edt1, edt2, stc2})
        if (HWND h = GetDlgItem(dlg, id)) EnableWindow(h, FALSE);
    if (GetDlgItem(dlg, edt1)) SetDlgItemInt(dlg, edt1, pd.nFromPage, FALSE);
    if (GetDlgItem(dlg, edt2)) SetDlgItemInt(dlg, edt2, pd.nToPage, FALSE);
    const UINT copies = (pd.Flags & PD_USEDEVMODECOPIES) ? devmode_copies(pd.hDevMode) : std::max<WORD>(1, pd.nCopies);
    if (GetDlgItem(dlg, edt3)) SetDlgItemInt(dlg, edt3, copies, FALSE);
    if (GetDlgItem(dlg, chx2)) CheckDlgButton(dlg, chx2, (pd.Flags & PD_COLLATE) ? 1 : 0);
    if (HWND file = GetDlgItem(dlg, chx1)) {
      CheckDlgButton(dlg, chx1, (pd.Flags & PD_PRINTTOFILE) ? 1 : 0);
      if (pd.Flags & PD_HIDEPRINTTOFILE) ShowWindow(file, SW_HIDE);
      if (pd.Flags & PD_DISABLEPRINTTOFILE) EnableWindow(file, FALSE);
    }
    if ((pd.Flags & PD_ENABLEPRINTHOOK) && pd.lpfnPrintHook)
      return static_cast<INT_PTR>(pd.lpfnPrintHook(dlg, msg, wParam, reinterpret_cast<LPARAM>(&pd)));
    return TRUE;
  }
  if (!s) return FALSE;
  PRINTDLGA& pd = *s->pd;
  // The hook comes before the dialog's own handling, so it can take over OK, Cancel or Help by
  // returning nonzero.
  if ((pd.Flags & PD_ENABLEPRINTHOOK) && pd.lpfnPrintHook && pd.lpfnPrintHook(dlg, msg, wParam, lParam)) return TRUE;
  if (msg == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDOK:
        if (accept_print(dlg, *s)) EndDialog(dlg, IDOK);
        return TRUE;
      case IDCANCEL:
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      case pshHelp:
        if (pd.hwndOwner)
          SendMessageA(pd.hwndOwner, RegisterWindowMessageA(HELPMSGSTRING), reinterpret_cast<WPARAM>(dlg),
                       reinterpret_cast<LPARAM>(&pd));
        return TRUE;
      default:
        break;
    }
  }
  if (msg == WM_NCDESTROY) RemovePropA(dlg, "QvPrintState");
  return FALSE;
}

}  // namespace

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA lpofn) { return file_dialog(lpofn, false); }
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA lpofn) { return file_dialog(lpofn, true); }

// Returns 0 when the title was copied, a negative number when the path is null or has no name
// part, and otherwise the buffer size needed. "C:\a.txt" with room for 4 gives 6: five characters
// and the terminator.
short WINAPI GetFileTitleA(LPCSTR lpszFile, LPSTR lpszTitle, WORD cchSize) {
  if (!lpszFile) return -1;
  const std::string path = lpszFile;
  const std::string title = path.substr(name_offset(path));
  if (title.empty()) return -1;
  if (!lpszTitle || cchSize < title.size() + 1) return static_cast<short>(title.size() + 1);
  std::memcpy(lpszTitle, title.c_str(), title.size() + 1);
  return 0;
}

BOOL WINAPI PrintDlgA(LPPRINTDLGA pd) {
  t_commdlg_error = 0;
  // The size must match exactly here, unlike in the file dialogs.
  if (!pd || pd->lStructSize != sizeof(PRINTDLGA)) {
    t_commdlg_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  PrintState s;
  s.pd = pd;
  s.printers = printer_names();
  if (s.printers.empty()) {
    t_commdlg_error = PDERR_NODEVICES;
    return FALSE;
  }
  // Answers without showing a dialog. Both handles must be null on entry, because this path only
  // hands out new ones.
  if (pd->Flags & PD_RETURNDEFAULT) {
    if (pd->hDevMode || pd->hDevNames) {
      t_commdlg_error = PDERR_RETDEFFAILURE;
      return FALSE;
    }
    const auto def = qv::gdi::default_printer();
    if (!def) {
      t_commdlg_error = PDERR_NODEFAULTPRN;
      return FALSE;
    }
    // Zero copies keeps the count in the printer's own DEVMODE.
    if (!set_printer(*pd, *def, 0, pd->Flags & PD_COLLATE)) {
      t_commdlg_error = PDERR_PRINTERNOTFOUND;
      return FALSE;
    }
    return make_dc(*pd) ? TRUE : FALSE;
  }
  std::vector<std::uint8_t> builtin = print_template(pd->Flags);
  std::span<const std::uint8_t> bytes = builtin;
  const bool setup = pd->Flags & PD_PRINTSETUP;
  // A setup dialog has its own template flags, name and handle in the record, so each is picked by
  // the same test.
  const DWORD custom_flag = setup ? PD_ENABLESETUPTEMPLATE : PD_ENABLEPRINTTEMPLATE;
  const DWORD handle_flag = setup ? PD_ENABLESETUPTEMPLATEHANDLE : PD_ENABLEPRINTTEMPLATEHANDLE;
  if (pd->Flags & (custom_flag | handle_flag)) {
    const void* memory = nullptr;
    HGLOBAL block = setup ? pd->hSetupTemplate : pd->hPrintTemplate;
    if (pd->Flags & handle_flag) memory = GlobalLock(block);
    bytes = template_bytes(pd->hInstance, setup ? pd->lpSetupTemplateName : pd->lpPrintTemplateName, memory);
    if (memory) GlobalUnlock(block);
    if (bytes.empty()) {
      t_commdlg_error = CDERR_FINDRESFAILURE;
      return FALSE;
    }
  }
  HWND owner = pd->hwndOwner ? GetAncestor(pd->hwndOwner, GA_ROOT) : nullptr;
  // A setup dialog's hook is the setup hook; the procedure calls the print hook field. The
  // caller's print hook and its flag come back however the dialog ends; a dialog that gives no
  // answer (it could not be made, or an exception left its handler) leaves all the flags as given.
  PRINTDLGA* record = pd;
  // The destructor does the restoring so that early returns and exceptions are covered too. Its
  // members are initialized in order, taking the hook and flags before the setup code below
  // changes them.
  struct CallerHook {
    PRINTDLGA* pd;
    LPPRINTHOOKPROC hook = pd->lpfnPrintHook;
    DWORD flags = pd->Flags;
    bool answered = false;
    ~CallerHook() {
      pd->lpfnPrintHook = hook;
      // The mask selects the bits to keep from the dialog. After an answer that is all but
      // PD_ENABLEPRINTHOOK, which comes from the saved flags. Without an answer the mask is 0 and
      // all bits come from the saved flags.
      const DWORD answer = answered ? ~static_cast<DWORD>(PD_ENABLEPRINTHOOK) : 0;
      pd->Flags = (pd->Flags & answer) | (flags & ~answer);
    }
  } caller{pd};
  if (setup) {
    // A setup dialog without an enabled setup hook runs with no hook, even if the caller also gave
    // a print hook.
    pd->lpfnPrintHook = (pd->Flags & PD_ENABLESETUPHOOK) ? pd->lpfnSetupHook : nullptr;
    if (pd->lpfnPrintHook) pd->Flags |= PD_ENABLEPRINTHOOK;
    else pd->Flags &= ~static_cast<DWORD>(PD_ENABLEPRINTHOOK);
  }
  HWND dlg = create_dialog(pd->hInstance, bytes, owner, print_dialog_proc, reinterpret_cast<LPARAM>(&s), 0, true);
  if (!dlg) {
    t_commdlg_error = CDERR_DIALOGFAILURE;
    return FALSE;
  }
  qv::user::automation::PrintDialog driver(dlg, record);
  const INT_PTR result = run_dialog_box(dlg, owner, qv::user::automation::Kind::Print,
                                        [&driver](qv::user::automation::Handler& h) { h.on_print_dialog(driver); });
  // Cancelling counts as an answer too; only leaving before this line does not.
  caller.answered = true;
  if (result != IDOK) return FALSE;
  // accept_print has already stored the chosen printer, so the context is made for that one. If it
  // cannot be made, the call fails although the user pressed OK.
  return make_dc(*pd) ? TRUE : FALSE;
}

// Reading does not clear the value. It stays until the next file or print dialog call on the same
// thread.
DWORD WINAPI CommDlgExtendedError() { return t_commdlg_error; }
