// Every dialog template of the product resource library and of the call log's, made as the
// libraries make them (the wizard steps cloned into their frames, the pages under a parent, the
// rest as dialogs), and the dialing-properties dialog of the telephony service as it opens: no
// control lies over another, across a group box's frame or past its dialog's edge, and every text
// fits its control; a list given more rows than it shows has its vertical bar and scrolls to its last;
// a wizard step stands in its frame's dialog units.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "dialog_template_controls.h"
#include "gdi/text.h"
#include "kernel/modules.h"
#include "resources/dialog_template.h"
#include "resources/module_format.h"
#include "tapi/simulator.h"
#include "tapi/tapi.h"
#include "user/automation.h"
#include "user/snapshot.h"
#include "user/testing.h"
#include "windows_fixture.h"

namespace contactbook::test {
namespace {

// Wizard steps and the frames they are cloned into, at the frames' anchor control 1106: the
// import's file, delimiter and column steps (123, 119, 121 in frame 122), the export's file and
// column steps (128, 126 in frame 127); the call log's export page is its library's 128 in its
// frame 127.
const std::map<WORD, WORD> kStepFrames = {{123, 122}, {119, 122}, {121, 122}, {128, 127}, {126, 127}};
constexpr UINT kAnchor = 1106, kViewer = 1118;

INT_PTR CALLBACK plain_proc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }
void CALLBACK no_events(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

std::string class_of(HWND h) {
  char name[64] = {};
  ::GetClassNameA(h, name, sizeof name);
  std::string s = name;
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string text_of(HWND h) {
  char text[512] = {};
  ::GetWindowTextA(h, text, sizeof text);
  return text;
}

std::string name_of(HWND h) {
  return class_of(h) + " " + std::to_string(static_cast<SHORT>(::GetDlgCtrlID(h))) + " \"" + text_of(h) + "\"";
}

bool is_group_box(HWND h) {
  return class_of(h) == "button" && (::GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The text's size in the control's font, as DrawText lays it out in `width` pixels.
SIZE text_size(HWND h, const std::string& text, UINT format, int width) {
  HDC dc = ::GetDC(h);
  HGDIOBJ old = nullptr;
  if (auto font = reinterpret_cast<HFONT>(::SendMessageA(h, WM_GETFONT, 0, 0))) old = ::SelectObject(dc, font);
  RECT r{0, 0, width, 0};
  ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(h, dc);
  return {r.right - r.left, r.bottom - r.top};
}

// Where a control's text does not fit: what is cut, or "" when it fits.
std::string text_fault(HWND h) {
  const std::string text = text_of(h);
  if (text.empty()) return "";
  RECT rc{};
  ::GetClientRect(h, &rc);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  const DWORD style = ::GetWindowLongA(h, GWL_STYLE);
  const std::string cls = class_of(h);
  const SIZE line = text_size(h, text, DT_SINGLELINE, 10000);
  int room = width;
  if (cls == "button") {
    const DWORD type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) {
      room = width - 8 - 8 - 4;  // the label starts 8 pixels in, with a margin either side
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
               type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      room = width - 13 - 4;  // the 13-pixel mark and the gap after it
    } else {
      room = width - 4;
    }
  } else if (cls == "static") {
    const DWORD type = style & SS_TYPEMASK;
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
      const SIZE wrapped = text_size(h, text, DT_WORDBREAK, width);
      if (wrapped.cx > width || wrapped.cy > height)
        return "wraps to " + std::to_string(wrapped.cx) + " x " + std::to_string(wrapped.cy) + " in " +
               std::to_string(width) + " x " + std::to_string(height);
      return "";
    }
  } else if (cls == "edit") {
    room = width - 6;
  } else {
    return "";
  }
  if (line.cx > room || line.cy > height)
    return "needs " + std::to_string(line.cx) + " x " + std::to_string(line.cy) + ", has " + std::to_string(room) +
           " x " + std::to_string(height);
  return "";
}

RECT in_dialog(HWND dlg, HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool overlap(const RECT& a, const RECT& b) {
  RECT r{};
  return ::IntersectRect(&r, &a, &b) != FALSE;
}

bool inside(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// Where a list that holds `rows` rows, more than it shows, keeps some out of reach: it has no
// vertical bar, or its last row cannot be scrolled into view; "" when it has neither fault.
std::string bar_fault(HWND h, int rows) {
  ::SendMessageA(h, WM_VSCROLL, SB_BOTTOM, 0);
  ::UpdateWindow(h);  // a tree view's bar follows its rows as it paints
  if (!(::GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL)) return "shows " + std::to_string(rows) + " rows with no vertical bar";
  // The bar follows the rows: its range is theirs, its page what the list shows, its thumb at the
  // end, where the list now shows its last row.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ::GetScrollInfo(h, SB_VERT, &si);
  if (si.nMin != 0 || si.nMax != rows - 1 || si.nPage == 0 || si.nPage >= static_cast<UINT>(rows))
    return "has a vertical bar over " + std::to_string(si.nMax - si.nMin + 1) + " rows a page of " +
           std::to_string(si.nPage) + ", not over its " + std::to_string(rows);
  if (si.nPos + static_cast<int>(si.nPage) < rows) return "does not scroll to its last row";
  return "";
}

// Where a list (list box, list view, tree view, a combo box's list) filled with 60 rows more keeps
// some out of reach (bar_fault); "" when it has no fault or is no list. The rows stay for the rest
// of the walk; a drop-down box's list is dropped for the check and closed again.
std::string rows_fault(HWND h) {
  const std::string cls = class_of(h);
  constexpr int kAdded = 60;
  if (cls == "combobox") {
    for (int i = 0; i < kAdded; ++i) ::SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Row"));
    const bool drops = (::GetWindowLongA(h, GWL_STYLE) & 3) != CBS_SIMPLE;
    if (drops) ::SendMessageA(h, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    std::string fault = "shows no list";
    if (::GetComboBoxInfo(h, &info) && info.hwndList && ::IsWindowVisible(info.hwndList)) {
      fault = bar_fault(info.hwndList, static_cast<int>(::SendMessageA(h, CB_GETCOUNT, 0, 0)));
      if (!fault.empty()) fault = "has a list that " + fault;
    }
    if (drops) ::SendMessageA(h, CB_SHOWDROPDOWN, FALSE, 0);
    return fault;
  }
  if (cls == "listbox") {
    for (int i = 0; i < kAdded; ++i) ::SendMessageA(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Row"));
    return bar_fault(h, static_cast<int>(::SendMessageA(h, LB_GETCOUNT, 0, 0)));
  }
  if (cls == "syslistview32") {
    for (int i = 0; i < kAdded; ++i) {
      LVITEMA it{};
      it.mask = LVIF_TEXT;
      it.iItem = i;
      it.pszText = const_cast<char*>("Row");
      ::SendMessageA(h, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    return bar_fault(h, static_cast<int>(::SendMessageA(h, LVM_GETITEMCOUNT, 0, 0)));
  }
  if (cls == "systreeview32") {
    for (int i = 0; i < kAdded; ++i) {
      TVINSERTSTRUCTA is{};
      is.hParent = TVI_ROOT;
      is.hInsertAfter = TVI_LAST;
      is.item.mask = TVIF_TEXT;
      is.item.pszText = const_cast<char*>("Row");
      ::SendMessageA(h, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is));
    }
    return bar_fault(h, static_cast<int>(::SendMessageA(h, TVM_GETCOUNT, 0, 0)));
  }
  return "";
}

// The first picture row, within r, that holds dark pixels (text); -1 when none does.
int first_ink_row(cairo_surface_t* picture, RECT r) {
  const unsigned char* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
  for (int y = std::max<int>(0, r.top); y < std::min<int>(r.bottom, height); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(r.right, width); ++x) {
      const std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
      if (((px >> 16) & 0xFF) + ((px >> 8) & 0xFF) + (px & 0xFF) < 3 * 96) return y;
    }
  return -1;
}

// Where a label's text and the text of the edit that follows it on its line stand at different
// heights: each label (a static with text) whose next control to the right on its line is a
// single-line edit, the edit given a value when it has none, then both texts' tops compared in the dialog's picture.
// Two pixels apart are the rounding of dialog units and the glyphs' own tops; more is seen.
constexpr int kAlignmentSlack = 2;
std::vector<std::string> alignment_faults(const std::string& what, HWND dlg, const std::vector<HWND>& shown) {
  std::vector<std::string> faults;
  std::vector<std::pair<HWND, HWND>> pairs;
  for (HWND label : shown) {
    if (class_of(label) != "static" || text_of(label).empty()) continue;
    const RECT l = in_dialog(dlg, label);
    HWND nearest = nullptr;
    LONG nearest_left = 0;
    for (HWND value : shown) {
      const RECT v = in_dialog(dlg, value);
      const bool same_line = v.top < l.bottom && l.top < v.bottom;
      if (value == label || !same_line || v.left < l.right || (nearest && v.left >= nearest_left)) continue;
      nearest = value;
      nearest_left = v.left;
    }
    if (!nearest || class_of(nearest) != "edit" || (::GetWindowLongA(nearest, GWL_STYLE) & ES_MULTILINE)) continue;
    if (text_of(nearest).empty()) ::SetWindowTextA(nearest, "Xy");
    pairs.emplace_back(label, nearest);
  }
  if (pairs.empty()) return faults;
  cairo_surface_t* picture = qv::user::compose_window(dlg);
  if (!picture) return {what + ": no picture to compare its labels with their values in"};
  cairo_surface_flush(picture);
  RECT window{};
  ::GetWindowRect(dlg, &window);
  // A control's client area in the picture: an edit's frame is no part of its text.
  const auto in_picture = [&](HWND h) {
    RECT r{};
    ::GetClientRect(h, &r);
    ::MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2);
    ::OffsetRect(&r, -window.left, -window.top);
    return r;
  };
  for (const auto& [label, value] : pairs) {
    const int a = first_ink_row(picture, in_picture(label)), b = first_ink_row(picture, in_picture(value));
    if (a >= 0 && b >= 0 && std::abs(a - b) > kAlignmentSlack)
      faults.push_back(what + ": the text of " + name_of(value) + " stands " + std::to_string(std::abs(a - b)) +
                       " pixels " + (b < a ? "above" : "below") + " its label " + name_of(label));
  }
  cairo_surface_destroy(picture);
  return faults;
}

// The faults of the visible controls of one made dialog.
std::vector<std::string> layout_faults(const std::string& what, HWND dlg) {
  std::vector<std::string> faults;
  std::vector<HWND> shown;
  for (HWND h = ::GetWindow(dlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
    if (::GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) shown.push_back(h);
  RECT client{};
  ::GetClientRect(dlg, &client);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const RECT a = in_dialog(dlg, shown[i]);
    if (!inside(client, a)) faults.push_back(what + ": " + name_of(shown[i]) + " runs past the dialog's edge");
    if (std::string cut = text_fault(shown[i]); !cut.empty())
      faults.push_back(what + ": the text of " + name_of(shown[i]) + " does not fit: " + cut);
    if (std::string hidden = rows_fault(shown[i]); !hidden.empty())
      faults.push_back(what + ": " + name_of(shown[i]) + " " + hidden);
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const RECT b = in_dialog(dlg, shown[j]);
      if (!overlap(a, b)) continue;
      const bool ga = is_group_box(shown[i]), gb = is_group_box(shown[j]);
      if (ga && gb) {
        if (!inside(a, b) && !inside(b, a))
          faults.push_back(what + ": group boxes " + name_of(shown[i]) + " and " + name_of(shown[j]) + " cross");
        continue;
      }
      if (ga || gb) {
        // Inside a box means below its label line and within its frame.
        const HWND box = ga ? shown[i] : shown[j];
        RECT interior = ga ? a : b;
        const RECT other = ga ? b : a;
        interior.top += text_size(box, "Xy", DT_SINGLELINE, 10000).cy;
        ::InflateRect(&interior, -1, 0);
        interior.bottom -= 1;
        if (!inside(interior, other))
          faults.push_back(what + ": " + name_of(ga ? shown[j] : shown[i]) + " lies across the frame of " +
                           name_of(box));
        continue;
      }
      faults.push_back(what + ": " + name_of(shown[i]) + " and " + name_of(shown[j]) + " lie over each other");
    }
  }
  for (std::string& f : alignment_faults(what, dlg, shown)) faults.push_back(std::move(f));
  return faults;
}

// Where a wizard step's controls are not laid out in their frame's dialog units, which the frame's
// own controls follow in whatever face stands for its font: each control with an id stands at
// the anchor plus its template position, as wide as its template width, both mapped through the
// frame.
std::vector<std::string> step_unit_faults(const std::string& what, HWND frame, CDialogTemplateControls& step) {
  std::vector<std::string> faults;
  const RECT anchor = in_dialog(frame, ::GetDlgItem(frame, kAnchor));
  for (UINT i = 0; i < step.GetItemCount(); ++i) {
    HWND control = ::GetDlgItem(frame, static_cast<int>(step.GetItemID(i)));
    if (static_cast<WORD>(step.GetItemID(i)) == 0xFFFF || !control) continue;
    const CPoint at = step.GetItemPosition(i);
    const CSize size = step.GetItemSize(i);
    RECT position{at.x, at.y, 0, 0}, extent{size.cx, size.cy, 0, 0};
    ::MapDialogRect(frame, &position);
    ::MapDialogRect(frame, &extent);
    const RECT r = in_dialog(frame, control);
    if (r.left != anchor.left + position.left || r.top != anchor.top + position.top || r.right - r.left != extent.left)
      faults.push_back(what + ": " + name_of(control) + " stands at " + std::to_string(r.left) + ", " +
                       std::to_string(r.top) + ", " + std::to_string(r.right - r.left) + " wide, not at " +
                       std::to_string(anchor.left + position.left) + ", " + std::to_string(anchor.top + position.top) +
                       ", " + std::to_string(extent.left) + " wide, its frame's dialog units");
  }
  return faults;
}

// A resource library and the templates it is known to hold.
struct Library {
  const char* path;
  std::vector<WORD> templates;
};

class TemplateLayout : public WindowsTest {
 protected:
  // The faults of every dialog template of the library; fails when a known template is missing.
  std::vector<std::string> LibraryFaults(const Library& library) {
    std::vector<std::string> faults;
    module_ = LoadLibraryA(library.path);
    EXPECT_NE(module_, nullptr) << library.path;
    if (!module_) return faults;
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(module_);
    const std::vector<WORD> ids = DialogIds(library.path);
    for (WORD id : library.templates) EXPECT_THAT(ids, ::testing::Contains(id)) << library.path;
    for (WORD id : ids) {
      const std::string what = std::string(library.path) + " template " + std::to_string(id);
      HWND made = nullptr, host = nullptr;
      if (auto frame = kStepFrames.find(id); frame != kStepFrames.end()) {
        host = Make(frame->second, nullptr);
        EXPECT_NE(host, nullptr) << what;
        if (!host) continue;
        CDialogTemplateControls step(id);
        step.SetAnchorID(kAnchor);
        EXPECT_GT(step.CreateControls(CWnd::FromHandle(host), FALSE), 0) << what;
        for (std::string& f : step_unit_faults(what, host, step)) faults.push_back(std::move(f));
        // The grid viewer lies over placeholder 1118 below the steps: it takes part as shown.
        if (HWND viewer = ::GetDlgItem(host, kViewer)) ::ShowWindow(viewer, SW_SHOWNA);
        made = host;
      } else {
        auto t = Template(id);
        EXPECT_TRUE(t) << what;
        if (!t) continue;
        if (t->style & WS_CHILD) {
          host = ::CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
          made = Make(id, host);
        } else {
          made = Make(id, nullptr);
          host = made;
        }
        EXPECT_NE(made, nullptr) << what;
      }
      if (made)
        for (std::string& f : layout_faults(what, made)) faults.push_back(std::move(f));
      ::DestroyWindow(host);
    }
    AfxSetResourceHandle(previous);
    FreeLibrary(module_);
    module_ = nullptr;
    return faults;
  }

  // The faults of the dialing-properties dialog that the telephony service opens for a number.
  static std::vector<std::string> DialingPropertiesFaults() {
    qv::tapi::SimulatorConfig config;
    qv::tapi::LineDevice line;
    line.permanent_id = 1;
    line.name = "Office Line";
    line.addresses = {"555-0100"};
    config.lines = {line};
    qv::tapi::Location home;
    home.permanent_id = 1;
    home.name = "Home";
    home.city_code = "425";
    config.dialing.locations = {home};
    config.dialing.current_location = 1;
    qv::tapi::install_provider(std::make_shared<qv::tapi::Simulator>(config));
    std::vector<std::string> faults{"the dialing properties did not open"};
    HLINEAPP app = 0;
    DWORD devices = 0;
    EXPECT_EQ(lineInitialize(&app, nullptr, no_events, "Layout", &devices), 0);
    {
      qv::user::automation::Script script;
      script.on_any_dialog([&](qv::user::automation::Dialog& d) {
        faults = layout_faults("the dialing properties", d.hwnd());
        d.click(IDCANCEL);
      });
      EXPECT_EQ(lineTranslateDialog(app, 0, TAPI_CURRENT_VERSION, nullptr, "+1 (425) 555-0123"), 0);
    }
    lineShutdown(app);
    qv::tapi::install_provider(nullptr);
    return faults;
  }

  static std::vector<WORD> DialogIds(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<WORD> ids;
    if (auto entries = qv::resources::parse_module(bytes))
      for (const auto& e : *entries)
        if (!e.type.is_name() && e.type.ordinal() == 5 && !e.name.is_name()) ids.push_back(e.name.ordinal());
    return ids;
  }
  std::optional<qv::resources::DialogTemplate> Template(WORD id) const {
    HRSRC info = FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    if (!info) return std::nullopt;
    const auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, info)));
    return qv::resources::parse_dialog_template({p, SizeofResource(module_, info)});
  }
  HWND Make(WORD id, HWND parent) {
    return ::CreateDialogParamA(module_, MAKEINTRESOURCEA(id), parent, plain_proc, 0);
  }

  HMODULE module_ = nullptr;
};

TEST_F(TemplateLayout, EveryControlOfEveryTemplateIsSeenWhole) {
  const Library libraries[] = {
      // The property dialog (138, 139), its pages (111, 110, 137, 143), the phone number composer
      // (142), the phone list (117), the print dialog (130), the progress dialog (141) and the two
      // wizards with their steps.
      {CONTACTBOOK_PRODUCT_MODULE, {110, 111, 117, 119, 121, 122, 123, 126, 127, 128, 130, 137, 138, 139, 141, 142, 143}},
      // The call's property pages (11054, 11057, 281) and the export dialog (127) with its page (128).
      {CONTACTBOOK_CALLLOG_MODULE, {127, 128, 281, 11054, 11057}},
  };
  std::vector<std::string> faults;
  for (const Library& library : libraries)
    for (std::string& f : LibraryFaults(library)) faults.push_back(std::move(f));
  for (std::string& f : DialingPropertiesFaults()) faults.push_back(std::move(f));
  EXPECT_THAT(faults, ::testing::IsEmpty());
}

}  // namespace
}  // namespace contactbook::test
