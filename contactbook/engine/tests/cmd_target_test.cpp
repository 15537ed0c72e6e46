// The command window: the filter of a registered tree's notifications, the entries' context
// menus and the commands they carry, driven as a user drives them through automation.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <iostream>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "contactbook/cmd_target.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "mapi/provider.h"
#include "mfc/wnd.h"
#include "qvhelp/qvhelp.h"
#include "host_actions.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/commctrl.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Kind;
using qv::user::automation::PopupMenu;
using qv::user::automation::Script;
using qv::user::automation::Window;

// One notification a sink of the tree received.
struct Seen {
  ULONG event;
  std::string entry;   // run-time class of the entry, "" for none
  std::string parent;  // of the parent entry
  HWND origin;
  BOOL edit;
  HTREEITEM after;
  int sort;  // the sort mode of a root entry, else -1
};

// The context's fields, copied out of the packed record so that they can be compared.
struct Context {
  WORD key;
  DWORD type;
  HWND window;
  ADDR_ENTRY* parent;
  ADDR_ENTRY* entry;
};

std::string ClassOf(ADDR_ENTRY* entry) { return entry ? entry->GetRuntimeClass()->m_lpszClassName : ""; }

// Ann and Bob; group 1 "Friends" holds Ann. The tree is the child of a host window that hands
// its notifications to the service, as a host does, and its sink applies what it is told.
class CommandWindow : public ServiceTest {
 protected:
  void SetUp() override { Build(0); }
  void TearDown() override { Teardown(); }

  void Build(DWORD extraType, int sort = 0) {
    const DWORD groups = 1;
    qvhelpSetRegistryLocalBinary("\\Contactbook", "Groups", &groups, sizeof groups);
    ASSERT_TRUE(Start());
    AddPeople({{{1, "Ann", "Archer"}}, {{2, "Bob", "Baker", "Acme"}}});
    AddGroup(1, "Friends");
    AddMember(1, 1);
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "CommandWindowTestHost";
    RegisterClassA(&wc);  // fails harmlessly when a test before registered it
    current_ = this;
    host_ = CreateWindowExA(0, "CommandWindowTestHost", "Host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(host_, nullptr);
    tree_ = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_EDITLABELS, 0, 0, 300,
                            400, host_, nullptr, nullptr, nullptr);
    key_ = book_.Register(tree_, TREEVIEW_TYPE | extraType, Sink, this);
    ASSERT_TRUE(book_.InsertQVRoot(key_, sort));
    if (sort == 3) {
      ASSERT_TRUE(book_.InsertQVCompanies(key_, sort, 0));
    } else {
      ASSERT_TRUE(book_.InsertQVPeople(key_, sort, 0, FALSE));
      ASSERT_TRUE(book_.InsertQVGroups(key_, sort, 0, FALSE));
    }
    ExpandAll(TreeView_GetRoot(tree_));
    seen_.clear();
  }

  void Teardown() {
    if (key_) {
      book_.DeleteEntries(key_, FALSE);
      book_.UnRegister(key_);
      key_ = 0;
    }
    if (host_) DestroyWindow(host_);
    host_ = tree_ = nullptr;
    current_ = nullptr;
  }

  // A fresh book, tables and tree.
  void Rebuild(DWORD extraType = 0, int sort = 0) {
    Teardown();
    Stop();
    std::filesystem::remove_all(native(kDataDir));
    CreateDirectoryA(kDataDir, nullptr);
    Build(extraType, sort);
  }

  // A fresh book whose tree shows Ann, Bob, the group Friends with Ann and the MAPI member Cid
  // Cole, and the MAPI container Contacts with Cid Cole (the caller logs off).
  void RebuildWithMAPI(DWORD extraType = 0) {
    Rebuild(extraType);
    PlaceMAPISession("QVMAPIAB\t1\ncontainer\t1\t0\tContacts\nmailuser\t3\t1\tCid Cole\n");
    AddMAPIPerson(3, "Cid Cole");
    AddMember(1, 3);
    book_.DeleteEntries(key_, FALSE);
    ASSERT_TRUE(book_.InsertQVRoot(key_, 0));
    ASSERT_TRUE(book_.InsertQVPeople(key_, 0, 0, FALSE));
    ASSERT_TRUE(book_.InsertQVGroups(key_, 0, 0, FALSE));
    ASSERT_TRUE(book_.InsertMAPIEntries(key_));
    ExpandAll(TreeView_GetRoot(tree_));
    seen_.clear();
  }

