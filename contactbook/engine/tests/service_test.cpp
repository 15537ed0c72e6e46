// The service's start and stop, registrations and keys, and the routing of notifications to
// each kind of registration.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "contactbook/cmd_target.h"
#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "kernel/memory.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "service_fixture.h"
#include "user/commctrl.h"
#include "user/controls.h"
#include "user/testing.h"

namespace contactbook::test {
namespace {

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
  const HWND cmd = window->m_hWnd;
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
    EXPECT_EQ(Stop(), 0);
  }
}

TEST_F(Service, FailsWhenTheCommandWindowCannotBeMade) {
  qv::user::testing::fail_window_creation("AfxFrameOrView");
  EXPECT_FALSE(Start());
  EXPECT_EQ(book_.GetCmdHandler(), nullptr);
  EXPECT_EQ(TracesWith("Could not create cmdTarget").size(), 1u);
  EXPECT_EQ(Stop(), 0);
}

TEST_F(Service, ReadsItsSettings) {
  const DWORD groups = 1, mapi = 0, iface = 6;
  qvhelpSetRegistryLocalBinary("\\Contactbook", "Groups", &groups, 4);
  qvhelpSetRegistryLocalBinary("\\Contactbook", "MAPI", &mapi, 4);
  qvhelpSetRegistryLocalBinary("\\Contactbook", "Interface", &iface, 4);
  qvhelpSetRegistryLocalString("\\Contactbook", "HelpFile", "C:\\QV\\ADDRESS.HLP");
  ASSERT_TRUE(Start());
  EXPECT_EQ(GetDatabaseApp()->m_dwGroups, 1u);
  EXPECT_EQ(GetDatabaseApp()->m_dwInterface, 6u);
  {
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
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 0);
  qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", "");
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 1);
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 2);
  // The counter wraps past 0 and past the keys still registered.
  book_.m_wNextKey = 0xFFFF;
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 0xFFFF);
  EXPECT_EQ(book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr), 3);
  book_.UnRegister(3);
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

struct Recorder {
  std::string kind;
  std::vector<SinkCall>* calls;
  ADDR_ENTRY* original = nullptr;  // the sender's entry; any other pEntry is a duplicate
  LONG answer = 0;
};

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
      call.text = notif->pEntry->IsKindOf(RUNTIME_CLASS(CPersonEntry)) ? "person" : "?";
    }
    if (notif->pEntry != rec->original) delete notif->pEntry;
  } else if (rec->kind == "tree" && notif->ulEvent == AB_ENTRY_CHANGED && notif->TreeItem.item.pszText) {
    call.text = notif->TreeItem.item.pszText;
  }
  rec->calls->push_back(call);
  return rec->answer;
}

