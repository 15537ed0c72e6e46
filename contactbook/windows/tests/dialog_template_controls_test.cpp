// The dialog-template control cloner: controls of a wizard step placed from the anchor and in
// the tab order after it, found again and destroyed, on templates compiled by rescomp and made
// by the module builder; templates whose bytes are wrong give no control for the wrong items.
#include "dialog_template_controls.h"

#include <string>
#include <vector>

#include "kernel/debug.h"
#include "user/testing.h"
#include "windows_fixture.h"

namespace contactbook::test {
namespace {

constexpr UINT kStep = 2001, kLabels = 2002;
constexpr int kAnchor = 1118, kFirstField = 50, kNext = 1, kBack = 2;
constexpr int kLabel = 0xFFFF;

class Cloner : public WindowsTest {
 protected:
  Cloner() {
    EXPECT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "Wizard", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
    parent_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)));
  }

  // The wizard's own controls: a field, the anchor at (10, 40), then Next and Back.
  void MakeWizardControls() {
    Child("EDIT", kFirstField, 0, 0);
    Child("STATIC", kAnchor, 10, 40);
    Child("BUTTON", kNext, 300, 250);
    Child("BUTTON", kBack, 200, 250);
  }
  void Child(const char* cls, int id, int x, int y) {
    ::CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, 60, 20, parent_.m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
  // The ids of the parent's children in z-order (= tab order).
  std::vector<int> Order() const {
    std::vector<int> ids;
    for (HWND h = ::GetWindow(parent_.m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
      ids.push_back(static_cast<WORD>(::GetDlgCtrlID(h)));
    return ids;
  }
  // Where the template's dialog units land, by the template's own dialog.
  CPoint Pixels(CPoint units, UINT id) {
    HWND measure = ::CreateDialogParamA(AfxGetResourceHandle(), MAKEINTRESOURCE(id), nullptr, nullptr, 0);
    RECT r{units.x, units.y, 0, 0};
    ::MapDialogRect(measure, &r);
    ::DestroyWindow(measure);
    return CPoint(r.left, r.top);
  }

  CWnd parent_;
};

TEST_F(Cloner, CompiledStepLandsFromTheAnchorAndFollowsItInTabOrder) {
  UseCompiled();
  MakeWizardControls();
  CDialogTemplateControls step(kStep);
  step.SetAnchorID(kAnchor);
  const std::vector<int> step_ids = {kLabel, 1001, 1003, 1002, 1004};
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(step.CreateControls(&parent_, TRUE), 5) << round;
    std::vector<int> want = {kFirstField, kAnchor};
    want.insert(want.end(), step_ids.begin(), step_ids.end());
    want.insert(want.end(), {kNext, kBack});
    EXPECT_EQ(Order(), want) << round;
    for (UINT i = 0; i < step.GetItemCount(); ++i) {
      CWnd* control = step.FindControl(i, &parent_);
      ASSERT_NE(control, nullptr) << i;
      CRect rect;
      control->GetWindowRect(&rect);
      parent_.ScreenToClient(&rect);
      EXPECT_EQ(rect.TopLeft(), Pixels(step.GetItemPosition(i), kStep) + CPoint(10, 40)) << i;
      EXPECT_EQ(control->GetFontHandle(), parent_.GetFontHandle()) << i;
    }
    EXPECT_EQ(step.DestroyControls(&parent_), 5) << round;
    EXPECT_EQ(Order(), (std::vector<int>{kFirstField, kAnchor, kNext, kBack})) << round;
  }
  EXPECT_EQ(qv::user::testing::ctl3d_calls().subclass_ctl, 10);
}

TEST_F(Cloner, ItemsAreReadPastCreationDataAndOrdinalClassesGetTheirNames) {
  UseCompiled();
  CDialogTemplateControls step(kStep);
  ASSERT_EQ(step.GetItemCount(), 5u);
  EXPECT_EQ(step.GetItemID(3), 1002u);  // after the list view's 6 bytes of creation data
  EXPECT_EQ(std::u16string(step.GetItemClass(3)), u"COMBOBOX");
  EXPECT_EQ(std::u16string(step.GetItemClass(2)), u"SysListView32");
  EXPECT_EQ(std::u16string(step.GetItemTitle(0)), u"&Name:");
  EXPECT_EQ(step.GetItemPosition(2), CPoint(4, 16));
  EXPECT_EQ(step.GetItemSize(2), CSize(150, 40));
  EXPECT_TRUE(step.GetItemStyle(1) & WS_TABSTOP);
  EXPECT_EQ(step.HasFont(), 1);
  EXPECT_EQ(std::u16string(step.GetFaceName()), u"MS Sans Serif");
  EXPECT_EQ(step.GetStyle() & WS_CHILD, static_cast<DWORD>(WS_CHILD));

  step.CreateControls(&parent_, FALSE);
  char name[32];
  ::GetClassNameA(step.FindControl(3, &parent_)->m_hWnd, name, sizeof name);
  EXPECT_STRCASEEQ(name, "COMBOBOX");

  // One past the last item.
  EXPECT_FALSE(step.CreateControl(5, &parent_, FALSE));
  EXPECT_FALSE(step.DestroyControl(5, &parent_));
  EXPECT_EQ(step.GetItemID(5), 0u);
  EXPECT_EQ(step.GetItemPosition(5), CPoint(-1, -1));
  EXPECT_EQ(step.GetItemSize(5), CSize(-1, -1));
  EXPECT_EQ(step.GetItemClass(5), nullptr);
  EXPECT_EQ(step.GetItemTitle(5), nullptr);
}

TEST_F(Cloner, LabelsAreFoundByClassAndTitleAndUnknownClassesAreSkipped) {
  UseCompiled();
  WNDCLASSA wc{};
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.lpszClassName = "QvClonerTestClass";
  wc.hInstance = AfxGetInstanceHandle();
  ASSERT_NE(::RegisterClassA(&wc), 0);
  CDialogTemplateControls labels(kLabels);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(labels.CreateControls(&parent_, FALSE), 4) << round;  // "NoSuchClass" is not made
    // The second label's control is found as the first label (the same class and title), so
    // the controls after it follow the first label.
    EXPECT_EQ(Order(), (std::vector<int>{kLabel, 1010, 1012, kLabel})) << round;
    char name[32];
    ::GetClassNameA(labels.FindControl(2, &parent_)->m_hWnd, name, sizeof name);
    EXPECT_STREQ(name, "QvClonerTestClass");  // a class given by name, unchanged
    EXPECT_EQ(labels.FindControl(3, &parent_), nullptr);
    // Each label finds the first one still there, so both go.
    EXPECT_EQ(labels.DestroyControls(&parent_), 4) << round;
    EXPECT_TRUE(Order().empty()) << round;
  }
}