  void ExpandAll(HTREEITEM first) {
    for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree_, item)) {
      TreeView_Expand(tree_, item, TVE_EXPAND);
      ExpandAll(TreeView_GetChild(tree_, item));
    }
  }

  // The item by its path of texts ("Address Book/Friends/Archer, Ann").
  HTREEITEM Item(const std::string& path) {
    HTREEITEM item = TreeView_GetRoot(tree_);
    std::size_t from = 0;
    while (item) {
      const std::size_t slash = path.find('/', from);
      const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      while (item && TreeItemText(tree_, item) != part) item = TreeView_GetNextSibling(tree_, item);
      if (!item || slash == std::string::npos) return item;
      item = TreeView_GetChild(tree_, item);
      from = slash + 1;
    }
    return nullptr;
  }
  // What a window's sink does with an item another window deleted: frees its entry, removes it.
  void RemoveItem(const std::string& path) {
    HTREEITEM item = Item(path);
    FreeListCtrlItem(&book_, key_, tree_, item, TRUE);
    TreeView_DeleteItem(tree_, item);
  }
  ADDR_ENTRY* EntryOf(HTREEITEM item) {
    TVITEMA tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    TreeView_GetItem(tree_, &tv);
    return reinterpret_cast<ADDR_ENTRY*>(tv.lParam);
  }
  void RightClick(HTREEITEM item) {
    RECT r{};
    ASSERT_TRUE(TreeView_GetItemRect(tree_, item, &r, TRUE));
    ASSERT_TRUE(Window(tree_).right_click_at(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  }
  void PressOn(HTREEITEM item, UINT vk) {
    TreeView_SelectItem(tree_, item);
    SetFocus(tree_);
    ASSERT_TRUE(Window(tree_).press(vk));
  }
  CAddrCmdTarget* Target() { return book_.GetCmdHandler(); }
  Context Stored() {
    const tagCMD_CONTEXT& c = Target()->GetCommandContext();
    return {c.wKey, c.dwType, c.hWnd, c.pParentEntry, c.pEntry};
  }
  void Command(UINT id) { Target()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  LONG Filter(LRESULT* result, UINT message, const NMHDR* header, WORD key = 0) {
    return book_.PreProcessMessage(result, CWnd::FromHandle(tree_), key ? key : key_, message, 0,
                                   reinterpret_cast<LPARAM>(header));
  }
  bool PersonDeleted(long id) {
    ADDRESS& people = *book_.GetAddressTable(Tables());
    EXPECT_EQ(people.data.top(), 0);
    EXPECT_EQ(people.data.seek(static_cast<double>(id)), 0);
    return people.data.deleted();
  }
  // Read through the tree's own table object, which made the change.
  bool GroupDeleted(long id) {
    qv::xbase::Table& groups = book_.GetGroupInfoTable(key_)->data;
    groups.select_tag(book_.GetGroupInfoTable(key_)->TAG_GROUP_ID);
    EXPECT_EQ(groups.top(), 0);
    EXPECT_EQ(groups.seek(static_cast<double>(id)), 0);
    return groups.deleted();
  }
  std::string GroupName(long id) {
    CGroupEntry group(id, nullptr, book_.GetAddressTable(Tables()), book_.GetGroupInfoTable(Tables()),
                      book_.GetGroupDataTable(Tables()));
    char name[260] = {};
    group.ConstructName(0, name);
    return name;
  }

  static LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY && current_) {
      LRESULT result = 0;
      const auto* header = reinterpret_cast<const NMHDR*>(lp);
      if (current_->book_.PreProcessMessage(&result, CWnd::FromHandle(header->hwndFrom), current_->key_, msg, wp, lp))
        return result;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
  }

  // Applies each change to the tree as a host's sink does: it keeps the duplicates it receives.
  static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD key) {
    auto* self = static_cast<CommandWindow*>(object);
    ADDR_ENTRY* entry = notif->pEntry;
    ADDR_ENTRY* parent = notif->pParentEntry;
    auto* root = dynamic_cast<CRootEntry*>(entry);
    self->seen_.push_back({notif->ulEvent, ClassOf(entry), ClassOf(parent), notif->hwndOrigin,
                           notif->bSelectForEditing, notif->TreeItem.hInsertAfter, root ? root->GetSortMode() : -1});
    TV_INSERTSTRUCT is = notif->TreeItem;
    switch (notif->ulEvent) {
      case AB_ENTRY_ADDED:
        is.item.hItem = InsertItem(self->tree_, is);
        notif->TreeItem.item.hItem = is.item.hItem;
        self->book_.BeginNotification(key, is.item.lParam, reinterpret_cast<LPARAM>(&is));
        break;
      case AB_ENTRY_DELETED:
        FreeListCtrlItem(&self->book_, key, self->tree_, is.item.hItem, TRUE);
        TreeView_DeleteItem(self->tree_, is.item.hItem);
        break;
      case AB_ENTRY_CHANGED:
        if (!root) UpdateItem(self->tree_, is);
        break;
      default:
        break;
    }
    return 0;
  }

  static CommandWindow* current_;
  HWND host_ = nullptr;
  HWND tree_ = nullptr;
  WORD key_ = 0;
  std::vector<Seen> seen_;
};

CommandWindow* CommandWindow::current_ = nullptr;

constexpr const char* kFilled =
    "Address Book\n  Archer, Ann\n  Baker, Bob\n  Friends\n    Archer, Ann\n";
constexpr const char* kByCompany = "Address Book\n  Acme\n    Baker, Bob\n";

