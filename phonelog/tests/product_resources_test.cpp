// The call log's own resource library as the product installs it (resources/calllog.rsc): what
// the list takes from it draws as it should.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "gdi/text.h"
#include "kernel/modules.h"
#include "phonelog/phonelog.h"
#include "registry/registry.h"
#include "resources/resources.h"
#include "temp_root.h"
#include "user/automation.h"
#include "user/commctrl.h"
#include "user/dialogs.h"
#include "user/windows.h"

namespace {

// Each test gets a fresh fixture that maps the library as data, so its strings and bitmaps can be
// read without running its code. A failed load leaves module_ null, which is why the tests assert
// on it first. root_ is declared before module_, so the temporary root exists before the load and
// outlives FreeLibrary.
class ProductResources : public ::testing::Test {
 protected:
  ProductResources() { module_ = LoadLibraryExA(PHONELOG_PRODUCT_RESOURCES, nullptr, LOAD_LIBRARY_AS_DATAFILE); }
  ~ProductResources() override {
    if (module_) FreeLibrary(module_);
  }
  // LoadStringA returns the number of characters copied, so an absent string and an empty one both
  // come back as "(missing)", which then shows up plainly in a failed comparison.
  std::string String(UINT id) const {
    char text[256] = {};
    return LoadStringA(module_, id, text, sizeof text) > 0 ? text : "(missing)";
  }

  qv::test::TempRoot root_;
  HMODULE module_ = nullptr;
};

TEST_F(ProductResources, TheListRowsFontIsAFaceTheSystemHasWithItsSetAndHeight) {
  ASSERT_NE(module_, nullptr);
  const std::string face = String(11087), charset = String(11088), height = String(11089);
  EXPECT_EQ(face, "DejaVu Sans Condensed");
  EXPECT_EQ(charset, "0");
  // A negative height asks CreateFontA for a character height of 12 units, not for a cell height
  // that includes internal leading.
  EXPECT_EQ(height, "-12");
  // The face draws as itself at the list's weight: narrower than the plain face.
  HDC dc = ::CreateCompatibleDC(nullptr);
  // Both calls share height, weight and character set, so a difference in width can only come from
  // the face name. The old font goes back into the DC before the new one is deleted, because a GDI
  // object must not be deleted while selected.
  auto width = [&](const char* name) {
    HFONT font = ::CreateFontA(std::atoi(height.c_str()), 0, 0, 0, 100, FALSE, FALSE, FALSE,
                               static_cast<BYTE>(std::atoi(charset.c_str())), 0, 0, 0, 0, name);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, "Charles Babbage", 15, &size);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    return size.cx;
  };
  const int condensed = width(face.c_str()), plain = width("DejaVu Sans");
  ::DeleteDC(dc);
  // The font mapper substitutes another face for an unknown name without failing. If both names
  // ended in the same font the widths would be equal, and the strict comparison would fail.
  EXPECT_LT(condensed, plain);
  // A name of that length keeps its letters in the 110-pixel name column (110 less 14).
  EXPECT_LE(condensed, 96);
}

TEST_F(ProductResources, EveryRowImageShowsOnTheWindowAndOnTheSelectionHighlight) {
  ASSERT_NE(module_, nullptr);
  // Each image is 16 pixels wide, and magenta pixels become the transparent mask.
  HIMAGELIST images = ImageList_LoadBitmap(module_, MAKEINTRESOURCEA(265), 16, 0, RGB(255, 0, 255));
  ASSERT_NE(images, nullptr);
  // The highest index drawn below is 11, so the strip needs at least 12 images.
  EXPECT_GE(ImageList_GetImageCount(images), 12);
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // Made from the screen DC because a new memory DC holds a one-pixel monochrome bitmap, and a
  // bitmap compatible with that would lose the colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16, 16);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  // The images of the columns: 5 and 6 the directions, 1, 3, 4 the activities, 8, 10, 11 marked.
  for (int image : {1, 3, 4, 5, 6, 8, 10, 11}) {
    // The square is refilled for each pairing, so nothing of the previous image is left to be
    // counted.
    for (int background : {COLOR_WINDOW, COLOR_HIGHLIGHT}) {
      const COLORREF back = ::GetSysColor(background);
      HBRUSH brush = ::CreateSolidBrush(back);
      const RECT all = {0, 0, 16, 16};
      ::FillRect(dc, &all, brush);
      ::DeleteObject(brush);
      // Masked pixels keep the background, so they have distance 0 and do not count.
      ImageList_Draw(images, image, dc, 0, 0, ILD_TRANSPARENT);
      int standing_out = 0;  // pixels far from the background in colour
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          const COLORREF c = ::GetPixel(dc, x, y);
          // Sum of the three channel differences, from 0 to 765. On white, a grey of 200 gives 3 x
          // 55 = 165 and counts, while a grey of 202 gives 159 and does not.
          const int distance = std::abs(GetRValue(c) - GetRValue(back)) + std::abs(GetGValue(c) - GetGValue(back)) +
                               std::abs(GetBValue(c) - GetBValue(back));
          standing_out += distance >= 160;
        }
      }
      EXPECT_GE(standing_out, 16) << "image " << image << " on " << (background == COLOR_WINDOW ? "window" : "highlight");
    }
  }
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ImageList_Destroy(images);
}

