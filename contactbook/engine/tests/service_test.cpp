// The service's start and stop, registrations and keys, and the routing of notifications to
// each kind of registration.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "contactbook/addr_prop.h"
#include "contactbook/cmd_target.h"
#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "contactbook/lookups.h"
#include "contactbook/layouts.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "address_layouts.h"
#include "service_fixture.h"
#include "user/commctrl.h"
#include "user/controls.h"
#include "user/testing.h"

namespace contactbook::test {
namespace {

// The fixture prepares the surroundings but does not start the service: GetCmdHandler() is null
// until a test calls Start().
class Service : public ServiceTest {};

TEST_F(Service, StartsAndStops) {
  EXPECT_EQ(book_.GetCmdHandler(), nullptr);
  ASSERT_TRUE(Start());
  ASSERT_NE(book_.GetCmdHandler(), nullptr);
  CWnd* window = book_.GetCmdHandler();
  char title[64] = {};
  GetWindowTextA(window->m_hWnd, title, sizeof title);
  EXPECT_STREQ(title, "AddrCmdTarget");
  char cls[64] = {};
  GetClassNameA(window->m_hWnd, cls, sizeof cls);
  EXPECT_STREQ(cls, "AfxFrameOrView");
  EXPECT_FALSE(IsWindowVisible(window->m_hWnd));
  EXPECT_NE(GetDatabaseApp()->m_hImageList, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(GetDatabaseApp()->m_hImageList), 33);
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 1);
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 2);
  // The handle is copied because the CWnd must not be used once Stop() has run; IsWindow can still
  // be asked about the bare handle.
  const HWND cmd = window->m_hWnd;
  // Stops with keys 1 and 2 still registered, on purpose: the exit has to clean up after a host
  // that forgot them and still return 0.
  EXPECT_EQ(Stop(), 0);
  EXPECT_FALSE(IsWindow(cmd));
  EXPECT_EQ(book_.GetCmdHandler(), nullptr);
  EXPECT_EQ(GetDatabaseApp()->m_hImageList, nullptr);
  // Both left-over registrations were traced and deleted; a second stop finds nothing.
  EXPECT_EQ(TracesWith("undeleted ASSOC: wKey 1,").size(), 1u);
  EXPECT_EQ(TracesWith("undeleted ASSOC: wKey 2,").size(), 1u);
  EXPECT_EQ(book_.ExitInstance(), 0);
  EXPECT_EQ(TracesWith("undeleted ASSOC").size(), 2u);
}

TEST_F(Service, FailsWithoutTheResourceLibrary) {
  // Two ways to have no library: a value naming a file that is not there, then no value at all.
  // The order matters, since the second pass deletes the value the first one wrote and asserts
  // that the deletion succeeds.
  for (const char* value : {"C:\\MISSING\\QVRES.DLL", static_cast<const char*>(nullptr)}) {
    if (value) {
      qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", value);
    } else {
      HKEY key = nullptr;
      ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnex Corporation\\Quorvane\\Contactbook", 0,
                              KEY_ALL_ACCESS, &key),
                ERROR_SUCCESS);
      ASSERT_EQ(RegDeleteValueA(key, "ResourceDll"), ERROR_SUCCESS);
      RegCloseKey(key);
    }
    EXPECT_FALSE(Start()) << (value ? value : "no value");
    EXPECT_EQ(book_.GetCmdHandler(), nullptr);
    EXPECT_EQ(GetDatabaseApp()->m_hImageList, nullptr);
    EXPECT_STREQ(GetDatabaseApp()->m_pszProfileName, "QUORVANE.INI");  // steps before the load stay
    // Stopping after a failed start must also work and return 0. It also clears what the failed
    // start left before the next pass tries again.
    EXPECT_EQ(Stop(), 0);
  }
}

TEST_F(Service, FailsWhenTheCommandWindowCannotBeMade) {
  // Makes creation fail for the window class the command window uses, the class name
  // StartsAndStops reads back from it. The start then has to report failure and leave no handler
  // behind.
  qv::user::testing::fail_window_creation("AfxFrameOrView");
  EXPECT_FALSE(Start());
  EXPECT_EQ(book_.GetCmdHandler(), nullptr);
  EXPECT_EQ(TracesWith("Could not create cmdTarget").size(), 1u);
  EXPECT_EQ(Stop(), 0);
}