std::vector<UINT> Commands(const std::vector<PopupMenu::Item>& items) {
  std::vector<UINT> ids;
  for (const auto& item : items) ids.push_back(item.id);
  return ids;
}

TEST_F(CommandWindow, RightClickSelectsTheItemAndShowsItsMenu) {
  ASSERT_EQ(Dump(tree_), kFilled);
  struct Case {
    const char* path;
    const char* parent;  // "" for none
    std::vector<UINT> commands;  // 0 for the sort submenu
  } cases[] = {
      {"Address Book", "", {ID_ENTRY_NEW_PERSON, ID_ENTRY_NEW_GROUP, ID_ENTRY_PRINT, 0}},
      {"Address Book/Baker, Bob", "Address Book", {ID_ENTRY_DELETE, ID_ENTRY_PRINT}},  // never 40020
      {"Address Book/Friends", "Address Book", {ID_ENTRY_NEW_PERSON, ID_ENTRY_DELETE, ID_ENTRY_PRINT}},
      {"Address Book/Friends/Archer, Ann", "Address Book/Friends", {ID_ENTRY_DELETE, ID_ENTRY_PRINT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TreeView_SelectItem(tree_, Item("Address Book"));
    std::vector<PopupMenu::Item> shown;
    HWND owner = nullptr;
    Script s;
    s.on_popup_menu([&](PopupMenu& m) {
      shown = m.items();
      owner = m.owner();
    });
    HTREEITEM item = Item(c.path);
    RightClick(item);
    EXPECT_EQ(s.count(Kind::PopupMenu), 1u);
    EXPECT_EQ(Commands(shown), c.commands);
    EXPECT_EQ(owner, Target()->GetSafeHwnd());
    EXPECT_EQ(TreeView_GetSelection(tree_), item);
    const Context context = Stored();
    EXPECT_EQ(context.key, key_);
    EXPECT_EQ(context.type, TREEVIEW_TYPE);
    EXPECT_EQ(context.window, tree_);
    EXPECT_EQ(context.entry, EntryOf(item));
    EXPECT_EQ(context.parent, *c.parent ? EntryOf(Item(c.parent)) : nullptr);
  }
  EXPECT_TRUE(seen_.empty());
}

TEST_F(CommandWindow, RightClickOnEmptySpace) {
  RECT client{};
  GetClientRect(tree_, &client);
  const POINT below{client.right / 2, client.bottom - 5};
  {
    Script s;
    ASSERT_TRUE(Window(tree_).right_click_at(below));
    EXPECT_EQ(s.count(Kind::PopupMenu), 0u);  // nothing selected: no menu
  }
  TreeView_SelectItem(tree_, Item("Address Book/Baker, Bob"));
  std::vector<PopupMenu::Item> shown;
  Script s;
  s.on_popup_menu([&](PopupMenu& m) { shown = m.items(); });
  ASSERT_TRUE(Window(tree_).right_click_at(below));
  EXPECT_EQ(Commands(shown), (std::vector<UINT>{ID_ENTRY_DELETE, ID_ENTRY_PRINT}));
  EXPECT_EQ(Stored().entry, EntryOf(Item("Address Book/Baker, Bob")));
}

// Delete under the root, under a group and of a group, by the menu and by the Delete key.
TEST_F(CommandWindow, DeleteByMenuAndKey) {
  struct Case {
    const char* name;
    const char* path;
    bool key;  // the Delete key, else the menu's delete
    int answer;
    const char* tree;
    bool annDeleted;
    bool groupDeleted;
    std::vector<std::string> deleted;  // "entry<parent" of every item the sink was told to remove
    int sort = 0;
  } cases[] = {
      {"person under the root", "Address Book/Archer, Ann", false, IDYES,
       "Address Book\n  Baker, Bob\n  Friends\n", true, false, {"CPersonEntry<CRootEntry", "CPersonEntry<CRootEntry"}},
      {"member under a group", "Address Book/Friends/Archer, Ann", false, IDYES,
       "Address Book\n  Archer, Ann\n  Baker, Bob\n  Friends\n", false, false, {"CPersonEntry<CGroupEntry"}},
      {"a group", "Address Book/Friends", false, IDYES, "Address Book\n  Archer, Ann\n  Baker, Bob\n", false, true,
       {"CGroupEntry<CRootEntry"}},
      // The key's context names no parent: the whole person goes, also from under a group.
      {"key on a group member", "Address Book/Friends/Archer, Ann", true, IDYES,
       "Address Book\n  Baker, Bob\n  Friends\n", true, false, {"CPersonEntry<", "CPersonEntry<"}},
      {"key on the root", "Address Book", true, IDYES, kFilled, false, false, {}},
      {"key on a company", "Address Book/Acme", true, IDYES, kByCompany, false, false, {}, 3},
      {"answered No", "Address Book/Archer, Ann", false, IDNO, kFilled, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild(0, c.sort);
    Script s;
    s.on_popup_menu(ID_ENTRY_DELETE);
    s.on_message_box("", c.answer);
    if (c.key) {
      PressOn(Item(c.path), VK_DELETE);
    } else {
      RightClick(Item(c.path));
    }
    ASSERT_EQ(s.count(Kind::Message), 1u);
    EXPECT_EQ(s.events().back().text, "Do you want to delete the selected entry?");
    EXPECT_EQ(s.events().back().title, "Delete Entry");
    EXPECT_EQ(Dump(tree_), c.tree);
    EXPECT_EQ(PersonDeleted(1), c.annDeleted);
    EXPECT_FALSE(PersonDeleted(2));
    EXPECT_EQ(GroupDeleted(1), c.groupDeleted);
    std::vector<std::string> deleted;
    for (const Seen& seen : seen_) {
      EXPECT_EQ(seen.event, AB_ENTRY_DELETED);
      EXPECT_EQ(seen.origin, nullptr);
      deleted.push_back(seen.entry + "<" + seen.parent);
    }
    EXPECT_EQ(deleted, c.deleted);
  }
}

// A person and a MAPI member, each in an own group and at the top level, deleted as a user does
// it: the item goes and the sinks hear of it once, with nothing freed used on the way. The menu
// of a mail user under a MAPI container offers no Delete (the container is not modifiable), so
// there the command comes as the phone list's toolbar sends it, with the selected item's parent,
// and the provider's table tells of the deletion. The Delete key names no parent, and a MAPI
// entry without a parent is not deleted.
TEST_F(CommandWindow, DeletingAPersonOrAMAPIMemberIsAnnouncedOnce) {
  enum How { kMenu, kKey, kToolbar };
  struct Case {
    const char* name;
    const char* path;
    How how;
    const char* tree;
    std::vector<std::string> deleted;  // "entry<parent" of every item the sink was told to remove
    bool mapiUserLeft;                 // the mail user is still in the provider's book
  } cases[] = {
      {"person in a group", "Address Book/Friends/Archer, Ann", kMenu,
       "Address Book\n  Archer, Ann\n  Baker, Bob\n  Friends\n    Cid Cole\nContacts\n  Cid Cole\n",
       {"CPersonEntry<CGroupEntry"}, true},
      {"person at the top level", "Address Book/Baker, Bob", kMenu,
       "Address Book\n  Archer, Ann\n  Friends\n    Archer, Ann\n    Cid Cole\nContacts\n  Cid Cole\n",
       {"CPersonEntry<CRootEntry"}, true},
      {"MAPI member of a group", "Address Book/Friends/Cid Cole", kMenu,
       "Address Book\n  Archer, Ann\n  Baker, Bob\n  Friends\n    Archer, Ann\nContacts\n  Cid Cole\n",
       {"<CGroupEntry"}, true},
      {"MAPI member at the top level", "Contacts/Cid Cole", kToolbar,
       "Address Book\n  Archer, Ann\n  Baker, Bob\n  Friends\n    Archer, Ann\n    Cid Cole\nContacts\n",
       {"<"}, false},
      {"Delete key on a MAPI member of a group", "Address Book/Friends/Cid Cole", kKey,
       "Address Book\n  Archer, Ann\n  Baker, Bob\n  Friends\n    Archer, Ann\n    Cid Cole\nContacts\n  Cid Cole\n",
       {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RebuildWithMAPI();
    ASSERT_EQ(Dump(tree_),
              "Address Book\n  Archer, Ann\n  Baker, Bob\n  Friends\n    Archer, Ann\n    Cid Cole\n"
              "Contacts\n  Cid Cole\n");
    seen_.clear();
    HTREEITEM item = Item(c.path);
    ASSERT_NE(item, nullptr);
    Script s;
    std::vector<UINT> offered;
    s.on_popup_menu([&](PopupMenu& m) {
      offered = Commands(m.items());
      m.pick(ID_ENTRY_DELETE);
    });
    s.on_message_box("", IDYES);
    switch (c.how) {
      case kMenu:
        RightClick(item);
        break;
      case kKey:
        PressOn(item, VK_DELETE);
        break;
      case kToolbar:
        RightClick(item);
        EXPECT_TRUE(offered.empty());  // 40020 alone, which a tree's menu leaves out
        Target()->SetCommandContext(
            {key_, TREEVIEW_TYPE, tree_, EntryOf(TreeView_GetParent(tree_, item)), EntryOf(item)});
        Command(ID_ENTRY_DELETE);
        break;
    }
    ASSERT_EQ(s.count(Kind::Message), 1u);
    qv::mapi::deliver_notifications();
    EXPECT_EQ(Dump(tree_), c.tree);
    std::vector<std::string> deleted;
    for (const Seen& seen : seen_) {
      EXPECT_EQ(seen.event, AB_ENTRY_DELETED);
      deleted.push_back(seen.entry + "<" + seen.parent);
    }
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_FALSE(PersonDeleted(3));  // the row of a MAPI member stays
    ULONG size = 0;
    LPBYTE id = nullptr;
    EXPECT_EQ(ResolveDisplayNameToEntryID(book_.m_lpAddrBook, nullptr, "Cid Cole", &size, &id), c.mapiUserLeft);
    if (id) GlobalFree(GlobalHandle(id));
    EXPECT_TRUE(book_.MAPILogoff(nullptr));
  }
}

// The question runs a message loop: an entry that a sink freed meanwhile is not deleted.
TEST_F(CommandWindow, DeleteOfAnEntryFreedDuringTheQuestionDoesNothing) {
  Script s;
  s.on_popup_menu(ID_ENTRY_DELETE);
  s.on_message_box([&](qv::user::automation::Prompt& box) {
    RemoveItem("Address Book/Baker, Bob");
    box.press(IDYES);
  });
  RightClick(Item("Address Book/Baker, Bob"));
  ASSERT_EQ(s.count(Kind::Message), 1u);
  EXPECT_FALSE(PersonDeleted(2));
  EXPECT_TRUE(seen_.empty());
}

// The context menu runs a message loop in which the host may free the entry it was opened on,
// refill the tree (a new root) or end the tree's registration: the command picked then does
// nothing, opens nothing and announces nothing.
TEST_F(CommandWindow, CommandsOnEntriesTheMenusLoopFreedDoNothing) {
  enum Action { kFreeEntry, kRefill, kEndRegistration };
  struct Case {
    const char* name;
    const char* path;
    UINT command;
    Action action;
  } cases[] = {
      {"print a person freed", "Address Book/Baker, Bob", ID_ENTRY_PRINT, kFreeEntry},
      {"print a member freed", "Address Book/Friends/Archer, Ann", ID_ENTRY_PRINT, kFreeEntry},
      {"print a group freed", "Address Book/Friends", ID_ENTRY_PRINT, kFreeEntry},
      {"print the root after a refill", "Address Book", ID_ENTRY_PRINT, kRefill},
      {"new group after a refill", "Address Book", ID_ENTRY_NEW_GROUP, kRefill},
      {"delete after a refill", "Address Book/Baker, Bob", ID_ENTRY_DELETE, kRefill},
      {"new group after the registration ended", "Address Book", ID_ENTRY_NEW_GROUP, kEndRegistration},
      {"print after the registration ended", "Address Book/Baker, Bob", ID_ENTRY_PRINT, kEndRegistration},
      {"new person after the registration ended", "Address Book", ID_ENTRY_NEW_PERSON, kEndRegistration},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    Script s;
    s.on_popup_menu([&](PopupMenu& m) {
      switch (c.action) {
        case kFreeEntry:
          RemoveItem(c.path);
          break;
        case kRefill:
          book_.DeleteEntries(key_, FALSE);
          ASSERT_TRUE(book_.InsertQVRoot(key_, 0));
          ASSERT_TRUE(book_.InsertQVPeople(key_, 0, 0, FALSE));
          ASSERT_TRUE(book_.InsertQVGroups(key_, 0, 0, FALSE));
          break;
        case kEndRegistration:
          book_.DeleteEntries(key_, FALSE);
          book_.UnRegister(key_);
          key_ = 0;
          break;
      }
      m.pick(c.command);
    });
    RightClick(Item(c.path));
    // A refilled tree may hold the same person's new entry where the old one was, which a
    // command may then take; what it must never do is use the freed one (the sanitizer build
    // sees that), so only the other actions are sure to leave nothing done.
    if (c.action == kRefill) continue;
    EXPECT_EQ(s.events().size(), 1u) << "only the menu opened";
    EXPECT_TRUE(seen_.empty());
    EXPECT_FALSE(PersonDeleted(2));
    ADDRESS& people = *book_.GetAddressTable(Tables());
    EXPECT_EQ(people.data.top(), 0);
    EXPECT_NE(people.data.seek(3.0), 0) << "no new person was made";
    EXPECT_EQ(GroupName(2), "") << "no new group was made";
  }
}

TEST_F(CommandWindow, OnlyAGroupsLabelIsEdited) {
  EXPECT_EQ(TreeView_EditLabel(tree_, Item("Address Book/Baker, Bob")), nullptr);
  EXPECT_EQ(TreeView_EditLabel(tree_, Item("Address Book")), nullptr);
  ASSERT_NE(TreeView_EditLabel(tree_, Item("Address Book/Friends")), nullptr);
  TreeView_EndEditLabelNow(tree_, TRUE);  // cancelled: no new text
  EXPECT_EQ(GroupName(1), "Friends");
  EXPECT_TRUE(seen_.empty());

  HWND edit = TreeView_EditLabel(tree_, Item("Address Book/Friends"));
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "Family");
  TreeView_EndEditLabelNow(tree_, FALSE);
  EXPECT_EQ(GroupName(1), "Family");
  EXPECT_EQ(Dump(tree_), "Address Book\n  Archer, Ann\n  Baker, Bob\n  Family\n    Archer, Ann\n");
}

TEST_F(CommandWindow, NewPersonAndGroupFromTheRootsMenu) {
  Script s;
  s.on_popup_menu(ID_ENTRY_NEW_PERSON);
  RightClick(Item("Address Book"));
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].event, AB_ENTRY_ADDED);
  EXPECT_EQ(seen_[0].entry, "CPersonEntry");
  EXPECT_EQ(seen_[0].parent, "CRootEntry");
  EXPECT_EQ(seen_[0].origin, tree_);
  EXPECT_EQ(seen_[0].after, TVI_SORT);
  EXPECT_FALSE(seen_[0].edit);
  EXPECT_FALSE(PersonDeleted(3));

  // The new group is announced for editing, and its label opens in the tree.
  seen_.clear();
  Script g;
  g.on_popup_menu(ID_ENTRY_NEW_GROUP);
  RightClick(Item("Address Book"));
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].entry, "CGroupEntry");
  EXPECT_EQ(seen_[0].parent, "CRootEntry");
  EXPECT_TRUE(seen_[0].edit);
  EXPECT_EQ(seen_[0].after, nullptr);
  EXPECT_EQ(GroupName(2), "New Group");
  HWND edit = TreeView_GetEditControl(tree_);
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "Work");
  TreeView_EndEditLabelNow(tree_, FALSE);
  EXPECT_EQ(GroupName(2), "Work");
}