TEST_F(Cloner, MissingTemplateAnswersWithNothing) {
  UseCompiled();
  CDialogTemplateControls missing(4321);
  EXPECT_EQ(missing.GetItemCount(), 0u);
  EXPECT_EQ(missing.CreateControls(&parent_, TRUE), 0);
  EXPECT_EQ(missing.DestroyControls(&parent_), 0);
  EXPECT_EQ(missing.GetItemPosition(0), CPoint(-1, -1));
  EXPECT_EQ(missing.GetStyle(), 0u);
  EXPECT_EQ(missing.HasFont(), 0);
  EXPECT_EQ(missing.GetFaceName(), nullptr);
  EXPECT_EQ(missing.FindControl(0, &parent_), nullptr);
}

TEST_F(Cloner, WrongTemplateBytesGiveNoControlForTheWrongItems) {
  auto three_edits = [] {
    return dialog(u"", {item(0x81, 10, 0), item(0x81, 11, 0, u"", 4, 20), item(0x81, 12, 0, u"", 4, 36)}, WS_CHILD);
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    UINT count;
    int made;
    std::vector<int> children;
  };
  std::vector<Case> cases;
  {
    auto t = three_edits();
    t.items[1].window_class = res::NameOrOrdinal::of(static_cast<WORD>(0x0086));
    cases.push_back({"class ordinal outside the table", res::write_dialog_template(t), 3, 2, {10, 12}});
  }
  {
    auto bytes = res::write_dialog_template(three_edits());
    bytes.resize(bytes.size() - 6);  // the last item runs past the end
    cases.push_back({"item cut short", bytes, 3, 2, {10, 11}});
  }
  {
    auto t = three_edits();
    t.items[0].title = res::NameOrOrdinal::of(std::u16string(600, u'x'));
    cases.push_back({"title past 511 bytes", res::write_dialog_template(t), 3, 2, {11, 12}});
  }
  {
    auto bytes = res::write_dialog_template(three_edits());
    bytes.resize(21);  // inside the header's name fields
    cases.push_back({"header cut short", bytes, 0, 0, {}});
  }
  {
    auto t = three_edits();
    t.extended = true;
    cases.push_back({"extended template", res::write_dialog_template(t), 0, 0, {}});
  }
  WORD id = 3000;
  for (const Case& c : cases) builder_.add_raw(res::ResourceId(res::kTypeDialog), res::ResourceId(id++), res::kDefaultResourceLanguage, c.bytes);
  UseBuilder();
  id = 3000;
  for (const Case& c : cases) {
    CDialogTemplateControls step(id++);
    EXPECT_EQ(step.GetItemCount(), c.count) << c.name;
    EXPECT_EQ(step.CreateControls(&parent_, FALSE), c.made) << c.name;
    EXPECT_EQ(Order(), c.children) << c.name;
    step.DestroyControls(&parent_);
    for (HWND h; (h = ::GetWindow(parent_.m_hWnd, GW_CHILD)) != nullptr;) ::DestroyWindow(h);
  }
}

