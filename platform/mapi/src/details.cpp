// The details dialog of IAddrBook::Details: the entry's name and main properties with OK and
// Cancel, as a modal dialog made from a template in memory (so the automation interface answers
// it like any other dialog; unanswered, it is cancelled).
#include <string>
#include <vector>

#include "objects.h"
#include "resources/dialog_template.h"
#include "user/controls.h"
#include "user/dialogs.h"
#include "user/msgbox_codes.h"
#include "user/windows.h"

namespace qv::mapi {
namespace {

// Builds a dialog template sized to the number of text lines, runs it modally and turns the button
// pressed into an HRESULT. The template holds only empty labels; their texts travel separately
// through the dialog's init parameter and are filled in by the dialog procedure. Both sides number
// the labels from kFirstLine upwards, so they must walk the lines in the same order.
constexpr int kFirstLine = 100;
constexpr SHORT kWidth = 220, kLineHeight = 12;

struct Shown {
  std::string caption;
  std::vector<std::string> lines;
};

// The Shown object belongs to show_details, whose frame outlives the modal dialog, so the pointer
// in lparam is good for the whole run. Only OK and Cancel end the dialog, with the button's id as
// its result.
INT_PTR CALLBACK details_proc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    const auto* shown = reinterpret_cast<const Shown*>(lparam);
    SetWindowTextA(dlg, shown->caption.c_str());
    for (size_t i = 0; i < shown->lines.size(); ++i)
      SetDlgItemTextA(dlg, kFirstLine + static_cast<int>(i), shown->lines[i].c_str());
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

qv::resources::DialogItem item(DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy, DWORD id, WORD cls,
                               std::u16string title) {
  qv::resources::DialogItem it;
  it.style = WS_CHILD | WS_VISIBLE | style;
  it.x = x;
  it.y = y;
  it.cx = cx;
  it.cy = cy;
  it.id = id;
  it.window_class = qv::resources::NameOrOrdinal::of(cls);
  it.title = qv::resources::NameOrOrdinal::of(std::move(title));
  return it;
}

}  // namespace

// A list shows its name and member count; other types show their name and just those listed
// properties that have text.
HRESULT show_details(HWND parent, ULONG object_type, const PropMap& props, size_t member_count) {
  auto text = [&](ULONG tag) {
    const Value* v = select_prop(props, tag);
    return v ? v->bytes : std::string();
  };
  Shown shown;
  shown.caption = text(PR_DISPLAY_NAME);
  shown.lines.push_back("Name: " + shown.caption);
  if (object_type == MAPI_DISTLIST) {
    shown.lines.push_back("Members: " + std::to_string(member_count));
  } else {
    static const std::pair<ULONG, const char*> kShown[] = {
        {PR_EMAIL_ADDRESS, "E-mail address"},     {PR_COMPANY_NAME, "Company"},
        {PR_BUSINESS_TELEPHONE_NUMBER, "Phone"},  {PR_HOME_TELEPHONE_NUMBER, "Home phone"},
        {PR_MOBILE_TELEPHONE_NUMBER, "Mobile"},   {PR_BUSINESS_FAX_NUMBER, "Fax"}};
    for (const auto& [tag, label] : kShown)
      if (!text(tag).empty()) shown.lines.push_back(std::string(label) + ": " + text(tag));
  }

  qv::resources::DialogTemplate dt;
  dt.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  SHORT y = 7;
  // Each line is placed 12 units below the last. A list has two, at 7 and 19, which leaves y at
  // 31, puts the buttons at 37 and makes the dialog 58 high.
  for (size_t i = 0; i < shown.lines.size(); ++i, y += kLineHeight)
    dt.items.push_back(item(SS_LEFT, 7, y, kWidth - 14, 10, kFirstLine + static_cast<DWORD>(i), 0x0082, u""));
  y += 6;
  dt.items.push_back(item(WS_TABSTOP | BS_DEFPUSHBUTTON, kWidth - 114, y, 50, 14, IDOK, 0x0080, u"OK"));
  dt.items.push_back(item(WS_TABSTOP | BS_PUSHBUTTON, kWidth - 57, y, 50, 14, IDCANCEL, 0x0080, u"Cancel"));
  dt.cx = kWidth;
  dt.cy = static_cast<SHORT>(y + 21);
  std::vector<std::uint8_t> bytes = qv::resources::write_dialog_template(dt);

  INT_PTR result = DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), parent,
                                           details_proc, reinterpret_cast<LPARAM>(&shown));
  // Anything but the two button ids means that the dialog could not be run.
  if (result == IDOK) return S_OK;
  if (result == IDCANCEL) return MAPI_E_USER_CANCEL;
  return MAPI_E_CALL_FAILED;
}

}  // namespace qv::mapi