TEST_F(CommandWindow, NewPersonWithItsPropertiesCancelled) {
  Rebuild(REGISTER_EDIT_NEW_PERSON);
  Script s;
  s.on_popup_menu(ID_ENTRY_NEW_PERSON);
  RightClick(Item("Address Book"));
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(TracesWith("pPersonEntry->Create failed").size(), 1u);
  EXPECT_TRUE(PersonDeleted(3));  // the row made for it is taken back
}

// The new person's property dialog runs a message loop: a group item freed meanwhile is not named
// as the new person's parent, who goes under the root.
TEST_F(CommandWindow, NewPersonWhoseGroupWentDuringItsDialog) {
  Rebuild(REGISTER_EDIT_NEW_PERSON);
  Script s;
  s.on_popup_menu(ID_ENTRY_NEW_PERSON);
  s.on_any_dialog([&](qv::user::automation::Dialog& d) {
    RemoveItem("Address Book/Friends");
    d.click(IDOK);
  });
  RightClick(Item("Address Book/Friends"));
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].event, AB_ENTRY_ADDED);
  EXPECT_EQ(seen_[0].entry, "CPersonEntry");
  EXPECT_EQ(seen_[0].parent, "");
  EXPECT_EQ(Item("Address Book/Friends"), nullptr);
}