// The caller's record is emptied, never its notes block freed: the block is the caller's, who
// frees it once, before or after the call.
TEST_F(Service, ThePhoneListLeavesTheCallersNotesBlockToTheCaller) {
  ASSERT_TRUE(Start());
  // The flag is passed on to GetAddressBook and decides what a cancelled call does to the caller's
  // record: with true it is emptied and PERSON_ID becomes -1, with false it keeps its 7.
  for (bool copy : {true, false}) {
    SCOPED_TRACE(copy);
    tagADDR_RECORD record;
    InitAddressRecord(&record);
    // A movable block has a handle distinct from its address. The record carries the locked
    // address as its notes, as a caller's record would, while the test keeps the handle to check
    // and free the block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, 16);
    ASSERT_NE(block, nullptr);
    record.lpszNotes = static_cast<char*>(GlobalLock(block));
    record.PERSON_ID = 7;
    EXPECT_EQ(book_.GetAddressBook(nullptr, 0, &record, copy, nullptr, 0), 0);  // cancelled
    // A block freed by the call would give GMEM_INVALID_HANDLE here, and the GlobalFree below
    // would then free it a second time.
    EXPECT_NE(GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(LONG{record.PERSON_ID}, copy ? -1 : 7);
    // The traces are not cleared between the passes, so the count adds up: 1 after the first, 2
    // after the second.
    EXPECT_EQ(TracesWith("The dialog was cancelled.").size(), copy ? 1u : 2u);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
  }
}

// The start upgrades an older address table in the directory that "Address Database" names,
// keeping a backup of it there, and the rows come through.
TEST_F(Service, StartUpgradesAnOlderTableWhereTheAddressTableLies) {
  CreateDirectoryA("C:\\OTHER", nullptr);
  qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", "C:\\OTHER\\ADDRESS.DBF");
  {
    // The descriptors serve twice: they give the fields the table is created with and, further
    // down, the flags patched into the file. Both loops go through them in the same order, so
    // index i means the same field in each.
    const std::vector<Descriptor> fields = LayoutDescriptors(5);
    std::vector<qv::xbase::FieldSpec> specs;
    for (const Descriptor& d : fields) specs.push_back({d.name, d.type, d.width, 0});
    qv::xbase::Context context;
    qv::xbase::Table old;
    ASSERT_EQ(old.create(context, "C:\\OTHER\\ADDRESS", specs), 0);
    ASSERT_EQ(old.append_start(), 0);
    old.blank();
    old.field("PERSON_ID").assign_long(7);
    old.field("FIRST_NAME").assign("Ann");
    ASSERT_EQ(old.append(), 0);
    // Closed before the file is read and rewritten as raw bytes, so that the open table cannot
    // write its own header over the patch.
    old.close();
    // The version's index flags in the field descriptors, as that version wrote them.
    std::string bytes = qv::test::read_file(native("C:\\OTHER\\ADDRESS.DBF"));
    // A DBF header is 32 bytes, followed by one 32-byte descriptor per field, and the index flag
    // is the last byte of a descriptor. For field 0 that is 32 + 0 + 31 = 63, for field 1 it is
    // 95.
    for (std::size_t i = 0; i < fields.size(); ++i) bytes[32 + 32 * i + 31] = fields[i].tagged ? 1 : 0;
    qv::test::write_file(native("C:\\OTHER\\ADDRESS.DBF"), bytes);
  }
  CAddressLayoutV6 current;
  // Makes sure the table does not already count as current; otherwise the same check after the
  // start would say nothing about the upgrade.
  ASSERT_FALSE(current.Detect("C:\\OTHER"));
  ASSERT_TRUE(Start());
  EXPECT_TRUE(current.Detect("C:\\OTHER"));
  EXPECT_TRUE(std::filesystem::exists(native("C:\\OTHER\\BACKUP\\ADDRESS.DBF")));
  ADDRESS& people = *book_.GetAddressTable(Tables());
  ASSERT_EQ(people.data.top(), 0);
  EXPECT_EQ(people.PERSON_ID.as_long(), 7);
  EXPECT_EQ(people.FIRST_NAME.text(), "Ann");
}

// The host's property dialog is made whole or not at all: without the caller-ID page's template
// (dialog 111) its initialisation ends it, and the host gets none.
TEST_F(Service, APropertyDialogThatCannotBeMadeWholeIsNone) {
  ASSERT_TRUE(Start());
  CAddrProp* made = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(IsWindow(made->m_hWnd));
  // Destroying the window does not free the C++ object, so whoever asked for the dialog does both,
  // in this order.
  made->DestroyWindow();
  delete made;
  // The service is stopped before the resources are exchanged, and the second start works with the
  // reduced set. The start itself still succeeds; the missing template matters when the dialog is
  // asked for.
  Stop();
  constexpr WORD kDialog = 5;
  UseProductStringsWith({}, {{kDialog, 111}});
  ASSERT_TRUE(Start());
  EXPECT_EQ(book_.CreatePropertiesDlg(nullptr), nullptr);
}

// FilterDllMsg hands a message to the library's own pre-translation: a key for the library's
// modeless property dialog is taken by the dialog's keyboard handling; one for a window that is
// not the library's is left to the host.
TEST_F(Service, FilterDllMsgPassesTheMessageToTheLibrarysWindows) {
  ASSERT_TRUE(Start());
  CAddrProp* dialog = book_.CreatePropertiesDlg(nullptr);
  ASSERT_NE(dialog, nullptr);
  // Created directly through the window API, so the library has no permanent object for it and has
  // no reason to claim its messages.
  HWND plain = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // Both messages carry the same key and differ just in the target window, so the different
  // answers can only come from the window.
  MSG tab{dialog->m_hWnd, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(FilterDllMsg(&tab));
  MSG foreign{plain, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_FALSE(FilterDllMsg(&foreign));
  DestroyWindow(plain);
  dialog->DestroyWindow();
  delete dialog;
}

// ProcessDllIdle runs the library's idle processing from count 0 on while it answers nonzero: the
// count-1 step frees the temporary window objects.
TEST_F(Service, ProcessDllIdleReachesTheStepThatFreesTemporaryObjects) {
  ASSERT_TRUE(Start());
  HWND plain = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // No CWnd is attached to this handle, so FromHandle makes a temporary wrapper and keeps it in
  // the library's temporary map until idle processing clears that map.
  CWnd* temporary = CWnd::FromHandle(plain);
  ASSERT_NE(temporary, nullptr);
  ASSERT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  // A flag bit set on the object tells a kept wrapper from a new one. Comparing addresses would
  // not do, because a new object may be allocated where the old one was.
  constexpr UINT kMark = 0x40000000;
  temporary->m_nFlags |= kMark;
  EXPECT_NE(CWnd::FromHandle(plain)->m_nFlags & kMark, 0u);  // the same temporary object
  ProcessDllIdle();
  // The pointer in temporary is dangling from here on; the wrapper has to be fetched again through
  // FromHandle.
  EXPECT_EQ(CWnd::FromHandle(plain)->m_nFlags & kMark, 0u);  // a new one
  DestroyWindow(plain);
}

// With no registration a notification writes only the lines of its entry and its return.
TEST_F(Service, ANotificationWithoutRegistrationsOnlyEntersAndReturns) {
  ASSERT_TRUE(Start());
  // The entry has no tables behind it, which is enough here: without registrations there is no
  // sink for which its name or row would have to be read.
  CPersonEntry person(1, nullptr, nullptr);
  for (ULONG event : {AB_ENTRY_ADDED, AB_ENTRY_CHANGED, AB_ENTRY_DELETED, AB_TABLE_CHANGED}) {
    // Cleared for each event, so that the count of 2 and the positions 0 and 1 refer to this one
    // notification.
    traces_.clear();
    tagADDR_NOTIF notif;
    std::memset(&notif, 0, sizeof notif);
    notif.ulEvent = event;
    notif.pEntry = &person;
    book_.NotifySinks(&notif);
    ASSERT_EQ(traces_.size(), 2u) << event;
    EXPECT_NE(traces_[0].find("CAddressBook::NotifySinks entered"), std::string::npos);
    EXPECT_NE(traces_[1].find("CAddressBook::NotifySinks returning"), std::string::npos);
  }
}

TEST_F(Service, ReadsItsSettings) {
  const DWORD groups = 1, mapi = 1, iface = 6;
  qvhelpSetRegistryLocalBinary("\\Contactbook", "Groups", &groups, 4);
  qvhelpSetRegistryLocalBinary("\\Contactbook", "MAPI", &mapi, 4);
  qvhelpSetRegistryLocalBinary("\\Contactbook", "Interface", &iface, 4);
  qvhelpSetRegistryLocalString("\\Contactbook", "HelpFile", "C:\\QV\\ADDRESS.HLP");
  ASSERT_TRUE(Start());
  EXPECT_EQ(GetDatabaseApp()->m_dwGroups, 1u);
  EXPECT_EQ(GetDatabaseApp()->m_dwInterface, 6u);
  EXPECT_EQ(GetDatabaseApp()->m_dwMAPI, 1u);
  // Switched off again as soon as it has been checked, so the rest of the test and the stop run
  // without MAPI.
  GetDatabaseApp()->m_dwMAPI = 0;
  {
    // Switches the MFC module state until the end of the enclosing block, which is why the block
    // is there. Within it the current application must not be the one named quorvdb.dll, although
    // GetDatabaseApp() bears that name.
    AFX_MANAGE_STATE(AfxGetAppModuleState());
    EXPECT_STRNE(AfxGetApp() ? AfxGetApp()->m_pszAppName : "", "quorvdb.dll");
  }
  EXPECT_STREQ(GetDatabaseApp()->m_pszHelpFilePath, "C:\\QV\\ADDRESS.HLP");
  EXPECT_STREQ(GetDatabaseApp()->m_pszProfileName, "QUORVANE.INI");
  EXPECT_STREQ(GetDatabaseApp()->m_pszAppName, "quorvdb.dll");
}

TEST_F(Service, KeysSkipFailuresAndKeysInUse) {
  ASSERT_TRUE(Start());
  // Tables that cannot be opened (a directory that does not exist) use up no key.
  qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", "C:\\NOWHERE\\ADDRESS.DBF");
  // 0 is the failure answer of Register and therefore cannot be a key. The next successful
  // registration still gets 1.
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 0);
  qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", "");
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 1);
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 2);
  // The counter wraps past 0 and past the keys still registered.
  book_.m_wNextKey = 0xFFFF;
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 0xFFFF);
  // After 0xFFFF the 16-bit counter overflows to 0, which would mean failure, and then meets 1 and
  // 2, both still registered. The first usable key is 3.
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 3);
  book_.UnRegister(3);
  // Ending a key a second time has no effect, and calls that still use it get a null table or
  // FALSE.
  book_.UnRegister(3);
  EXPECT_EQ(book_.GetAddressTable(3), nullptr);
  EXPECT_FALSE(book_.BeginNotification(3, 0, 0));
  EXPECT_FALSE(book_.EndNotification(3, 0, 0));
}