// Whether each text of the window's children fits its control: one line within the control's
// client area; a push button keeps three pixels clear each side, a check box its box and gap.
std::vector<std::string> TextsThatDoNotFit(HWND dialog) {
  std::vector<std::string> problems;
  // Walks the direct children only; windows nested deeper are not measured.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char text[256] = {}, class_name[64] = {};
    ::GetWindowTextA(child, text, sizeof text);
    ::GetClassNameA(child, class_name, sizeof class_name);
    const std::string kind = class_name;
    const LONG style = ::GetWindowLongA(child, GWL_STYLE);
    if (!*text || !(style & WS_VISIBLE) || (kind != "Button" && kind != "Static")) continue;
    const LONG type = style & 0x0F;
    if (kind == "Button" && type == BS_GROUPBOX) continue;
    if (kind == "Static" && type != SS_LEFTNOWORDWRAP) continue;  // a wrapping text may take lines
    RECT client{};
    ::GetClientRect(child, &client);
    HDC dc = ::GetDC(child);
    // A fresh DC starts with the system font, so the control's own font must be selected for the
    // measurement to match what it draws.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(child, WM_GETFONT, 0, 0)));
    // "&Export" is measured as "Export", since the mark is drawn as an underline and takes no
    // width.
    std::string shown;  // without the mnemonic marks
    for (const char* c = text; *c; ++c)
      if (*c != '&') shown += *c;
    SIZE size{};
    ::GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(child, dc);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    int room = client.right;
    // Takes off 10 pixels: a push button 75 wide leaves 65 for its text.
    if (kind == "Button" && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) room -= 2 * 3 + 2 * 2;  // frame and air
    // Takes off 17 pixels: a check box 100 wide leaves 83 for its text.
    if (kind == "Button" && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX)) room -= 13 + 4;
    // An exact fit passes. A text 70 wide and 13 high in a room of 65 by 14 is reported as "text:
    // 70x13 in 65x14".
    if (size.cx > room || metrics.tmHeight > client.bottom)
      problems.push_back(shown + ": " + std::to_string(size.cx) + "x" + std::to_string(metrics.tmHeight) + " in " +
                         std::to_string(room) + "x" + std::to_string(client.bottom));
  }
  return problems;
}

TEST_F(ProductResources, TheExportPageShowsEachTextWhole) {
  ASSERT_NE(module_, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnex Corporation\\Quorvane\\Phonelog", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size of a REG_SZ value includes the terminating null, hence the extra 1. The value is in
  // place before the call log is constructed.
  RegSetValueExA(key, "ResourceDLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(PHONELOG_PRODUCT_RESOURCES),
                 static_cast<DWORD>(std::strlen(PHONELOG_PRODUCT_RESOURCES) + 1));
  RegCloseKey(key);
  CCallLog log("Quorvane", "C:\\DATA\\");
  std::vector<std::string> problems;
  bool shown = false;
  {
    qv::user::automation::Script script;
    // The handler writes to shown and problems by reference, so both are declared outside the
    // block and outlive the script. Measuring comes before the click, while the dialog's controls
    // still exist.
    script.on_dialog(127, [&](qv::user::automation::Dialog& d) {
      shown = true;
      problems = TextsThatDoNotFit(d.hwnd());
      d.click(IDCANCEL);
    });
    // The expected result is 1 even though the page is left with Cancel.
    EXPECT_EQ(log.Export(nullptr), 1);
  }
  // Without this check, a dialog that never opened would leave problems empty and the test would
  // pass.
  EXPECT_TRUE(shown);
  // Comparing with an empty list, not calling empty(), makes a failure print the texts that do not
  // fit.
  EXPECT_EQ(problems, std::vector<std::string>{});
}

}  // namespace