// The host ends the tree's registration while the new person's property dialog is up: the
// dialog works on tables of its own, a cancel takes the new row back, an OK keeps it, and the
// tree that is gone hears of nothing.
TEST_F(CommandWindow, NewPersonWhoseRegistrationEndedDuringItsDialog) {
  for (const int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    Rebuild(REGISTER_EDIT_NEW_PERSON);
    Script s;
    s.on_popup_menu(ID_ENTRY_NEW_PERSON);
    s.on_any_dialog([&](qv::user::automation::Dialog& d) {
      book_.DeleteEntries(key_, FALSE);
      book_.UnRegister(key_);
      key_ = 0;
      d.click(button);
    });
    RightClick(Item("Address Book"));
    ASSERT_EQ(s.count(Kind::Dialog), 1u);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(PersonDeleted(3), button == IDCANCEL);
  }
}

TEST_F(CommandWindow, SortCommandsAnnounceARootInTheNewMode) {
  Target()->SetCommandContext({key_, TREEVIEW_TYPE, tree_, nullptr, nullptr});
  struct Case {
    UINT command;
    int sort;  // -1: no announcement
  } cases[] = {{ID_ENTRY_SORT_FIRST, 1}, {ID_ENTRY_SORT_LAST, 0}, {ID_ENTRY_SORT_TEXT, 2}, {ID_ENTRY_SORT_COMPANY, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    seen_.clear();
    Command(c.command);
    if (c.sort < 0) {
      EXPECT_TRUE(seen_.empty());
      continue;
    }
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].event, AB_ENTRY_CHANGED);
    EXPECT_EQ(seen_[0].sort, c.sort);
    EXPECT_EQ(seen_[0].origin, tree_);
  }
  EXPECT_EQ(Dump(tree_), kFilled);
}