// What one sink call saw.
struct SinkCall {
  std::string kind;
  ULONG event;
  std::string text;
};

// The object handed to Register together with RecordingSink. Its kind tells the sink which part of
// the notification to read and names the registration in the text Send builds; calls is shared, so
// one list receives what the different registrations saw.
struct Recorder {
  std::string kind;
  std::vector<SinkCall>* calls;
  ADDR_ENTRY* original = nullptr;  // the sender's entry; any other pEntry is a duplicate
  LONG answer = 0;
};

// Notes the event and the text meant for its kind of registration, and takes over the duplicates
// that come with an added entry. What it records is copied into strings, so nothing in the list
// points into the notification after the call.
LONG WINAPI RecordingSink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
  auto* rec = static_cast<Recorder*>(object);
  SinkCall call{rec->kind, notif->ulEvent, ""};
  if (notif->ulEvent == AB_ENTRY_ADDED) {
    // The duplicates made for this registration are the sink's.
    if (rec->kind == "tree") {
      call.text = notif->TreeItem.item.pszText;
      delete reinterpret_cast<ADDR_ENTRY*>(notif->TreeItem.item.lParam);
    } else if (rec->kind == "listbox") {
      call.text = std::to_string(notif->ListBoxItem.nIndex) + ":" + notif->ListBoxItem.lpszText;
      delete reinterpret_cast<ADDR_ENTRY*>(notif->ListBoxItem.dwItemData);
    } else if (rec->kind == "oblist") {
      // The class has to be asked for before the entry is possibly deleted below.
      call.text = notif->pEntry->IsKindOf(RUNTIME_CLASS(CPersonEntry)) ? "person" : "?";
    }
    // The sender's entry belongs to the test's person_ and must not be deleted here. Any other
    // entry in this place was made for the registration, and the sink is its last holder.
    if (notif->pEntry != rec->original) delete notif->pEntry;
  } else if (rec->kind == "tree" && notif->ulEvent == AB_ENTRY_CHANGED && notif->TreeItem.item.pszText) {
    call.text = notif->TreeItem.item.pszText;
  }
  rec->calls->push_back(call);
  return rec->answer;
}