class Routing : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({{{5, "Ann", "Archer"}}});
    tree_ = MakeTree();
    listbox_ = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    for (const char* kind : {"tree", "listbox", "listctrl", "oblist", "window"}) recorders_[kind] = {kind, &calls_};
    keys_["tree"] = book_.Register(tree_, TREEVIEW_TYPE, RecordingSink, &recorders_["tree"]);
    keys_["listbox"] = book_.Register(listbox_, LISTBOX_TYPE, RecordingSink, &recorders_["listbox"]);
    keys_["listctrl"] = book_.Register(nullptr, LISTCTRL_TYPE, RecordingSink, &recorders_["listctrl"]);
    keys_["oblist"] = book_.Register(nullptr, OBLIST_TYPE, RecordingSink, &recorders_["oblist"]);
    keys_["window"] = book_.Register(nullptr, WINDOW_TYPE, RecordingSink, &recorders_["window"]);
    person_ = std::make_unique<CPersonEntry>(5, book_.GetAddressTable(Tables()), book_.GetGroupDataTable(Tables()));
    for (auto& [kind, rec] : recorders_) rec.original = person_.get();
  }
  void TearDown() override {
    for (auto& [kind, key] : keys_) book_.UnRegister(key);
    shown_.clear();
  }
  // Every registration records a copy of the person; the tree also as an item.
  void ShowEverywhere() {
    for (auto& [kind, key] : keys_) {
      shown_.emplace_back(person_->Duplicate(&book_, key));
      LPARAM locator = 0;
      TV_INSERTSTRUCT is{};
      tagLB_INSERTSTRUCT lb{0, reinterpret_cast<DWORD_PTR>(shown_.back().get()), "Archer, Ann"};
      if (kind == "tree") {
        is.hParent = TVI_ROOT;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT;
        is.item.pszText = const_cast<char*>("old");
        is.item.hItem = TreeView_InsertItem(tree_, &is);
        locator = reinterpret_cast<LPARAM>(&is);
      } else if (kind == "listbox") {
        locator = reinterpret_cast<LPARAM>(&lb);
      }
      ASSERT_TRUE(book_.BeginNotification(key, reinterpret_cast<LPARAM>(shown_.back().get()), locator));
    }
  }
  std::string Send(ULONG event) {
    calls_.clear();
    tagADDR_NOTIF notif;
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
        notif->TreeItem.item.hItem = TreeView_InsertItem(self->tree, &is);
      }
      return 0;
    }
    HWND tree;
    HTREEITEM parent = nullptr;
  } inserter{tree_};
  HWND other = MakeTree();
  Inserter otherInserter{other};
  const WORD treeKey = book_.Register(tree_, TREEVIEW_TYPE, Inserter::Sink, &inserter);
  const WORD otherKey = book_.Register(other, TREEVIEW_TYPE, Inserter::Sink, &otherInserter);

  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_ADDED;
  notif.pEntry = person_.get();
  notif.pParentEntry = &group;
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
    owned.emplace_back(new CGroupEntry(id, nullptr, nullptr, nullptr, nullptr));
    TV_INSERTSTRUCT is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_PARAM;
    is.item.lParam = reinterpret_cast<LPARAM>(owned.back().get());
    HTREEITEM groupItem = TreeView_InsertItem(tree, &is);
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
      if (self->remove) self->book->EndNotification(key, reinterpret_cast<LPARAM>(notif->pEntry), 0);
      return 1;
    }
    CAddressBook* book;
    bool remove;
    int calls = 0;
  };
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
    book_.UnRegister(key);
  }
}

TEST_F(Routing, TableChangeReportsEveryItemBelowTheContainer) {
  std::vector<HTREEITEM> reported;
  struct Catch {
    static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
      if (notif->ulEvent == AB_ENTRY_DELETED)
        static_cast<std::vector<HTREEITEM>*>(object)->push_back(HTREEITEM{notif->TreeItem.item.hItem});
      return 0;
    }
  };
  HWND tree = MakeTree();
  const WORD key = book_.Register(tree, TREEVIEW_TYPE, Catch::Sink, &reported);
  CGroupEntry container(9, nullptr, nullptr, nullptr, nullptr);
  TV_INSERTSTRUCT is{};
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT;
  is.item.pszText = const_cast<char*>("x");
  is.item.hItem = TreeView_InsertItem(tree, &is);
  ASSERT_TRUE(book_.BeginNotification(key, reinterpret_cast<LPARAM>(&container), reinterpret_cast<LPARAM>(&is)));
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
  notif.lpEntryID = container.GetEntryID();
  notif.ulEntryIDSize = container.GetEntryIDSize();
  book_.NotifySinks(&notif);
  EXPECT_EQ(reported, (std::vector<HTREEITEM>{first, grandchild, second}));
  book_.UnRegister(key);
}

TEST_F(Routing, NoSinkNoLeakAndNoCall) {
  // Registrations of every kind at once and none: duplicates nobody receives are deleted.
  const WORD both = book_.Register(tree_, TREEVIEW_TYPE | LISTBOX_TYPE | OBLIST_TYPE, RecordingSink, &recorders_["tree"]);
  const WORD none = book_.Register(tree_, TREEVIEW_TYPE | LISTBOX_TYPE | OBLIST_TYPE, nullptr, nullptr);
  EXPECT_EQ(Send(AB_ENTRY_ADDED),
            "tree=1[Archer, Ann],1[Archer, Ann] listbox=1[0:Archer, Ann] listctrl=1 oblist=1[person] window=1 ");
  book_.UnRegister(both);
  book_.UnRegister(none);
}

}  // namespace
}  // namespace contactbook::test
