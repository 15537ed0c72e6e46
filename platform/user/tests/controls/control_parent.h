// A parent window for control tests: it records the notifications, owner-draw requests and
// context menus its controls send (with copies of the records, which live only while the
// message is handled) and answers them through the test's `answer`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "user/commctrl.h"
#include "user/richedit.h"
#include "user_fixture.h"

namespace qv::user::test {

struct Notice {
  UINT msg = 0;   // WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_CONTEXTMENU
  UINT code = 0;  // the notification code (WM_COMMAND: the high word of wParam)
  HWND from = nullptr;
  UINT id = 0;
  NMTREEVIEWA tree{};
  NMLISTVIEW list{};
  DRAWITEMSTRUCT draw{};  // WM_DRAWITEM's record (WM_MEASUREITEM: CtlType only)
  ULONG_PTR data = 0;       // WM_DELETEITEM's item data
  std::string text;         // the text of a label edit or a tooltip request
  bool no_text = false;     // TVN_ENDLABELEDIT with a NULL text (cancelled)
  HTREEITEM drop = nullptr;  // the tree's drop-highlighted item as NM_RCLICK came
  HTREEITEM caret = nullptr; // the tree's selection as the notice came
  LRESULT selection = -1;    // CB_GETCURSEL of a combo box as its notice came
};

class ControlTest : public UserTest {
 protected:
  ControlTest() {
    current() = this;
    WNDCLASSA wc{};
    wc.lpfnWndProc = parent_proc;
    wc.lpszClassName = "QvControlParent";
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "QvControlParent", "Parent", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                              nullptr, nullptr, nullptr);
  }
  ~ControlTest() override { current() = nullptr; }

  HWND make(const char* cls, DWORD style, int x, int y, int w, int h, int id = 100, const char* text = "") {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }

  // The codes of the recorded notices of one message (0: all).
  std::vector<UINT> codes(UINT msg = 0) const {
    std::vector<UINT> out;
    for (const Notice& n : notices_)
      if (!msg || n.msg == msg) out.push_back(n.code);
    return out;
  }
  std::vector<const Notice*> with_code(UINT code) const {
    std::vector<const Notice*> out;
    for (const Notice& n : notices_)
      if (n.code == code && (n.msg == WM_NOTIFY || n.msg == WM_COMMAND)) out.push_back(&n);
    return out;
  }

  std::vector<Notice> notices_;
  // Answers WM_NOTIFY, WM_COMMAND, WM_DRAWITEM and WM_COMPAREITEM (0 when unset).
  std::function<LRESULT(UINT msg, WPARAM wp, LPARAM lp)> answer;
  UINT measure_height_ = 0;  // WM_MEASUREITEM's answer when not 0
  HWND parent_ = nullptr;

 private:
  static ControlTest*& current() {
    static ControlTest* test = nullptr;
    return test;
  }

  static LRESULT CALLBACK parent_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    ControlTest* t = current();
    if (!t) return DefWindowProcA(h, msg, wp, lp);
    Notice n;
    n.msg = msg;
    switch (msg) {
      case WM_COMMAND:
        n.code = HIWORD(wp);
        n.id = LOWORD(wp);
        n.from = reinterpret_cast<HWND>(lp);
        if (n.from) {
          char cls[32] = {};
          GetClassNameA(n.from, cls, sizeof cls);
          if (std::string(cls) == "ComboBox") n.selection = SendMessageA(n.from, CB_GETCURSEL, 0, 0);
        }
        break;
      case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
        n.code = hdr->code;
        n.from = hdr->hwndFrom;
        n.id = static_cast<UINT>(hdr->idFrom);
        char cls[32] = {};
        GetClassNameA(n.from, cls, sizeof cls);
        const std::string kind = cls;
        const UINT c = hdr->code;
        if (kind == WC_TREEVIEWA) {
          if (c == TVN_SELCHANGINGA || c == TVN_SELCHANGEDA || c == TVN_ITEMEXPANDINGA || c == TVN_ITEMEXPANDEDA ||
              c == TVN_BEGINDRAGA || c == TVN_BEGINRDRAGA || c == TVN_DELETEITEMA)
            n.tree = *reinterpret_cast<const NMTREEVIEWA*>(lp);
          if (c == TVN_BEGINLABELEDITA || c == TVN_ENDLABELEDITA || c == TVN_SETDISPINFOA) {
            const auto* di = reinterpret_cast<const NMTVDISPINFOA*>(lp);
            n.tree.itemNew = di->item;
            n.no_text = di->item.pszText == nullptr;
            if (di->item.pszText) n.text = di->item.pszText;
          }
          n.drop = reinterpret_cast<HTREEITEM>(SendMessageA(n.from, TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
          n.caret = reinterpret_cast<HTREEITEM>(SendMessageA(n.from, TVM_GETNEXTITEM, TVGN_CARET, 0));
        }
        if (kind == WC_LISTVIEWA &&
            (c == LVN_ITEMCHANGING || c == LVN_ITEMCHANGED || c == LVN_INSERTITEM || c == LVN_DELETEITEM ||
             c == LVN_DELETEALLITEMS || c == LVN_COLUMNCLICK || c == LVN_BEGINDRAG || c == LVN_BEGINRDRAG ||
             c == LVN_ITEMACTIVATE || c == NM_CLICK || c == NM_DBLCLK || c == NM_RCLICK))
          n.list = *reinterpret_cast<const NMLISTVIEW*>(lp);
        break;
      }
      case WM_DRAWITEM:
        n.draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        n.from = n.draw.hwndItem;
        n.id = n.draw.CtlID;
        break;
      case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        n.id = mis->CtlID;
        n.code = mis->itemID;
        n.draw.CtlType = mis->CtlType;
        if (t->measure_height_) mis->itemHeight = t->measure_height_;
        t->notices_.push_back(n);
        return TRUE;
      }
      case WM_DELETEITEM: {
        const auto* dis = reinterpret_cast<const DELETEITEMSTRUCT*>(lp);
        n.from = dis->hwndItem;
        n.id = dis->CtlID;
        n.code = dis->itemID;
        n.data = dis->itemData;
        t->notices_.push_back(n);
        return TRUE;
      }
      case WM_CONTEXTMENU:
        n.from = reinterpret_cast<HWND>(wp);
        t->notices_.push_back(n);
        return 0;
      case WM_COMPAREITEM:
        break;
      default:
        return DefWindowProcA(h, msg, wp, lp);
    }
    if (msg != WM_COMPAREITEM) t->notices_.push_back(n);
    return t->answer ? t->answer(msg, wp, lp) : 0;
  }
};

}  // namespace qv::user::test