// A top-level item of the entry with that text, begun for the registration; its insert structure.
TV_INSERTSTRUCT ShowAtTop(CAddressBook& book, HWND tree, WORD key, ADDR_ENTRY* entry, const char* text) {
  TV_INSERTSTRUCT is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT;
  is.item.pszText = const_cast<char*>(text);
  // The new item's handle is written back into the structure because the structure is then passed
  // as the locator: it is how the registration later knows which tree item shows the entry.
  is.item.hItem = TreeView_InsertItem(tree, &is);
  EXPECT_TRUE(book.BeginNotification(key, reinterpret_cast<LPARAM>(entry), reinterpret_cast<LPARAM>(&is)));
  return is;
}

// Starts the service with one person and one registration of each kind, their sinks writing into a
// common list. Nothing is shown at first; ShowEverywhere adds the records that changes and
// deletions are routed by, and Send turns the resulting calls into one line of text.
class Routing : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({{{5, "Ann", "Archer"}}});
    tree_ = MakeTree();
    listbox_ = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // The recorders are created before registering because their addresses are passed as sink
    // objects. A std::map does not move its elements when others are added, so these addresses
    // stay valid.
    for (const char* kind : {"tree", "listbox", "listctrl", "oblist", "window"}) recorders_[kind] = {kind, &calls_};
    keys_["tree"] = book_.Register(tree_, TREEVIEW_TYPE, RecordingSink, &recorders_["tree"]);
    keys_["listbox"] = book_.Register(listbox_, LISTBOX_TYPE, RecordingSink, &recorders_["listbox"]);
    keys_["listctrl"] = book_.Register(nullptr, LISTCTRL_TYPE, RecordingSink, &recorders_["listctrl"]);
    keys_["oblist"] = book_.Register(nullptr, OBLIST_TYPE, RecordingSink, &recorders_["oblist"]);
    keys_["window"] = book_.Register(nullptr, WINDOW_TYPE, RecordingSink, &recorders_["window"]);
    person_ = std::make_unique<CPersonEntry>(5, book_.GetAddressTable(Tables()), book_.GetGroupDataTable(Tables()));
    // Must be set before the first notification: with original still null, RecordingSink would
    // take person_ for a duplicate and delete it.
    for (auto& [kind, rec] : recorders_) rec.original = person_.get();
  }
  void TearDown() override {
    // The registrations go before shown_ is cleared, as their records were begun with entries that
    // shown_ owns.
    for (auto& [kind, key] : keys_) book_.UnRegister(key);
    shown_.clear();
  }
  // Every registration records a copy of the person; the tree also as an item.
  void ShowEverywhere() {
    for (auto& [kind, key] : keys_) {
      // shown_ owns the copies. When the vector grows it moves the owning pointers and not the
      // entries, so the addresses given to BeginNotification stay good.
      shown_.emplace_back(person_->Duplicate(&book_, key));
      LPARAM locator = 0;
      TV_INSERTSTRUCT is{};
      tagLB_INSERTSTRUCT lb{0, reinterpret_cast<DWORD_PTR>(shown_.back().get()), "Archer, Ann"};
      if (kind == "tree") {
        is.hParent = TVI_ROOT;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT;
        // Deliberately not the person's name: when a change then reports "Archer, Ann", that text
        // was made for the notification and not read from the item.
        is.item.pszText = const_cast<char*>("old");
        is.item.hItem = TreeView_InsertItem(tree_, &is);
        locator = reinterpret_cast<LPARAM>(&is);
      } else if (kind == "listbox") {
        locator = reinterpret_cast<LPARAM>(&lb);
      }
      ASSERT_TRUE(book_.BeginNotification(key, reinterpret_cast<LPARAM>(shown_.back().get()), locator));
    }
  }
  // Sends one event for person_ and returns the calls per kind, as event number and, in brackets,
  // the text seen. A kind called twice has its calls joined by a comma, and one not called stays
  // empty, as in "tree= ".
  std::string Send(ULONG event) {
    calls_.clear();
    tagADDR_NOTIF notif;
    // The whole structure is zeroed because just a few members are set: no parent entry, no origin
    // window, no entry ID and no label editing.
    std::memset(&notif, 0, sizeof notif);
    notif.ulEvent = event;
    notif.pEntry = person_.get();
    notif.TreeItem.hInsertAfter = TVI_SORT;
    book_.NotifySinks(&notif);
    std::map<std::string, std::string> seen;
    for (const SinkCall& c : calls_) {
      std::string& s = seen[c.kind];
      if (!s.empty()) s += ",";
      s += std::to_string(c.event) + (c.text.empty() ? "" : "[" + c.text + "]");
    }
    std::string out;
    // The kinds are written in this fixed order, so the expected strings do not depend on the
    // order in which the registrations are called.
    for (const char* kind : {"tree", "listbox", "listctrl", "oblist", "window"}) {
      out += std::string(kind) + "=" + seen[kind] + " ";
    }
    return out;
  }

  HWND tree_ = nullptr, listbox_ = nullptr;
  std::map<std::string, Recorder> recorders_;
  std::map<std::string, WORD> keys_;
  std::vector<SinkCall> calls_;
  std::unique_ptr<CPersonEntry> person_;
  std::vector<std::unique_ptr<ADDR_ENTRY>> shown_;
};