// A step whose template its module lacks, or whose bytes end inside it, names the module with
// the template and what is wrong, besides making no control for what cannot be read.
TEST_F(Cloner, AStepTemplateThatIsMissingOrCutShortNamesItsModule) {
  const auto edits = dialog(u"", {item(0x81, 10, 0), item(0x81, 11, 0, u"", 4, 20)}, WS_CHILD);
  std::vector<std::uint8_t> item_cut = res::write_dialog_template(edits);
  item_cut.resize(item_cut.size() - 6);
  std::vector<std::uint8_t> header_cut = res::write_dialog_template(edits);
  header_cut.resize(21);
  builder_.add_raw(res::ResourceId(res::kTypeDialog), res::ResourceId(3100), res::kDefaultResourceLanguage, item_cut);
  builder_.add_raw(res::ResourceId(res::kTypeDialog), res::ResourceId(3101), res::kDefaultResourceLanguage, header_cut);
  builder_.add_raw(res::ResourceId(res::kTypeDialog), res::ResourceId(3102), res::kDefaultResourceLanguage,
                   res::write_dialog_template(edits));
  UseBuilder();
  EXPECT_TRUE(CDialogTemplateControls(3102).IsReadWhole());
  struct Case {
    UINT id;
    std::string said;
  };
  const Case cases[] = {
      {4321, "the dialog template 4321 is missing; it cannot be used"},
      {3100, "the dialog template 3100 (" + std::to_string(item_cut.size()) + " bytes): its item 2 of 2 runs past its end"},
      {3101, "the dialog template 3101 (21 bytes): its header runs past its end"},
  };
  for (const Case& c : cases) {
    std::string notes;
    auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes += text; });
    {
      CDialogTemplateControls step(c.id);
      EXPECT_FALSE(step.IsReadWhole()) << c.id;
      step.CreateControls(&parent_, FALSE);
      step.DestroyControls(&parent_);
    }
    qv::kernel::set_debug_sink(previous);
    EXPECT_NE(notes.find("resources: "), std::string::npos) << c.id << ": " << notes;
    EXPECT_NE(notes.find(c.said), std::string::npos) << c.id << ": " << notes;
    for (HWND h; (h = ::GetWindow(parent_.m_hWnd, GW_CHILD)) != nullptr;) ::DestroyWindow(h);
  }
}

}  // namespace
}  // namespace contactbook::test