TEST_F(CommandWindow, CommandsWithoutAnEntryDoNothing) {
  Target()->SetCommandContext({key_, TREEVIEW_TYPE, tree_, nullptr, nullptr});
  Script s;
  for (int command : {ID_ENTRY_NEW_GROUP, ID_ENTRY_DELETE, ID_ENTRY_PRINT, ID_ENTRY_PHONE_LIST, 5000, 5100}) {
    Command(command);
  }
  EXPECT_TRUE(s.events().empty());
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(TracesWith("The dialog was cancelled.").empty());

  // With an entry, the phone list opens on it.
  Target()->SetCommandContext({key_, TREEVIEW_TYPE, tree_, nullptr, EntryOf(Item("Address Book/Baker, Bob"))});
  Command(ID_ENTRY_PHONE_LIST);
  EXPECT_EQ(TracesWith("The dialog was cancelled.").size(), 1u);
}

TEST_F(CommandWindow, FilterAnswersItsRegistrationsNotifications) {
  const WORD other = book_.Register(host_, TREEVIEW_TYPE, nullptr, nullptr);
  constexpr LRESULT kUntouched = 77;
  NMTVKEYDOWN key{};
  key.hdr.hwndFrom = tree_;
  key.hdr.code = TVN_KEYDOWN;
  NMTVDISPINFO label{};
  label.hdr.hwndFrom = tree_;
  label.hdr.code = TVN_BEGINLABELEDIT;
  NMHDR plain{tree_, 0, static_cast<UINT>(NM_CLICK)};
  NMHDR drag{tree_, 0, static_cast<UINT>(TVN_BEGINDRAG)};
  struct Case {
    const char* name;
    UINT message;
    WORD vk;            // for the key notification
    LPARAM item;        // item data for the label notification
    const NMHDR* header;
    WORD key;           // 0: the tree's
    LONG handled;
    LRESULT result;
  } cases[] = {
      {"Return", WM_NOTIFY, VK_RETURN, 0, &key.hdr, 0, 1, kUntouched},
      {"Delete without selection", WM_NOTIFY, VK_DELETE, 0, &key.hdr, 0, 1, kUntouched},
      {"another key", WM_NOTIFY, 'A', 0, &key.hdr, 0, 1, 0},
      {"label of no entry", WM_NOTIFY, 0, 0, &label.hdr, 0, 1, 1},
      {"label of a reserved value", WM_NOTIFY, 0, static_cast<LPARAM>(~static_cast<uintptr_t>(0) - 5), &label.hdr,
       0, 1, 1},
      {"begin drag", WM_NOTIFY, 0, 0, &drag, 0, 1, kUntouched},
      {"other code", WM_NOTIFY, 0, 0, &plain, 0, 0, kUntouched},
      {"another registration's window", WM_NOTIFY, 'A', 0, &key.hdr, other, 0, kUntouched},
      {"unknown key", WM_NOTIFY, 'A', 0, &key.hdr, 999, 0, kUntouched},
      {"mouse move", WM_MOUSEMOVE, 'A', 0, &key.hdr, 0, 0, kUntouched},
      {"button up", WM_LBUTTONUP, 'A', 0, &key.hdr, 0, 0, kUntouched},
  };
  TreeView_SelectItem(tree_, nullptr);
  Script s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key.wVKey = c.vk;
    label.item.lParam = c.item;
    LRESULT result = kUntouched;
    EXPECT_EQ(Filter(&result, c.message, c.header, c.key), c.handled);
    EXPECT_EQ(result, c.result);
  }
  EXPECT_TRUE(s.events().empty());
  EXPECT_EQ(TracesWith("CAddrCmdTarget::OnKeyDown VK_RETURN").size(), 1u);
  EXPECT_TRUE(seen_.empty());
  book_.UnRegister(other);
}

