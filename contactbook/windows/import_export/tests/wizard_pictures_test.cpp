// Pictures of the wizards' steps with a group box: import step 1 and export step 0 show every
// delimiter check, the other-delimiter edit and the qualifier combo inside or beside their
// "Delimiters" frame as the controls painted themselves, and the combo's field holds the longest
// qualifier entry.
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gdi/objects.h"
#include "gdi/text.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "picture_checks.h"
#include "service_fixture.h"
#include "user/automation.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Script;

// The delimiter checks (comma 1112, semicolon 1110, space 1109, tab 1108, other 1111), the other
// delimiter's edit 1121 and the qualifier combo 1113 of templates 119 and 128.
const std::vector<int> kDelimiterControls = {1112, 1110, 1109, 1108, 1111, 1121, 1113};

// Where the qualifier combo's field cannot hold one of the entries 79, 80, 81 ('"' (double quote),
// "' (apostrophe)", "{none}"): the entries cut, or empty.
std::vector<std::string> qualifiers_cut(HWND dialog) {
  std::vector<std::string> cut;
  HWND combo = ::GetDlgItem(dialog, 1113);
  RECT field{};
  ::GetClientRect(combo, &field);
  const int room = field.right - field.left - ::GetSystemMetrics(SM_CXVSCROLL) - 6;
  const int count = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
  HDC dc = ::GetDC(combo);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(combo, WM_GETFONT, 0, 0)));
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    ::SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    if (size.cx > room) cut.push_back(text);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(combo, dc);
  if (count != 3) cut.push_back("entries: " + std::to_string(count));
  return cut;
}

class WizardPictures : public ServiceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
};

TEST_F(WizardPictures, ImportStepOneShowsTheDelimiterChecksInsideTheirFrame) {
  ::CreateDirectoryA("C:\\IN", nullptr);
  std::ofstream(qv::kernel::to_native("C:\\IN\\A.TXT"), std::ios::binary) << "Ann,Lee\r\n";
  std::vector<std::string> faults{"the import wizard did not come"}, cut;
  Script script;
  script.on_message_box("", IDNO);
  script.on_dialog(122, [&](Dialog& d) {
    d.type(1107, "C:\\IN\\A.TXT");
    d.click(1104);
    faults = controls_not_seen(d.hwnd(), kDelimiterControls);
    cut = qualifiers_cut(d.hwnd());
    d.click(IDCANCEL);
  });
  book_.ImportDelimitedFile(nullptr);
  EXPECT_THAT(faults, ::testing::IsEmpty());
  EXPECT_THAT(cut, ::testing::IsEmpty());
}

TEST_F(WizardPictures, ExportStepZeroShowsTheFileRowAndTheDelimiterChecksInsideTheirFrame) {
  std::vector<std::string> faults{"the export wizard did not come"}, cut;
  Script script;
  script.on_dialog(127, [&](Dialog& d) {
    std::vector<int> ids = kDelimiterControls;
    ids.insert(ids.end(), {1120, 1130, 1116, 1140});  // the file name's label, edit and Browse; the qualifier's label
    faults = controls_not_seen(d.hwnd(), ids);
    cut = qualifiers_cut(d.hwnd());
    d.click(IDCANCEL);
  });
  book_.ExportDelimitedFile(nullptr);
  EXPECT_THAT(faults, ::testing::IsEmpty());
  EXPECT_THAT(cut, ::testing::IsEmpty());
}

}  // namespace
}  // namespace contactbook::test