TEST_F(Routing, EachKindOfRegistrationSeesWhatItShows) {
  // An added entry reaches each registration, shown or not. A change or a deletion goes by the
  // records, so it reaches none before ShowEverywhere; a window registration hears of the change
  // but not of the deletion. The table change names no container here and reaches nobody. The 0 in
  // the list box text is the index for a list that is still empty.
  struct Case {
    ULONG event;
    bool shown;
    const char* expected;
  } cases[] = {
      {AB_ENTRY_ADDED, false,
       "tree=1[Archer, Ann] listbox=1[0:Archer, Ann] listctrl=1 oblist=1[person] window=1 "},
      {AB_ENTRY_CHANGED, false, "tree= listbox= listctrl= oblist= window= "},
      {AB_ENTRY_DELETED, false, "tree= listbox= listctrl= oblist= window= "},
      {AB_ENTRY_CHANGED, true, "tree=2[Archer, Ann] listbox=2 listctrl=2 oblist=2 window=2 "},
      {AB_ENTRY_DELETED, true, "tree=4 listbox=4 listctrl=4 oblist=4 window= "},
      {AB_TABLE_CHANGED, true, "tree= listbox= listctrl= oblist= window= "},
  };
  for (const Case& c : cases) {
    // The cases without shown entries have to come first, since ShowEverywhere is not undone
    // between cases.
    if (c.shown && shown_.empty()) ShowEverywhere();
    EXPECT_EQ(Send(c.event), c.expected) << c.event << (c.shown ? " shown" : "");
  }
}

TEST_F(Routing, AddedEntryGoesUnderItsGroupAndIntoLabelEditing) {
  AddGroup(3, "Friends");
  CGroupEntry group(3, nullptr, book_.GetAddressTable(Tables()), book_.GetGroupInfoTable(Tables()),
                    book_.GetGroupDataTable(Tables()));
  TV_INSERTSTRUCT is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_PARAM;
  is.item.pszText = const_cast<char*>("Friends");
  // The item carries its own copy of the group, while the notification below names a different
  // object as parent. The two have to be matched as entries, not by address.
  auto* shownGroup = group.Duplicate(&book_, keys_["tree"]);
  is.item.lParam = reinterpret_cast<LPARAM>(shownGroup);
  HTREEITEM groupItem = TreeView_InsertItem(tree_, &is);

  // A tree sink that inserts what it is given, as the entry tree does.
  struct Inserter {
    static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
      auto* self = static_cast<Inserter*>(object);
      if (notif->ulEvent == AB_ENTRY_ADDED) {
        self->parent = notif->TreeItem.hParent;
        TV_INSERTSTRUCT is;
        std::memcpy(&is, &notif->TreeItem, sizeof is);  // the record is packed
        // The handle goes back in the notification, so that after the sink returns the new item
        // can be found and put into label editing.
        notif->TreeItem.item.hItem = TreeView_InsertItem(self->tree, &is);
      }
      return 0;
    }
    HWND tree;
    HTREEITEM parent = nullptr;
  } inserter{tree_};
  HWND other = MakeTree();
  Inserter otherInserter{other};
  // tree_ now has two registrations, but the fixture's RecordingSink inserts nothing, so the
  // person appears in it just once.
  const WORD treeKey = book_.Register(tree_, TREEVIEW_TYPE, Inserter::Sink, &inserter);
  const WORD otherKey = book_.Register(other, TREEVIEW_TYPE, Inserter::Sink, &otherInserter);

  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_ADDED;
  notif.pEntry = person_.get();
  notif.pParentEntry = &group;
  // Label editing is meant for the window the request came from. The second tree gets the same
  // event but must end up without an edit control.
  notif.hwndOrigin = tree_;
  notif.bSelectForEditing = TRUE;
  notif.TreeItem.hInsertAfter = TVI_SORT;
  book_.NotifySinks(&notif);
  EXPECT_EQ(inserter.parent, groupItem);
  EXPECT_EQ(Dump(tree_), "Friends\n  Archer, Ann\n");
  EXPECT_NE(reinterpret_cast<HWND>(SendMessageA(tree_, TVM_GETEDITCONTROL, 0, 0)), nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(other, TVM_GETEDITCONTROL, 0, 0)), nullptr);
  book_.DeleteEntries(treeKey, FALSE);
  book_.DeleteEntries(otherKey, FALSE);
  book_.UnRegister(treeKey);
  book_.UnRegister(otherKey);
}