TEST_F(CommandWindow, ObjectListContextMenu) {
  HWND list = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const WORD key = book_.Register(list, OBLIST_TYPE, nullptr, nullptr);
  CPersonEntry bob(2, book_.GetAddressTable(key), book_.GetGroupDataTable(key));
  struct {
    NMHDR hdr;
    ADDR_ENTRY* entry;
  } click{{list, 0, static_cast<UINT>(NM_RCLICK)}, nullptr};
  {
    Script s;
    EXPECT_EQ(Filter(nullptr, WM_NOTIFY, &click.hdr, key), 1);
    EXPECT_EQ(s.count(Kind::PopupMenu), 0u);  // no entry
  }
  click.entry = &bob;
  std::vector<PopupMenu::Item> shown;
  Script s;
  s.on_popup_menu([&](PopupMenu& m) { shown = m.items(); });
  EXPECT_EQ(Filter(nullptr, WM_NOTIFY, &click.hdr, key), 1);
  EXPECT_EQ(Commands(shown), (std::vector<UINT>{ID_ENTRY_DELETE, ID_ENTRY_PRINT}));
  const Context context = Stored();
  EXPECT_EQ(context.key, key);
  EXPECT_EQ(context.type, TREEVIEW_TYPE);
  EXPECT_EQ(context.window, list);
  EXPECT_EQ(context.parent, nullptr);
  EXPECT_EQ(context.entry, &bob);
  book_.UnRegister(key);
  DestroyWindow(list);
}


// ---- Every command against every host action inside every loop it opens ---------------------
//
// Each command the tree offers — every item of every entry's context menu (submenus included),
// and the keys the command window handles — runs once per host action and per loop it opens:
// the loop hook fires the action on entry to the k-th loop, and the loops then end as a user
// ends them (the menu picks the command, a dialog takes OK, a question Yes). The commands come
// from the menus as shown, so a command added later is walked too.

