// The common dialogs driven through automation: files chosen, checks that keep the dialog open,
// hooks, and the print dialog with its printer, range, copies and custom template.
#include <gmock/gmock.h>

#include <cstring>

#include "gdi/dc.h"
#include "gdi/printers.h"
#include "kernel/memory.h"
#include "kernel/modules.h"
#include "user/automation.h"
#include "user_fixture.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

using automation::Kind;

// Calls the file and print dialogs with records filled in as an application would fill them, while
// a Script's callback chooses files, printers or page ranges from inside the call. The fixture
// prepares an owner window, one existing file and an open-file record, and a derived fixture adds
// the print record and frees what comes back in it. Tests adjust the record and create the script
// before the call, then compare the return value, the record, the extended error and the recorded
// events.
class CommonDialogs : public UserTest {
 protected:
  CommonDialogs() {
    register_logging_class();
    owner_ = CreateWindowExA(0, "QvLog", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    qv::test::write_file(root_.drive_c() / "DATA" / "A.TXT", "a");
    ofn_.lStructSize = sizeof ofn_;
    ofn_.hwndOwner = owner_;
    // The filter is a list of description and pattern pairs; the written final \0 and the
    // literal's own terminator form the double null that ends it.
    ofn_.lpstrFilter = "Text files\0*.TXT\0All files\0*.*\0";
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  }
  // Reduces the events to their kinds in the order recorded. An element is recorded when it ends,
  // so a message box raised by a dialog comes before that dialog.
  std::vector<Kind> kinds(const automation::Script& s) {
    std::vector<Kind> k;
    for (const auto& e : s.events()) k.push_back(e.kind);
    return k;
  }

  HWND owner_;
  char file_[MAX_PATH] = "";
  OPENFILENAMEA ofn_{};
};

TEST_F(CommonDialogs, OpenDialogAnsweredWithAnExistingFile) {
  automation::Script s;
  s.on_file_dialog("C:\\DATA\\A.TXT");
  ASSERT_TRUE(GetOpenFileNameA(&ofn_));
  EXPECT_STREQ(file_, "C:\\DATA\\A.TXT");
  // Both offsets count from zero in C:\DATA\A.TXT: the name starts after the second backslash at
  // 8, and the extension starts after the dot at 10.
  EXPECT_EQ(ofn_.nFileOffset, 8);
  EXPECT_EQ(ofn_.nFileExtension, 10);
  // Filter indexes start at 1, so this is the "Text files" pair.
  EXPECT_EQ(ofn_.nFilterIndex, 1u);
  ASSERT_EQ(s.events().size(), 1u);
  EXPECT_EQ(s.events()[0].kind, Kind::OpenFile);
  EXPECT_EQ(s.events()[0].text, "C:\\DATA\\A.TXT");
  EXPECT_EQ(s.events()[0].result, TRUE);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(CommonDialogs, AMissingFileKeepsTheDialogOpenUntilItIsCancelled) {
  {
    // Without any answer the dialog is cancelled.
    EXPECT_FALSE(GetOpenFileNameA(&ofn_));
    // Zero separates a cancelled dialog from one that failed, since both return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
  }
  automation::Script s;
  bool chosen = true;
  s.on_file_dialog([&](automation::FileDialog& f) {
    EXPECT_FALSE(f.save());
    // A rejected name shows a message box and leaves the dialog open. The callback then returns
    // without another choice, so the dialog is cancelled.
    chosen = f.choose("C:\\DATA\\NONE.TXT");
  });
  EXPECT_FALSE(GetOpenFileNameA(&ofn_));
  EXPECT_FALSE(chosen);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_THAT(kinds(s), ElementsAre(Kind::Message, Kind::OpenFile));
  EXPECT_THAT(s.events()[0].text, ::testing::HasSubstr("File not found"));
}

TEST_F(CommonDialogs, SaveAsksBeforeReplacingAndAddsTheDefaultExtension) {
  // Replaces the fixture's flags, which drops OFN_FILEMUSTEXIST; a new file such as B could not be
  // named with it set.
  ofn_.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  ofn_.lpstrDefExt = "TXT";
  automation::Script s;
  // Answering No to the replace question sends the user back to the dialog, so the first choose()
  // fails and a second name can be tried.
  s.on_message_box("already exists", IDNO);
  s.on_file_dialog([](automation::FileDialog& f) {
    EXPECT_FALSE(f.choose("C:\\DATA\\A.TXT"));
    // The name has no extension, so TXT is added. B.TXT does not exist, so no second question is
    // asked and only one Message event is recorded.
    EXPECT_TRUE(f.choose("C:\\DATA\\B"));
  });
  ASSERT_TRUE(GetSaveFileNameA(&ofn_));
  EXPECT_STREQ(file_, "C:\\DATA\\B.TXT");
  EXPECT_THAT(kinds(s), ElementsAre(Kind::Message, Kind::SaveFile));
}

TEST_F(CommonDialogs, AShortBufferFailsWithTheSizeNeeded) {
  char small[8];
  ofn_.lpstrFile = small;
  ofn_.nMaxFile = sizeof small;
  small[0] = '\0';
  automation::Script s;
  s.on_file_dialog("C:\\DATA\\A.TXT");
  EXPECT_FALSE(GetOpenFileNameA(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  // On this failure the first two bytes of the buffer hold the needed size instead of a name: 13
  // characters of path plus the terminator make 14.
  WORD need;
  std::memcpy(&need, small, 2);
  EXPECT_EQ(need, 14);
  // The record's size is checked on entry, so a wrong value fails with its own code.
  ofn_.lStructSize = 12;
  EXPECT_FALSE(GetOpenFileNameA(&ofn_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

// The hook is a plain function with no user pointer, so it reports through this global record,
// which the test resets before use.
struct HookSeen {
  LPARAM init = 0;
  int file_ok = 0;
  bool refuse = true;
};
HookSeen g_hook;

// Refuses the first name and accepts the next. A dialog procedure passes its answer to a
// notification through DWLP_MSGRESULT and returns TRUE to make it count; a nonzero result keeps
// the dialog open. The LPARAM points to an NMHDR only for WM_NOTIFY, so the message has to be
// tested before the cast.
UINT_PTR CALLBACK explorer_hook(HWND dlg, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_INITDIALOG) g_hook.init = l;
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(l)->code == CDN_FILEOK) {
    ++g_hook.file_ok;
    SetWindowLongPtrA(dlg, DWLP_MSGRESULT, g_hook.refuse ? 1 : 0);
    g_hook.refuse = false;
    return TRUE;
  }
  return FALSE;
}

TEST_F(CommonDialogs, ExplorerHookSeesTheRecordAndCanRefuseAName) {
  g_hook = {};
  ofn_.Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
  ofn_.lpfnHook = explorer_hook;
  automation::Script s;
  s.on_file_dialog([](automation::FileDialog& f) {
    EXPECT_FALSE(f.choose("C:\\DATA\\A.TXT"));  // refused the first time
    EXPECT_TRUE(f.choose("C:\\DATA\\A.TXT"));
  });
  ASSERT_TRUE(GetOpenFileNameA(&ofn_));
  EXPECT_EQ(g_hook.init, reinterpret_cast<LPARAM>(&ofn_));
  // One call for the refused name and one for the accepted name.
  EXPECT_EQ(g_hook.file_ok, 2);
}

// Adds a print record for a document of pages 1 to 9, with one copy and page 1 as the starting
// range.
class PrintDialogs : public CommonDialogs {
 protected:
  PrintDialogs() {
    pd_.lStructSize = sizeof pd_;
    pd_.hwndOwner = owner_;
    pd_.nMinPage = 1;
    pd_.nMaxPage = 9;
    pd_.nFromPage = 1;
    pd_.nToPage = 1;
    pd_.nCopies = 1;
  }
  // The device context and both global blocks returned in the record belong to the caller. A
  // failed or cancelled call may leave them null, so each is tested first.
  ~PrintDialogs() override {
    if (pd_.hDC) DeleteDC(pd_.hDC);
    if (pd_.hDevMode) GlobalFree(pd_.hDevMode);
    if (pd_.hDevNames) GlobalFree(pd_.hDevNames);
  }
  // DEVNAMES holds offsets in characters from its own start, which equal bytes for the ANSI
  // record. The name is copied into a string before the block is unlocked.
  std::string chosen_printer() {
    const auto* p = static_cast<const char*>(GlobalLock(pd_.hDevNames));
    std::string name = p + reinterpret_cast<const DEVNAMES*>(p)->wDeviceOffset;
    GlobalUnlock(pd_.hDevNames);
    return name;
  }
  short devmode_copies() {
    const auto* dm = static_cast<const DEVMODEA*>(GlobalLock(pd_.hDevMode));
    const short copies = dm->dmCopies;
    GlobalUnlock(pd_.hDevMode);
    return copies;
  }
  PRINTDLGA pd_{};
};

TEST_F(PrintDialogs, NoPrinterMeansNoDialog) {
  EXPECT_FALSE(PrintDlgA(&pd_));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(PDERR_NODEVICES));
}

TEST_F(PrintDialogs, AnsweredWithPrinterSelectionAndCopies) {
  ASSERT_TRUE(qv::gdi::add_printer("Front Desk"));
  ASSERT_TRUE(qv::gdi::add_printer("Back Office"));
  // With PD_USEDEVMODECOPIES the count chosen goes into the DEVMODE, so dmCopies becomes 3 while
  // nCopies stays 1.
  pd_.Flags = PD_RETURNDC | PD_USEDEVMODECOPIES | PD_HIDEPRINTTOFILE;
  automation::Script s;
  s.on_print_dialog([](automation::PrintDialog& p) {
    EXPECT_FALSE(p.item(chx1).visible());
    EXPECT_TRUE(p.printer("Back Office"));
    EXPECT_TRUE(p.selection());
    EXPECT_TRUE(p.copies(3));
    EXPECT_TRUE(p.ok());
  });
  ASSERT_TRUE(PrintDlgA(&pd_));
  EXPECT_TRUE(pd_.Flags & PD_SELECTION);
  EXPECT_EQ(chosen_printer(), "Back Office");
  EXPECT_EQ(devmode_copies(), 3);
  EXPECT_EQ(pd_.nCopies, 1);
  EXPECT_TRUE(pd_.hDC);
  ASSERT_EQ(s.events().size(), 1u);
  EXPECT_EQ(s.events()[0].kind, Kind::Print);
  EXPECT_EQ(s.events()[0].result, TRUE);
}

TEST_F(PrintDialogs, PageRangeOutsideTheDocumentIsRefused) {
  ASSERT_TRUE(qv::gdi::add_printer("Front Desk"));
  automation::Script s;
  s.on_print_dialog([](automation::PrintDialog& p) {
    // Entering the range succeeds even though 12 is above the maximum of 9; the limits are applied
    // when OK is pressed.
    EXPECT_TRUE(p.pages(2, 12));
    // Passes if ok() reports failure or if the dialog is simply still open; what matters is that
    // it has not ended.
    EXPECT_FALSE(p.ok() && p.ended());
    EXPECT_TRUE(p.pages(2, 4));
    EXPECT_TRUE(p.ok());
  });
  ASSERT_TRUE(PrintDlgA(&pd_));
  EXPECT_TRUE(pd_.Flags & PD_PAGENUMS);
  EXPECT_EQ(pd_.nFromPage, 2);
  EXPECT_EQ(pd_.nToPage, 4);
  EXPECT_THAT(kinds(s), ElementsAre(Kind::Message, Kind::Print));
}

TEST_F(PrintDialogs, ReturnDefaultNeedsNoDialogAndUnansweredIsCancelled) {
  ASSERT_TRUE(qv::gdi::add_printer("Front Desk"));
  automation::Script s;
  // PD_RETURNDEFAULT fills in the default printer without showing a dialog, so the script records
  // no event.
  pd_.Flags = PD_RETURNDEFAULT;
  ASSERT_TRUE(PrintDlgA(&pd_));
  EXPECT_EQ(chosen_printer(), "Front Desk");
  EXPECT_TRUE(s.events().empty());
  // Without that flag the dialog does appear, and the script has no print rule, so the call ends
  // as a cancel with no error.
  pd_.Flags = 0;
  EXPECT_FALSE(PrintDlgA(&pd_));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

LPARAM g_print_hook_init = 0;
UINT_PTR CALLBACK print_hook(HWND dlg, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    g_print_hook_init = l;
    // Runs during WM_INITDIALOG, before the script's callback, which therefore finds rad2 already
    // checked.
    CheckRadioButton(dlg, rad1, rad2, rad2);  // what the caller's own initialisation may do
  }
  return FALSE;
}

TEST_F(PrintDialogs, CustomTemplateAndHookDecideTheRange) {
  ASSERT_TRUE(qv::gdi::add_printer("Front Desk"));
  HMODULE module = LoadLibraryA(QV_USER_TEST_DIALOGS);
  ASSERT_TRUE(module);
  pd_.Flags = PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTHOOK | PD_COLLATE | PD_HIDEPRINTTOFILE;
  // The template is loaded from this module, so the module must stay loaded until PrintDlgA has
  // returned.
  pd_.hInstance = module;
  pd_.lpPrintTemplateName = MAKEINTRESOURCE(130);
  pd_.lpfnPrintHook = print_hook;
  automation::Script s;
  s.on_print_dialog([](automation::PrintDialog& p) {
    EXPECT_EQ(p.caption(), "Print entries");
    EXPECT_EQ(p.item(rad2).check_state(), 1u);
    // Replaces the range the hook had checked, which is why PD_SELECTION is clear afterwards.
    EXPECT_TRUE(p.all_pages());
    EXPECT_TRUE(p.ok());
  });
  ASSERT_TRUE(PrintDlgA(&pd_));
  // The hook receives the address of the caller's own record, not of a copy.
  EXPECT_EQ(g_print_hook_init, reinterpret_cast<LPARAM>(&pd_));
  EXPECT_FALSE(pd_.Flags & PD_SELECTION);
  FreeLibrary(module);
}

}  // namespace
}  // namespace qv::user::test