TEST_F(Routing, DeletedMemberLeavesOnlyItsGroup) {
  // The person shows twice in one tree, under groups 3 and 5.
  AddGroup(3, "Friends");
  AddGroup(5, "Work");
  std::vector<SinkCall> calls;
  Recorder rec{"groups", &calls};
  HWND tree = MakeTree();
  const WORD key = book_.Register(tree, TREEVIEW_TYPE, RecordingSink, &rec);
  std::vector<std::unique_ptr<ADDR_ENTRY>> owned;
  std::vector<HTREEITEM> members;
  for (long id : {3L, 5L}) {
    // The groups have an ID and no tables; the ID is what the parent of the deleted member is
    // recognised by.
    owned.emplace_back(new CGroupEntry(id, nullptr, nullptr, nullptr, nullptr));
    TV_INSERTSTRUCT is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_PARAM;
    is.item.lParam = reinterpret_cast<LPARAM>(owned.back().get());
    HTREEITEM groupItem = TreeView_InsertItem(tree, &is);
    // Both items show equal copies of the same person, so the parent item is the one thing that
    // tells members[0], under group 3, from members[1], under group 5.
    owned.emplace_back(person_->Duplicate(&book_, key));
    is.hParent = groupItem;
    is.item.lParam = reinterpret_cast<LPARAM>(owned.back().get());
    is.item.hItem = TreeView_InsertItem(tree, &is);
    members.push_back(is.item.hItem);
    ASSERT_TRUE(book_.BeginNotification(key, is.item.lParam, reinterpret_cast<LPARAM>(&is)));
  }
  CGroupEntry work(5, nullptr, nullptr, nullptr, nullptr);
  std::vector<HTREEITEM> reported;
  struct Catch {
    static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
      static_cast<std::vector<HTREEITEM>*>(object)->push_back(HTREEITEM{notif->TreeItem.item.hItem});
      return 0;
    }
  };
  // The sink is exchanged directly in the registration, which keeps its key and its two records,
  // so the deletion is reported to Catch.
  book_.FindRegistration(key)->m_pvSinkFunction = Catch::Sink;
  book_.FindRegistration(key)->m_pvSinkObject = &reported;
  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_DELETED;
  notif.pEntry = person_.get();
  notif.pParentEntry = &work;
  book_.NotifySinks(&notif);
  EXPECT_EQ(reported, std::vector<HTREEITEM>{members[1]});
  // EndNotification with parent item 0 ends the first record, whatever its parent.
  ASSERT_TRUE(book_.EndNotification(key, reinterpret_cast<LPARAM>(person_.get()), 0));
  EXPECT_EQ(book_.FindRegistration(key)->m_Notifications.size(), 1u);
  book_.UnRegister(key);
}

TEST_F(Routing, DeletionScanRestartsOnlyWhenTheSinkRemovedItsRecord) {
  // A list box shows the person twice; its sink ends one record per call and answers 1.
  struct Remover {
    static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD key) {
      auto* self = static_cast<Remover*>(object);
      ++self->calls;
      // Ends the record while the scan that called the sink is still running, the situation the
      // scan has to survive.
      if (self->remove) self->book->EndNotification(key, reinterpret_cast<LPARAM>(notif->pEntry), 0);
      return 1;
    }
    CAddressBook* book;
    bool remove;
    int calls = 0;
  };
  // Two calls are expected either way. With removal the second record must not be skipped after
  // the first has gone, leaving 0; without it the answer 1 must not make the scan start over again
  // and again, and both records remain.
  for (bool remove : {true, false}) {
    Remover remover{&book_, remove};
    const WORD key = book_.Register(listbox_, LISTBOX_TYPE, Remover::Sink, &remover);
    std::unique_ptr<ADDR_ENTRY> a(person_->Duplicate(&book_, key)), b(person_->Duplicate(&book_, key));
    tagLB_INSERTSTRUCT lb{0, 0, ""};
    book_.BeginNotification(key, reinterpret_cast<LPARAM>(a.get()), reinterpret_cast<LPARAM>(&lb));
    book_.BeginNotification(key, reinterpret_cast<LPARAM>(b.get()), reinterpret_cast<LPARAM>(&lb));
    tagADDR_NOTIF notif;
    std::memset(&notif, 0, sizeof notif);
    notif.ulEvent = AB_ENTRY_DELETED;
    notif.pEntry = person_.get();
    book_.NotifySinks(&notif);
    EXPECT_EQ(remover.calls, 2) << remove;
    EXPECT_EQ(book_.FindRegistration(key)->m_Notifications.size(), remove ? 0u : 2u);
    // Unregistered inside the loop body, before a and b are destroyed at its end.
    book_.UnRegister(key);
  }
}

