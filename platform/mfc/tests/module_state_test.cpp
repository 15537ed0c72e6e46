// Module states: the host and its extension libraries share one application object and resource
// chain; a library with its own state keeps its own, and switching its resource handle never
// redirects the host's or an extension library's loads.
#include "mfc/app.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/modules.h"
#include "mfc/collections.h"
#include "resources/module_builder.h"
#include "temp_root.h"
#include "test_libraries.h"

namespace {

// Checks that the application object, resource loads and class lookups follow whichever module
// state is current, then covers message boxes and profile settings. The fixture loads three small
// resource modules and installs the host's and the extension library's; a test that needs the
// third hands it to the own-state library. Direct calls and the Extension entry points run in the
// host's state, while the OwnState ones switch state only for the length of the call. Handles, the
// message box handler and the profile name outlive a test, so they are put back afterwards.
class CHostApp : public CWinApp {
 public:
  CHostApp() : CWinApp("HostApp") {}
};
// AfxGetApp is compared with this object's address, and the profile test changes its
// m_pszProfileName, so a change made here lasts into later tests unless it is undone.
CHostApp theHostApp;

// Builds a module holding only string resources and loads it. The caller owns the handle and must
// pass it to FreeLibrary, as TearDown does.
HMODULE Module(std::initializer_list<std::pair<UINT, std::u16string>> strings) {
  qv::resources::ModuleBuilder builder;
  for (const auto& [id, text] : strings) builder.add_string(id, text);
  return builder.load();
}

// Drops LoadString's result, so a missing id shows up only as an empty string.
CString Load(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// Three resource modules: the host's, the extension library's, the own-state library's.
class ModuleStates : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = Module({{100, u"host 100"}, {101, std::u16string(300, u'h')}});
    extension_ = Module({{100, u"extension 100"}, {200, u"extension 200"}});
    book_ = Module({{100, u"book 100"}});
    // Both old handles are read before any is replaced; otherwise TearDown would put back a test
    // module.
    saved_host_ = AfxGetResourceHandle();
    saved_book_ = OwnStateGetResourceHandle();
    AfxSetResourceHandle(host_);
    ExtensionSetResourceHandle(extension_);
  }
  void TearDown() override {
    // The handles are put back before the modules are freed, so no state or registered library is
    // left pointing at an unloaded module.
    AfxSetResourceHandle(saved_host_);
    OwnStateSetResourceHandle(saved_book_);
    ExtensionSetResourceHandle(nullptr);
    for (HMODULE m : {host_, extension_, book_}) FreeLibrary(m);
  }

  HMODULE host_, extension_, book_;
  HINSTANCE saved_host_, saved_book_;
};

}  // namespace

TEST_F(ModuleStates, LibraryWithItsOwnStateHasItsOwnApplicationObject) {
  EXPECT_EQ(AfxGetApp(), &theHostApp);
  CWinApp* own = OwnStateGetApp();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, &theHostApp);
  EXPECT_STREQ(own->m_pszAppName, "OwnStateApp");
  EXPECT_EQ(AfxGetApp(), &theHostApp);  // the switch ended with the call
  EXPECT_STREQ(AfxGetAppName(), "HostApp");
}

TEST_F(ModuleStates, LoadStringTakesTheCurrentHandleThenTheChain) {
  struct Case { UINT id; const char* want; BOOL found; };
  const Case cases[] = {
      {100, "host 100", TRUE},        // the host's own handle first
      {200, "extension 200", TRUE},   // then the extension library's in the chain
      {999, "", FALSE},               // nowhere
  };
  for (const Case& c : cases) {
    // Starting with text shows that a failed load empties the string instead of leaving the old
    // value.
    CString s("stale");
    EXPECT_EQ(s.LoadString(c.id), c.found) << c.id;
    EXPECT_STREQ(s, c.want) << c.id;
  }
  EXPECT_EQ(Load(101).GetLength(), 254);  // the class library's buffer holds 254 characters
  EXPECT_EQ(ExtensionLoadString(100), "host 100");  // an extension library shares the host's chain
}

TEST_F(ModuleStates, SwitchingTheOwnStateResourceHandleRedirectsOnlyThatLibrary) {
  OwnStateSetResourceHandle(book_);
  EXPECT_EQ(OwnStateLoadString(100), "book 100");
  EXPECT_EQ(OwnStateLoadString(200), "");  // its state has no chain of extension libraries
  EXPECT_EQ(AfxGetResourceHandle(), host_);
  EXPECT_EQ(Load(100), "host 100");
  EXPECT_EQ(ExtensionLoadString(200), "extension 200");

  AfxSetResourceHandle(extension_);  // and the other way round
  EXPECT_EQ(OwnStateGetResourceHandle(), book_);
  EXPECT_EQ(OwnStateLoadString(100), "book 100");
}