// A command of the tree: a menu pick on an item, or a key pressed on it.
struct TreeCommand {
  std::string path;  // the item, by its texts
  UINT menuCommand;  // 0 for a key
  UINT key;
  std::string text;
};

void CollectMenuCommands(const std::vector<PopupMenu::Item>& items, const std::string& path, std::vector<TreeCommand>& out) {
  for (const auto& item : items) {
    if (item.submenu) {
      CollectMenuCommands(PopupMenu::items_of(item.submenu), path, out);
    } else if (item.id) {
      out.push_back({path, item.id, 0, item.text});
    }
  }
}

class CommandWindowLoops : public CommandWindow {
 protected:
  void SetUp() override { Build(0); }

  void Fill() { RebuildWithMAPI(REGISTER_EDIT_NEW_PERSON); }
  void Finish() {
    book_.MAPILogoff(nullptr);
    qv::mapi::deliver_notifications();
  }

  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    std::function<void(HTREEITEM, const std::string&)> walk = [&](HTREEITEM first, const std::string& prefix) {
      for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree_, item)) {
        const std::string path = prefix + TreeItemText(tree_, item);
        paths.push_back(path);
        walk(TreeView_GetChild(tree_, item), path + "/");
      }
    };
    walk(TreeView_GetRoot(tree_), "");
    return paths;
  }

  // What the host does, on this fixture's window, tree and registration.
  void Act(HostAction action, long personId) {
    HostWindow host{host_, tree_, key_};
    ActAsHost(book_, action, host, personId);
    host_ = host.window;
    tree_ = host.tree;
    key_ = host.key;
  }
};

TEST_F(CommandWindowLoops, EveryCommandSurvivesEveryHostActionInEveryLoop) {
  // The commands, from the menus as the tree shows them and from the keys it handles.
  Fill();
  std::vector<TreeCommand> commands;
  for (const std::string& path : Paths()) {
    Script s;
    s.on_popup_menu([&](PopupMenu& m) { CollectMenuCommands(m.items(), path, commands); });
    RightClick(Item(path));
    commands.push_back({path, 0, VK_DELETE, "Delete key"});
    commands.push_back({path, 0, VK_RETURN, "Enter key"});
  }
  Finish();
  std::set<UINT> walkedIds;
  int runs = 0;
  for (const TreeCommand& c : commands) {
    std::cout << "walked: " << c.path << " | " << c.text << " (" << (c.menuCommand ? c.menuCommand : c.key) << ")\n";
    walkedIds.insert(c.menuCommand);
    for (HostAction action : kHostActions) {
      for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(c.path + " | " + c.text + " | " + HostActionName(action) + " in loop " + std::to_string(k));
        Fill();
        ADDR_ENTRY* entry = EntryOf(Item(c.path));
        auto* person = dynamic_cast<CPersonEntry*>(entry);
        const long personId = person ? person->m_lID : 1;
        int loops = 0;
        bool fired = false;
        std::vector<std::string> after;  // loops that opened after the window closed
        qv::user::automation::LoopHook previous =
            qv::user::automation::set_loop_hook([&](const qv::user::automation::LoopEntry& e) {
              if (fired && (action == HostAction::CloseOwner || action == HostAction::EndRegistration))
                after.push_back(e.what);
              if (loops++ == k) {
                fired = true;
                Act(action, personId);
              }
            });
        {
          Script s;
          s.on_popup_menu([&](PopupMenu& m) {
            if (c.menuCommand) m.pick(c.menuCommand);
          });
          s.on_any_dialog([](qv::user::automation::Dialog& d) {
            if (d && d.item(IDOK)) d.click(IDOK);
          });
          s.on_message_box([](qv::user::automation::Prompt& p) {
            if (!p.press(IDYES)) p.press(IDOK);
          });
          s.on_print_dialog([](qv::user::automation::PrintDialog& p) { p.ok(); });
          if (c.menuCommand) {
            RightClick(Item(c.path));
          } else {
            PressOn(Item(c.path), c.key);
          }
          qv::mapi::deliver_notifications();
        }
        qv::user::automation::set_loop_hook(previous);
        EXPECT_TRUE(after.empty()) << "a loop opened after the window had gone: " << after.front();
        Finish();
        ++runs;
        if (!fired) break;  // the command opens no k-th loop
      }
    }
  }
  std::cout << "commands walked: " << commands.size() << ", runs: " << runs << "\n";
  // The menus offer at least these.
  for (UINT id : {ID_ENTRY_NEW_PERSON, ID_ENTRY_NEW_GROUP, ID_ENTRY_DELETE, ID_ENTRY_PRINT, ID_ENTRY_SORT_FIRST,
                  ID_ENTRY_SORT_LAST}) {
    EXPECT_TRUE(walkedIds.count(id)) << id;
  }
}

}  // namespace
}  // namespace contactbook::test