// A sink that ends its record and begins it again, and one more, while it is called: the scan
// visits the records as they stood when it began, so each of the two is called once.
TEST_F(Routing, RecordsBegunDuringACallAreNotVisitedByThatScan) {
  struct ReBegin {
    static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD key) {
      auto* self = static_cast<ReBegin*>(object);
      if (++self->calls > 20) return 0;  // a scan that follows the new records ends here
      // The locator is copied out before its record is ended, because the new records are begun
      // with it.
      tagLB_INSERTSTRUCT lb = notif->ListBoxItem;
      self->book->EndNotification(key, reinterpret_cast<LPARAM>(self->shown), 0);
      for (int i = 0; i < 2; ++i) {
        self->book->BeginNotification(key, reinterpret_cast<LPARAM>(self->shown), reinterpret_cast<LPARAM>(&lb));
      }
      return 0;
    }
    CAddressBook* book;
    ADDR_ENTRY* shown;
    int calls = 0;
  };
  std::unique_ptr<ADDR_ENTRY> shown(person_->Duplicate(&book_, Tables()));
  ReBegin sink{&book_, shown.get()};
  const WORD key = book_.Register(listbox_, LISTBOX_TYPE, ReBegin::Sink, &sink);
  tagLB_INSERTSTRUCT lb{0, 0, "Archer, Ann"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(book_.BeginNotification(key, reinterpret_cast<LPARAM>(shown.get()), reinterpret_cast<LPARAM>(&lb)));
  }
  Send(AB_ENTRY_CHANGED);
  EXPECT_EQ(sink.calls, 2);
  // Each call takes one record away and adds two: 2 becomes 3 after the first call and 4 after the
  // second.
  EXPECT_EQ(book_.FindRegistration(key)->m_Notifications.size(), 4u);
  book_.UnRegister(key);
}

// A registration of a list box and a tree keeps the tree's insert structure, whose first bytes
// are the list box's locator: a change reaches the tree's call with its item.
TEST_F(Routing, BothLocatorsAreKeptForAListBoxAndTreeRegistration) {
  struct Catch {
    static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
      static_cast<std::vector<HTREEITEM>*>(object)->push_back(HTREEITEM{notif->TreeItem.item.hItem});
      return 0;
    }
  };
  std::vector<HTREEITEM> seen;
  // The two kinds are combined in one registration with one sink, so a single change leads to two
  // calls for the one record.
  const WORD key = book_.Register(tree_, LISTBOX_TYPE | TREEVIEW_TYPE, Catch::Sink, &seen);
  std::unique_ptr<ADDR_ENTRY> shown(person_->Duplicate(&book_, key));
  const TV_INSERTSTRUCT is = ShowAtTop(book_, tree_, key, shown.get(), "old");
  Send(AB_ENTRY_CHANGED);
  ASSERT_EQ(seen.size(), 2u);  // the list box's call, then the tree's
  EXPECT_EQ(seen[1], is.item.hItem);
  book_.UnRegister(key);
}

// A caller added from the host is announced while its table is open: a tree's sink and a
// window's sink read the new person's name and record through the announced entry.
TEST_F(Routing, AnAddedCallerIsReadableByTheSinks) {
  struct Reader {
    static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
      auto* self = static_cast<Reader*>(object);
      if (notif->ulEvent != AB_ENTRY_ADDED || notif->pEntry == nullptr) return 0;
      char name[260] = {};
      notif->pEntry->ConstructName(0, name);
      tagADDR_RECORD record;
      // Needed before the conversion, so that the record holds no stray notes pointer.
      InitAddressRecord(&record);
      const BOOL converted = notif->pEntry->ConvertToAddressRecord(&record);
      self->seen.push_back(std::string(name) + "|" + (converted ? record.FIRST_NAME : "-"));
      // The conversion may leave a notes block in the record, and the sink, as owner of the
      // record, frees it. GlobalHandle turns the address back into the handle that GlobalFree
      // expects.
      if (HGLOBAL notes = record.lpszNotes ? GlobalHandle(record.lpszNotes) : nullptr) GlobalFree(notes);
      if (notif->TreeItem.item.lParam) delete reinterpret_cast<ADDR_ENTRY*>(notif->TreeItem.item.lParam);
      return 0;
    }
    std::vector<std::string> seen;
  };
  // The fixture's sinks must go first: they delete an added entry that is not person_, and the one
  // AddToPhoneBook announces is not. The new keys are stored in keys_, so TearDown ends them too.
  for (auto& [kind, key] : keys_) book_.UnRegister(key);
  keys_.clear();
  Reader tree, window;
  keys_["tree"] = book_.Register(tree_, TREEVIEW_TYPE, Reader::Sink, &tree);
  keys_["window"] = book_.Register(nullptr, WINDOW_TYPE, Reader::Sink, &window);
  tagADDR_RECORD caller;
  InitAddressRecord(&caller);
  std::strcpy(caller.FIRST_NAME, "Carl");
  std::strcpy(caller.LAST_NAME, "Caller");
  std::strcpy(caller.Number[0].NUM, "555-0142");
  ASSERT_EQ(book_.AddToPhoneBook(nullptr, &caller), 1);
  // The part before the bar is the name built by ConstructName, last name first; the part after it
  // is FIRST_NAME from the converted record, or "-" if the conversion failed.
  EXPECT_EQ(tree.seen, std::vector<std::string>{"Caller, Carl|Carl"});
  EXPECT_EQ(window.seen, std::vector<std::string>{"Caller, Carl|Carl"});
}