TEST_F(ModuleStates, ClassesAreFoundInTheStateThatOwnsThem) {
  EXPECT_NE(CRuntimeClass::FromName("CExtensionItem"), nullptr);  // through the extension's registration
  EXPECT_EQ(CRuntimeClass::FromName("COwnStateItem"), nullptr);
  EXPECT_TRUE(OwnStateHasClass("COwnStateItem"));
  EXPECT_FALSE(OwnStateHasClass("CExtensionItem"));
  EXPECT_TRUE(OwnStateHasClass("CStringList"));  // the class library's own classes are everyone's
  EXPECT_NE(CRuntimeClass::FromName("CStringList"), nullptr);
}

TEST_F(ModuleStates, FindResourceHandleFallsBackToTheCurrentHandle) {
  // String resources are stored in blocks of 16, and block n holds ids (n - 1) * 16 to n * 16 - 1.
  // Id 200 gives 200 / 16 + 1 = 13, which only the extension module has; id 7 gives block 1, which
  // none of the three has, so the current handle comes back.
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(200 / 16 + 1), RT_STRING), extension_);
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(7 / 16 + 1), RT_STRING), host_);
  EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCE(4000), RT_STRING), host_);
}

TEST(ModuleState, ManageStateRestoresThePreviousStateOnEveryExit) {
  AFX_MODULE_STATE* host = AfxGetModuleState();
  AFX_MODULE_STATE other(FALSE, "other");
  try {
    // The switch lasts until this scope ends, here by the exception thrown below, so the check
    // after the catch proves that unwinding restores the state too.
    AFX_MANAGE_STATE(&other);
    EXPECT_EQ(AfxGetModuleState(), &other);
    EXPECT_EQ(AfxGetApp(), nullptr);
    AfxThrowUserException();
  } catch (CException* e) {
    // Class library exceptions are caught by pointer and released with Delete, not with the delete
    // operator.
    e->Delete();
  }
  EXPECT_EQ(AfxGetModuleState(), host);
}

TEST(MessageBox, WithoutAHandlerTakesTheAnswerThatChangesNothing) {
  struct Case { UINT type; int answer; };
  // Cancel wins wherever it is offered, No answers a plain yes/no box and Abort the box with
  // neither; the icon bits do not affect the choice.
  const Case cases[] = {
      {MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}, {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT}, {MB_CANCELTRYCONTINUE, IDCANCEL},
  };
  for (const Case& c : cases) EXPECT_EQ(AfxMessageBox("Delete?", c.type), c.answer) << c.type;
}

TEST(MessageBox, HandlerSeesTextCaptionAndStyle) {
  std::string seen;
  // The handler captures a local by reference, so the previous one must be reinstalled before this
  // test returns.
  auto previous = qv::mfc::set_message_box_handler([&](LPCTSTR text, LPCTSTR caption, UINT type, UINT help) {
    seen = std::string(text) + "|" + caption + "|" + std::to_string(type) + "|" + std::to_string(help);
    return IDYES;
  });
  EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNO, 7), IDYES);
  EXPECT_EQ(seen, "Save changes?|HostApp|4|7");
  qv::mfc::set_message_box_handler(previous);
}

TEST(WinApp, ProfileMembersUseTheProfileFileInTheWindowsDirectory) {
  qv::test::TempRoot root;
  CWinApp& app = theHostApp;
  EXPECT_EQ(app.GetProfileString("Settings", "Name", "none"), "none");  // no profile name yet
  EXPECT_FALSE(app.WriteProfileString("Settings", "Name", "x"));
  // Allocated with strdup because the test releases it with free below; the pointer is then
  // cleared, as the application object outlives the test.
  app.m_pszProfileName = strdup("QUORVANE.INI");
  EXPECT_TRUE(app.WriteProfileString("Settings", "Name", "Front desk"));
  EXPECT_TRUE(app.WriteProfileInt("Settings", "Lines", -3));
  EXPECT_EQ(app.GetProfileString("Settings", "Name"), "Front desk");
  EXPECT_EQ(app.GetProfileString("Settings", "Missing", "dflt"), "dflt");
  // The value comes back unsigned, so a stored -3 needs the cast to compare as negative.
  EXPECT_EQ(static_cast<int>(app.GetProfileInt("Settings", "Lines", 9)), -3);
  EXPECT_EQ(app.GetProfileInt("Settings", "Missing", 9), 9u);
  std::string ini = qv::test::read_file(root.drive_c() / "windows" / "QUORVANE.INI");
  EXPECT_NE(ini.find("Name=Front desk"), std::string::npos);
  std::free(const_cast<char*>(app.m_pszProfileName));
  app.m_pszProfileName = nullptr;
}