// An object list's record keeps the entry's list position, a list control's the row index.
TEST_F(Routing, ObjectListAndListControlRecordsKeepTheirLocators) {
  std::unique_ptr<ADDR_ENTRY> inList(person_->Duplicate(&book_, keys_["oblist"]));
  std::unique_ptr<ADDR_ENTRY> inRow(person_->Duplicate(&book_, keys_["listctrl"]));
  const LPARAM position = 0x4321;
  LVITEMA row{};
  row.iItem = 5;
  // The third argument differs by kind: an object list passes the position itself as the value, a
  // list control passes a pointer to an LVITEM whose iItem is the row. The position is just stored
  // and compared, so it need not belong to a real list.
  ASSERT_TRUE(book_.BeginNotification(keys_["oblist"], reinterpret_cast<LPARAM>(inList.get()), position));
  ASSERT_TRUE(book_.BeginNotification(keys_["listctrl"], reinterpret_cast<LPARAM>(inRow.get()),
                                      reinterpret_cast<LPARAM>(&row)));
  std::vector<LPARAM> positions;
  std::vector<int> rows;
  book_.FindRegistration(keys_["oblist"])->m_Notifications.ForEach(
      [&](const CNotification& rec) { positions.push_back(rec.locator.ListPosition); });
  book_.FindRegistration(keys_["listctrl"])->m_Notifications.ForEach(
      [&](const CNotification& rec) { rows.push_back(rec.locator.ListRow); });
  EXPECT_EQ(positions, std::vector<LPARAM>{0x4321});
  EXPECT_EQ(rows, std::vector<int>{5});
}

TEST_F(Routing, TableChangeReportsEveryItemBelowTheContainer) {
  std::vector<HTREEITEM> reported;
  struct Catch {
    static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
      // Other events are ignored; the table change is expected to arrive as one deletion per item
      // below the container.
      if (notif->ulEvent == AB_ENTRY_DELETED)
        static_cast<std::vector<HTREEITEM>*>(object)->push_back(HTREEITEM{notif->TreeItem.item.hItem});
      return 0;
    }
  };
  HWND tree = MakeTree();
  const WORD key = book_.Register(tree, TREEVIEW_TYPE, Catch::Sink, &reported);
  CGroupEntry container(9, nullptr, nullptr, nullptr, nullptr);
  const TV_INSERTSTRUCT is = ShowAtTop(book_, tree, key, &container, "x");
  // The items below the container have no entry and no record of their own. They can be found just
  // by walking the tree down from the container's item.
  TV_INSERTSTRUCT child = is;
  child.hParent = is.item.hItem;
  HTREEITEM first = TreeView_InsertItem(tree, &child);
  child.hParent = first;
  HTREEITEM grandchild = TreeView_InsertItem(tree, &child);
  child.hParent = is.item.hItem;
  HTREEITEM second = TreeView_InsertItem(tree, &child);
  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_TABLE_CHANGED;
  // The container is named by its entry ID and not through pEntry, and the bytes belong to
  // container, which has to live until NotifySinks returns.
  notif.lpEntryID = container.GetEntryID();
  notif.ulEntryIDSize = container.GetEntryIDSize();
  book_.NotifySinks(&notif);
  // The order is depth first: an item is reported before the items below it, and its sibling
  // follows after those. The container's own item is not reported.
  EXPECT_EQ(reported, (std::vector<HTREEITEM>{first, grandchild, second}));
  book_.UnRegister(key);
}

TEST_F(Routing, NoSinkNoLeakAndNoCall) {
  // Registrations of every kind at once and none: duplicates nobody receives are deleted.
  const WORD both = book_.Register(tree_, TREEVIEW_TYPE | LISTBOX_TYPE | OBLIST_TYPE, RecordingSink, &recorders_["tree"]);
  const WORD none = book_.Register(tree_, TREEVIEW_TYPE | LISTBOX_TYPE | OBLIST_TYPE, nullptr, nullptr);
  // The combined registration writes through the tree's recorder, so the second "1[Archer, Ann]"
  // under tree is its call. It is called once for the added entry, not once per kind, and the
  // registration without a sink adds nothing.
  EXPECT_EQ(Send(AB_ENTRY_ADDED),
            "tree=1[Archer, Ann],1[Archer, Ann] listbox=1[0:Archer, Ann] listctrl=1 oblist=1[person] window=1 ");
  book_.UnRegister(both);
  book_.UnRegister(none);
}

}  // namespace
}  // namespace contactbook::test
