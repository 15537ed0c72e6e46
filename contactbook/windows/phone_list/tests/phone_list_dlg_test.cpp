// The phone list run by GetAddressBook and driven through automation: browsing, the view filter
// and the sort order, editing in place, choosing, dialling and cancelling.
#include "phone_list_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <set>
#include <iostream>

#include "contactbook/addr_prop.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/properties_list_ctrl.h"
#include "host_actions.h"
#include "hybrid_tree_ctrl.h"
#include "kernel/debug.h"
#include "kernel/memory.h"
#include "kernel/testing.h"
#include "mapi/provider.h"
#include "mfc/app.h"
#include "mfc/exceptions.h"
#include "window_points.h"
#include "phone_list_fixture.h"
#include "pic_edit.h"
#include "phone_number_dlg.h"
#include "property_editors.h"
#include "property_pages.h"
#include "qvhelp/qvhelp.h"
#include "row_edit.h"
#include "user/automation.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::MenuBar;
using qv::user::automation::Prompt;
using qv::user::automation::Script;
using qv::user::automation::Window;

// The record is byte-packed: its members are read by value before a check binds them.
const void* Pointer(const void* p) { return p; }
BOOL Value(BOOL b) { return b; }

HWND TreeOf(const Dialog& d) { return d.item(IDC_ENTRY_TREE).hwnd(); }

HTREEITEM FindText(HWND tree, HTREEITEM first, const std::string& text) {
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
    if (TreeItemText(tree, item) == text) return item;
    if (HTREEITEM found = FindText(tree, TreeView_GetChild(tree, item), text)) return found;
  }
  return nullptr;
}

bool Select(const Dialog& d, const std::string& text) {
  HWND tree = TreeOf(d);
  HTREEITEM item = FindText(tree, TreeView_GetRoot(tree), text);
  return item && TreeView_SelectItem(tree, item) && TreeView_GetSelection(tree) == item;
}

CPhoneListDlg* DialogOf(const Dialog& d) { return dynamic_cast<CPhoneListDlg*>(CWnd::FromHandlePermanent(d.hwnd())); }

// A box's choice as the user makes it: the item, then the close-up the toolbar passes on.
void Choose(const Dialog& d, int box, int index) {
  Window combo = d.item(box);
  combo.send(CB_SETCURSEL, static_cast<WPARAM>(index));
  Window toolbar = d.item(IDC_PHONE_LIST_TOOLBAR);
  toolbar.send(WM_COMMAND, MAKEWPARAM(box, CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo.hwnd()));
}

class PhoneList : public PhoneListTest {
 protected:
  LONG RunList(tagADDR_RECORD* record, BOOL select, int filter, std::function<void(Dialog&)> answer, int start = 0) {
    Script script;
    script.on_dialog(IDD_PHONE_LIST, std::move(answer));
    script.on_message_box([this](Prompt& p) {
      messages_.push_back(p.text());
      p.press(IDOK);
    });
    return book_.GetAddressBook(nullptr, filter, record, select, nullptr, start);
  }

  // ---- for the loop harnesses ----
  // The phone list as a host opens it for a choice, with the MAPI session open (so the tree shows
  // its container and entry), `command` run in it once it is up.
  void OpenForLoops(HWND host, const std::function<void(Dialog&)>& command) {
    Script script;
    script.on_dialog(IDD_PHONE_LIST, command);
    script.on_message_box([](Prompt& p) {
      if (!p.press(IDYES)) p.press(IDOK);
    });
    tagADDR_RECORD record;
    InitAddressRecord(&record);
    PlaceMAPISession(kLoopsMAPIBook);
    book_.GetAddressBook(host, 0, &record, TRUE, nullptr, 0);
    FreeGlobal(record.lpszNotes);
    book_.MAPILogoff(nullptr);
    qv::mapi::deliver_notifications();
  }
  // One run of a command: the host opens the phone list, `command` runs on the item once it is
  // selected, and the host action fires on entry to the k-th loop (the phone list itself is the
  // first). The loops end as a user ends them: `answer` answers the dialogs it knows (false for
  // the others), the others take OK, a question Yes, a popup menu `pick`, the print dialog prints;
  // the phone list is cancelled after the command. False when the command opened no k-th loop.
  bool RunInLoops(HostAction action, int k, const std::string& item, const std::function<void(Dialog&)>& command,
                  UINT pick = 0, const std::function<bool(Dialog&)>& answer = nullptr);
  // The address table's rows as they are, and back to them (rows added since are deleted): the
  // commands change what they edit, and each run starts on the same book.
  struct RowImage {
    long id;
    bool deleted;
    std::vector<std::string> fields;  // a memo field's memo
  };
  std::vector<RowImage> TableImage();
  void RestoreTable(const std::vector<RowImage>& image);

  static constexpr const char* kLoopsMAPIBook = "QVMAPIAB\t1\ncontainer\t1\t0\tContacts\nmailuser\t3\t1\tCid Cole\n";
  std::vector<std::string> messages_;
};

TEST_F(PhoneList, ChoosingAPersonEndsWithOneAndTheRecordCopied) {
  tagADDR_RECORD record;
  std::memset(&record, 0x5A, sizeof record);
  record.lpszNotes = nullptr;
  std::string tree, caption, ok, cancel;
  bool okShown = false;
  const LONG result = RunList(&record, TRUE, 0, [&](Dialog& d) {
    tree = Dump(TreeOf(d));
    caption = d.caption();
    ok = d.item(IDOK).text();
    okShown = d.item(IDOK).visible();
    cancel = d.item(IDCANCEL).text();
    ASSERT_TRUE(Select(d, "Lee, Ann"));
    // The property dialog is a pane of the phone list.
    EXPECT_TRUE(DialogOf(d)->m_pAddressProp->GetStyle() & WS_CHILD);
    EXPECT_EQ(::GetParent(DialogOf(d)->m_pAddressProp->m_hWnd), d.hwnd());
    EXPECT_TRUE(d.item(IDOK).enabled());
    d.click(IDOK);
  });
  EXPECT_EQ(result, 1);
  // Sort text on (string 40082 starts with 1): order 2 by last name, "Last, First" (string 55).
  EXPECT_EQ(tree, "Address Book\n  Lee, Ann\n  Ray, Bob\n  Zed, Cy\n");
  EXPECT_EQ(caption, "Choose an Entry");
  EXPECT_TRUE(okShown);
  EXPECT_EQ(ok, "&Choose");
  EXPECT_EQ(cancel, "Close");
  EXPECT_EQ(record.PERSON_ID, 3);
  EXPECT_STREQ(record.FIRST_NAME, "Ann");
  EXPECT_STREQ(record.Number[0].NUM, "555-0199");
  EXPECT_EQ(Pointer(record.Default.lpConnection), static_cast<const void*>(&record.Number[0]));
  EXPECT_FALSE(Value(record.Default.bEMail));
}

TEST_F(PhoneList, BrowsingHidesOkAndCancelLeavesTheRecordCleared) {
  std::string caption;
  bool okShown = true;
  EXPECT_EQ(RunList(nullptr, FALSE, 0,
                [&](Dialog& d) {
                  caption = d.caption();
                  okShown = d.item(IDOK).visible();
                  // Enter without the OK button focused does not end the dialog.
                  d.send(WM_COMMAND, IDOK);
                  EXPECT_FALSE(d.ended());
                }),
            0);
  EXPECT_EQ(caption, "Address Book");
  EXPECT_FALSE(okShown);
  EXPECT_FALSE(TracesWith("The dialog was cancelled.").empty());

  tagADDR_RECORD record;
  InitAddressRecord(&record);
  record.PERSON_ID = 7;
  EXPECT_EQ(RunList(&record, TRUE, 0, [](Dialog& d) { d.click(IDCANCEL); }), 0);
  EXPECT_EQ(record.PERSON_ID, -1);
  // The select flag without a record shows nothing.
  Script none;
  EXPECT_EQ(book_.GetAddressBook(nullptr, 0, nullptr, TRUE, nullptr, 0), 0);
  EXPECT_EQ(none.count(qv::user::automation::Kind::Dialog), 0u);
}

// The property pane is made whole or not at all: without the caller-ID page's template (dialog
// 111) the pane's initialisation fails, and the phone list ends at once as cancelled.
TEST_F(PhoneList, APaneThatCannotBeMadeEndsTheListCancelled) {
  Stop();
  constexpr WORD kDialog = 5;
  UseProductStringsWith({}, {{kDialog, 111}});
  ASSERT_TRUE(Start());
  tagADDR_RECORD record;
  InitAddressRecord(&record);
  record.PERSON_ID = 7;
  bool shown = false;
  EXPECT_EQ(RunList(&record, TRUE, 0,
                    [&](Dialog& d) {
                      shown = true;
                      d.click(IDCANCEL);
                    }),
            0);
  EXPECT_FALSE(shown);
  EXPECT_EQ(record.PERSON_ID, -1);
  EXPECT_FALSE(TracesWith("The dialog was cancelled.").empty());
}

// A class-library exception in GetAddressBook gives 0, and the record asked for stays empty. One
// inside the list's modal loop (here out of the library's message pre-translation) ends the list
// with -1, a cancel: traced, the list taken down whole, its registrations and those of its tree
// and pane ended. One after the list (here out of the trace facility, at the cancel's trace) is
// caught without a trace of its own.
TEST_F(PhoneList, AnExceptionInGetAddressBookGivesZero) {
  static bool thrown;
  static const qv::mfc::WindowSupport* previous;
  previous = qv::mfc::window_support();
  ASSERT_NE(previous, nullptr);
  qv::mfc::WindowSupport throwing = *previous;
  throwing.pre_translate_message = [](CWinThread* thread, MSG* msg) -> BOOL {
    if (!thrown) {
      thrown = true;
      AfxThrowMemoryException();
    }
    return previous->pre_translate_message(thread, msg);
  };
  const qv::kernel::DebugSink throwingSink = [this](std::string_view text) {
    traces_.emplace_back(text);
    if (!thrown && text.find("The dialog was cancelled.") != std::string_view::npos) {
      thrown = true;
      AfxThrowMemoryException();
    }
  };
  enum class Where { InTheLoop, AfterTheList };
  for (Where where : {Where::InTheLoop, Where::AfterTheList}) {
    SCOPED_TRACE(where == Where::InTheLoop ? "in the loop" : "after the list");
    thrown = false;
    traces_.clear();
    qv::kernel::DebugSink sink;
    if (where == Where::InTheLoop) qv::mfc::set_window_support(&throwing);
    else sink = qv::kernel::set_debug_sink(throwingSink);
    tagADDR_RECORD record;
    InitAddressRecord(&record);
    record.PERSON_ID = 7;
    const INT_PTR registrations = book_.m_mapRegistrations.GetCount();
    const LONG result = RunList(&record, TRUE, 0, [where](Dialog& d) {
      ASSERT_TRUE(Select(d, "Lee, Ann"));
      d.click(where == Where::InTheLoop ? IDOK : IDCANCEL);
    });
    if (where == Where::InTheLoop) qv::mfc::set_window_support(previous);
    else qv::kernel::set_debug_sink(sink);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record.PERSON_ID, -1);
    EXPECT_EQ(book_.m_mapRegistrations.GetCount(), registrations);
    ASSERT_FALSE(traces_.empty());
    // The cancel's trace is the last: nothing was traced of the exception.
    EXPECT_NE(traces_.back().find("The dialog was cancelled."), std::string::npos);
  }
}

TEST_F(PhoneList, DialEndsWithFiveForANumberTheLineTranslates) {
  tagADDR_RECORD record;
  InitAddressRecord(&record);
  const LONG result = RunList(&record, FALSE, 0, [&](Dialog& d) {
    ASSERT_TRUE(Select(d, "Lee, Ann"));
    d.send(WM_COMMAND, ID_PHONE_LIST_DIAL);
  });
  EXPECT_EQ(result, 5);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(record.PERSON_ID, 3);
  EXPECT_EQ(Pointer(record.Default.lpConnection), static_cast<const void*>(&record.Number[0]));

  FreeRecordChain(record);
}

TEST_F(PhoneList, DialOnAnEMailDefaultEndsWithFiveAndThePointerOnTheBlock) {
  // The e-mail address is a default connection on the video-phone platform only.
  ASSERT_TRUE(qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "Varnex Ostra 2.0"));
  qv::contactbook::ResetFeatureCache();
  tagADDR_RECORD record;
  InitAddressRecord(&record);
  EXPECT_EQ(RunList(&record, FALSE, 0,
                    [&](Dialog& d) {
                      ASSERT_TRUE(Select(d, "Zed, Cy"));
                      d.send(WM_COMMAND, ID_PHONE_LIST_DIAL);
                    }),
            5);
  qv::contactbook::ResetFeatureCache();
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(record.PERSON_ID, 5);
  EXPECT_TRUE(Value(record.Default.bEMail));
  EXPECT_EQ(Pointer(record.Default.lpConnection), static_cast<const void*>(&record.EMail[0]));
  FreeRecordChain(record);
}

TEST_F(PhoneList, DialOnANumberThatCannotBeDialledShowsTheMessageAndOpensItsRow) {
  bool stayed = false, editing = false;
  int row = -1;
  EXPECT_EQ(RunList(nullptr, FALSE, 0,
                [&](Dialog& d) {
                  ASSERT_TRUE(Select(d, "Ray, Bob"));
                  d.send(WM_COMMAND, ID_PHONE_LIST_DIAL);
                  stayed = !d.ended();
                  CPicEdit* masked = DialogOf(d)->m_pAddressProp->m_pListCtrl->GetMaskedEditor();
                  editing = masked && masked->IsWindowVisible();
                  row = masked ? masked->m_iItem : -1;
                }),
            0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "This number cannot be dialed from the current location.");
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(editing);
  // Row 12 + 2 x 0, less the video-phone row that is not shown.
  EXPECT_EQ(row, 11);
}

TEST_F(PhoneList, ViewFilterAndSortBoxRefillTheTree) {
  std::string pagers, byFirstName, sortItems;
  int sortShown = -1;
  EXPECT_EQ(RunList(nullptr, FALSE, 0,
                [&](Dialog& d) {
                  sortShown = static_cast<int>(d.item(IDC_SORT_BOX).send(CB_GETCURSEL));
                  sortItems = std::to_string(d.item(IDC_SORT_BOX).send(CB_GETCOUNT));
                  ASSERT_TRUE(Select(d, "Zed, Cy"));
                  Choose(d, IDC_VIEW_FILTER_BOX, 3);  // pager, 0x10
                  pagers = Dump(TreeOf(d));
                  Choose(d, IDC_VIEW_FILTER_BOX, 0);
                  Choose(d, IDC_SORT_BOX, 1);  // first name
                  byFirstName = Dump(TreeOf(d));
                  // The selection survives each refill on the new item of the same person.
                  CPhoneListDlg* dlg = DialogOf(d);
                  HTREEITEM selected = TreeView_GetSelection(TreeOf(d));
                  ASSERT_NE(selected, nullptr);
                  EXPECT_EQ(TreeItemText(TreeOf(d), selected), "Address Book");
                  EXPECT_EQ(dlg->m_nSortPreference, 1);
                }),
            0);
  EXPECT_EQ(sortShown, 2);
  EXPECT_EQ(sortItems, "3");
  EXPECT_EQ(pagers, "Address Book\n  Zed, Cy\n");
  EXPECT_EQ(byFirstName, "Address Book\n  Ann Lee\n  Bob Ray\n  Cy Zed\n");
  DWORD stored = 0;
  ASSERT_TRUE(qvhelpGetRegistryUserBinary("\\Contactbook", "SortPreference", &stored, sizeof stored));
  EXPECT_EQ(stored, 1u);
}

TEST_F(PhoneList, SortCommandOfTheMenuGoesThroughTheCommandWindowAndTheChecksFollow) {
  std::string byLast;
  std::vector<UINT> checked;
  EXPECT_EQ(RunList(nullptr, FALSE, 0,
                [&](Dialog& d) {
                  ASSERT_TRUE(Select(d, "Lee, Ann"));
                  MenuBar menu(d.hwnd());
                  EXPECT_TRUE(menu.pick(ID_ENTRY_SORT_LAST));
                  byLast = Dump(TreeOf(d));
                  EXPECT_EQ(DialogOf(d)->m_nSortPreference, 0);
                  EXPECT_EQ(d.item(IDC_SORT_BOX).send(CB_GETCURSEL), 0);
                  for (const auto& item : menu.open(1)) {
                    if (item.state & MF_CHECKED) checked.push_back(item.id);
                  }
                }),
            0);
  EXPECT_EQ(byLast, "Address Book\n  Lee, Ann\n  Ray, Bob\n  Zed, Cy\n");
  EXPECT_EQ(checked, (std::vector<UINT>{ID_ENTRY_SORT_LAST}));
}

TEST_F(PhoneList, SecondPopupFollowsTheSelection) {
  struct Seen {
    std::string selected;
    bool dial, print, del;
  };
  std::vector<Seen> seen;
  RunList(nullptr, FALSE, 0, [&](Dialog& d) {
    MenuBar menu(d.hwnd());
    for (const char* text : {"Address Book", "Lee, Ann"}) {
      ASSERT_TRUE(Select(d, text));
      Seen s{text, false, false, false};
      for (const auto& item : menu.open(1)) {
        const bool on = !(item.state & (MF_GRAYED | MF_DISABLED));
        if (item.id == ID_PHONE_LIST_DIAL) s.dial = on;
        if (item.id == ID_ENTRY_PRINT) s.print = on;
        if (item.id == ID_ENTRY_DELETE) s.del = on;
      }
      seen.push_back(s);
    }
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].dial);  // the root is no person
  EXPECT_TRUE(seen[0].print);
  EXPECT_TRUE(seen[1].dial);
  EXPECT_TRUE(seen[1].print);
  EXPECT_TRUE(seen[1].del);
}

// The toolbar's buttons follow the selected item: new person (40010), delete (40012), import
// (40008) and export (40009, the book has entries) for any entry; print (40013) for an entry that
// is no MAPI entry; dial (40014) for a person only.
TEST_F(PhoneList, ToolbarButtonsFollowTheSelection) {
  struct Case {
    const char* select;
    bool dial;
  } cases[] = {{"Address Book", false}, {"Lee, Ann", true}, {"Address Book", false}};
  RunList(nullptr, FALSE, 0, [&](Dialog& d) {
    Window toolbar = d.item(IDC_PHONE_LIST_TOOLBAR);
    for (const Case& c : cases) {
      ASSERT_TRUE(Select(d, c.select));
      for (int id : {40010, 40012, 40008, 40009, 40013})
        EXPECT_TRUE(toolbar.send(TB_ISBUTTONENABLED, static_cast<WPARAM>(id))) << c.select << " " << id;
      EXPECT_EQ(toolbar.send(TB_ISBUTTONENABLED, 40014) != 0, c.dial) << c.select;
    }
  });
}

// A person whose hidden caller-ID page does not validate (its greeting file is gone) keeps the
// selection on another item's click, the filter and the sort order on their boxes' choices, and
// the dialog open on OK, Dial and Close; once the page is put right, Close ends it.
TEST_F(PhoneList, AFailingRecordChangesKeepsTheSelectionAndTheDialogOpen) {
  SetMissingGreeting(*book_.GetAddressTable(Tables()), 3);
  bool ended_at_last = false, ran = false;
  tagADDR_RECORD record;
  std::memset(&record, 0, sizeof record);
  const LONG result = RunList(&record, TRUE, 0, [&](Dialog& d) {
    ran = true;
    ASSERT_TRUE(Select(d, "Lee, Ann"));
    messages_.clear();
    HWND tree = TreeOf(d);
    const HTREEITEM ann = TreeView_GetSelection(tree);
    EXPECT_FALSE(Select(d, "Ray, Bob"));
    EXPECT_EQ(TreeView_GetSelection(tree), ann);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), "The greeting file cannot be found. Please choose an existing file.");  // 30010
    // The filter and the sort order stay where they are, their boxes back on them.
    CPhoneListDlg* dlg = DialogOf(d);
    const std::string before = Dump(tree);
    const int filter = dlg->m_nViewFilter, sort = dlg->m_nSortPreference;
    const LRESULT filter_item = d.item(IDC_VIEW_FILTER_BOX).send(CB_GETCURSEL);
    const LRESULT sort_item = d.item(IDC_SORT_BOX).send(CB_GETCURSEL);
    Choose(d, IDC_VIEW_FILTER_BOX, 3);
    Choose(d, IDC_SORT_BOX, sort == 1 ? 0 : 1);
    EXPECT_EQ(dlg->m_nViewFilter, filter);
    EXPECT_EQ(dlg->m_nSortPreference, sort);
    EXPECT_EQ(d.item(IDC_VIEW_FILTER_BOX).send(CB_GETCURSEL), filter_item);
    EXPECT_EQ(d.item(IDC_SORT_BOX).send(CB_GETCURSEL), sort_item);
    EXPECT_EQ(Dump(tree), before);
    EXPECT_EQ(TreeView_GetSelection(tree), ann);
    // OK, Dial and Close leave the dialog open.
    ::SetFocus(d.item(IDOK).hwnd());
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    d.send(WM_COMMAND, ID_PHONE_LIST_DIAL);
    EXPECT_FALSE(d.ended());
    d.click(IDCANCEL);
    EXPECT_FALSE(d.ended());
    CCallerIdPropertySheet* page = DialogOf(d)->m_pAddressProp->m_pCallerIdPage;
    ::CheckDlgButton(page->m_hWnd, IDC_USE_DIFFG, BST_UNCHECKED);
    messages_.clear();
    d.click(IDCANCEL);
    ended_at_last = d.ended();
    EXPECT_TRUE(messages_.empty());
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(ended_at_last);
  EXPECT_EQ(result, 0);
}

// The message box of a page that refuses its value runs the host's code, which may delete the
// selected person elsewhere (its item and entry go): the commit then flushes nothing of it, and
// the dialog goes on.
TEST_F(PhoneList, ACommitWhosePersonWentDuringItsMessageTouchesNothingOfIt) {
  SetMissingGreeting(*book_.GetAddressTable(Tables()), 3);
  for (const UINT command : {UINT{ID_ENTRY_PRINT}, UINT{IDOK}}) {
    SCOPED_TRACE(command);
    bool deleted = false, ended = false;
    Script script;
    script.on_message_box([&](Prompt& p) {
      if (!deleted) {
        deleted = true;
        ASSERT_TRUE(DeletePersonElsewhere(book_, 3));
      }
      p.press(IDOK);
    });
    script.on_dialog(IDD_PHONE_LIST, [&](Dialog& d) {
      ASSERT_TRUE(Select(d, "Lee, Ann"));
      if (command == IDOK) {
        d.click(IDOK);
      } else {
        d.send(WM_COMMAND, command);
      }
      EXPECT_TRUE(deleted);
      EXPECT_EQ(FindText(TreeOf(d), TreeView_GetRoot(TreeOf(d)), "Lee, Ann"), nullptr);
      if (!d.ended()) d.click(IDCANCEL);
      ended = d.ended();
    });
    tagADDR_RECORD record;
    InitAddressRecord(&record);
    book_.GetAddressBook(nullptr, 0, &record, TRUE, nullptr, 0);
    FreeGlobal(record.lpszNotes);
    EXPECT_TRUE(ended);
    // Ann comes back for the next case.
    ADDRESS& people = *book_.GetAddressTable(Tables());
    ASSERT_EQ(people.data.top(), 0);
    ASSERT_EQ(people.data.seek(3.0), 0);
    people.data.recall();
    people.data.flush();
    people.data.unlock();
  }
}

// Enter while the tree edits a group's label ends the label edit keeping the typed name, and
// leaves the dialog open.
TEST_F(PhoneList, EnterInALabelEditEndsTheEditOnly) {
  AddGroup(2, "Team");
  AddMember(2, 3);
  const DWORD groups = GetDatabaseApp()->m_dwGroups;
  GetDatabaseApp()->m_dwGroups = 1;
  bool ran = false;
  std::string after;
  RunList(nullptr, FALSE, 0, [&](Dialog& d) {
    ran = true;
    ASSERT_TRUE(Select(d, "Team"));
    HWND tree = TreeOf(d);
    ::SetFocus(tree);
    HWND edit = TreeView_EditLabel(tree, TreeView_GetSelection(tree));
    ASSERT_NE(edit, nullptr);
    ::SetWindowTextA(edit, "Crew");
    d.send(WM_COMMAND, IDOK);
    EXPECT_EQ(TreeView_GetEditControl(tree), nullptr);
    EXPECT_FALSE(::IsWindow(edit));
    EXPECT_FALSE(d.ended());
    after = TreeItemText(tree, TreeView_GetSelection(tree));
    d.click(IDCANCEL);
  });
  GetDatabaseApp()->m_dwGroups = groups;
  EXPECT_TRUE(ran);
  EXPECT_EQ(after, "Crew");
}

TEST_F(PhoneList, EditedNameIsStoredAndTheTreeShowsIt) {
  std::string after;
  RunList(nullptr, FALSE, 0, [&](Dialog& d) {
    ASSERT_TRUE(Select(d, "Lee, Ann"));
    CPropertiesListCtrl* list = DialogOf(d)->m_pAddressProp->m_pListCtrl;
    ::SetFocus(list->m_hWnd);
    ASSERT_EQ(::GetFocus(), list->GetTextEditor()->m_hWnd);
    Window(::GetFocus()).type("Anna");
    // Enter goes to the editor, which stores the row; the dialog stays open.
    d.send(WM_COMMAND, IDOK);
    EXPECT_FALSE(d.ended());
    ASSERT_TRUE(Select(d, "Ray, Bob"));
    after = Dump(TreeOf(d));
  });
  EXPECT_EQ(after, "Address Book\n  Lee, Anna\n  Ray, Bob\n  Zed, Cy\n");
  ADDRESS& table = *book_.GetAddressTable(Tables());
  ASSERT_EQ(table.data.top(), 0);
  ASSERT_EQ(table.data.seek(3.0), 0);
  EXPECT_EQ(table.FIRST_NAME.text().substr(0, 4), "Anna");
}

// Enter while the masked edit has the focus ends that edit, storing the number typed, and leaves
// the dialog open, whether the OK button is hidden (browsing) or shown (choosing).
TEST_F(PhoneList, EnterInTheMaskedEditEndsTheEditOnly) {
  struct Case {
    BOOL select;
    char digit;  // typed three times over the start of the local number
    const char* stored;
  } cases[] = {{FALSE, '6', "+ 1 (206) 666-0199"}, {TRUE, '7', "+ 1 (206) 777-0199"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select ? "choosing" : "browsing");
    tagADDR_RECORD record;
    InitAddressRecord(&record);
    bool ended = true, shown = true;
    int row = 0;
    std::string stored;
    RunList(&record, c.select, 0, [&](Dialog& d) {
      ASSERT_TRUE(Select(d, "Lee, Ann"));
      CPropertiesListCtrl* list = DialogOf(d)->m_pAddressProp->m_pListCtrl;
      CPicEdit* masked = list->GetMaskedEditor();
      // Row 11: Ann's first number (row 12 less the video-phone row that is not shown).
      list->EnsureVisible(11, FALSE);
      RECT rect;
      list->GetEditRect(rect, 11);
      Window(list->m_hWnd).click_at(POINT{rect.left + 10, (rect.top + rect.bottom) / 2});
      ASSERT_EQ(::GetFocus(), masked->m_hWnd);
      ASSERT_EQ(masked->m_iItem, 11);
      Window box(masked->m_hWnd);
      for (UINT key : {VK_INSERT, VK_TAB, VK_TAB}) box.press(key);  // overwrite, on to the local number
      for (int i = 0; i < 3; ++i) box.press(static_cast<UINT>(c.digit));
      box.press(VK_RETURN);
      ended = d.ended();
      row = masked->m_iItem;
      shown = masked->IsWindowVisible() != FALSE;
      stored = std::string(list->GetPersonDataColumn()->GetString(11));
      d.click(IDCANCEL);
    });
    EXPECT_FALSE(ended);
    EXPECT_EQ(row, -1);
    EXPECT_FALSE(shown);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(record.PERSON_ID, -1);  // nothing was chosen
  }
}

TEST_F(PhoneList, StartingWithANewPersonCreatesItOnceTheDialogIsUp) {
  std::string tree;
  ADDR_ENTRY* shown = nullptr;
  RunList(
      nullptr, FALSE, 0,
      [&](Dialog& d) {
        tree = Dump(TreeOf(d));
        shown = DialogOf(d)->m_pAddressProp->m_pEntry;
        HTREEITEM selected = TreeView_GetSelection(TreeOf(d));
        EXPECT_NE(selected, nullptr);
        EXPECT_NE(TreeItemText(TreeOf(d), selected), "Address Book");
      },
      TRUE);
  // The root, the three persons and the new one (person 6, without a name yet), selected.
  EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 5);
  EXPECT_NE(shown, nullptr);
  ADDRESS& table = *book_.GetAddressTable(Tables());
  ASSERT_EQ(table.data.top(), 0);
  EXPECT_EQ(table.data.seek(6.0), 0);
}

TEST_F(PhoneList, DeletingTheSelectedPersonLeavesNoSelectionOnAFreedEntry) {
  bool disabled = false;
  std::string tree;
  Script script;
  script.on_message_box("delete", IDYES);
  script.on_dialog(IDD_PHONE_LIST, [&](Dialog& d) {
    ASSERT_TRUE(Select(d, "Ray, Bob"));
    d.send(WM_COMMAND, ID_ENTRY_DELETE);
    tree = Dump(TreeOf(d));
    CPhoneListDlg* dlg = DialogOf(d);
    HTREEITEM selected = TreeView_GetSelection(TreeOf(d));
    ADDR_ENTRY* entry = selected ? GetTreeItemEntry(TreeOf(d), selected) : nullptr;
    disabled = !dlg->m_pAddressProp->IsWindowEnabled();
    // Whatever the pane shows is the entry of the selected item (or nothing).
    if (!disabled) {
      EXPECT_EQ(dlg->m_pAddressProp->m_pEntry, entry);
    }
  });
  book_.GetAddressBook(nullptr, 0, nullptr, FALSE, nullptr, 0);
  EXPECT_EQ(tree, "Address Book\n  Lee, Ann\n  Zed, Cy\n");
  EXPECT_TRUE(disabled);
}


// ---- Every command of the phone list against every host action inside every loop -----------
//
// The commands come from the dialog as it stands: its menu bar, its toolbar's buttons, its push
// buttons, and on the root, a person, the MAPI container and a MAPI entry (a MAPI session is
// open, so the tree shows them) the tree's context menu, the Delete, Enter and F2 keys and a
// double-click. Each runs once per host action and per loop: the loop hook fires the action on
// entry to the k-th loop (the phone list itself is the first), and the loops end as a user ends
// them (a menu picks the command, a dialog takes OK, a question Yes; the phone list is cancelled
// after the command).
struct ListCommand {
  enum Way { MenuBarPick, ToolbarButton, PushButton, ContextPick, Key, DoubleClick } way;
  UINT id;           // command, button or key
  std::string item;  // the tree item it acts on ("" for none)
  std::string text;
};

void CollectPopup(const std::vector<qv::user::automation::PopupMenu::Item>& items, ListCommand::Way way,
                  const std::string& item, std::vector<ListCommand>& out) {
  for (const auto& i : items) {
    if (i.submenu) CollectPopup(qv::user::automation::PopupMenu::items_of(i.submenu), way, item, out);
    else if (i.id) out.push_back({way, i.id, item, i.text});
  }
}

POINT ItemCentre(HWND tree, HTREEITEM item) {
  RECT r{};
  TreeView_GetItemRect(tree, item, &r, TRUE);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool PhoneList::RunInLoops(HostAction action, int k, const std::string& item,
                           const std::function<void(Dialog&)>& command, UINT pick,
                           const std::function<bool(Dialog&)>& answer) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "PhoneListLoopsHost";
  RegisterClassA(&wc);  // fails harmlessly once registered
  HWND host = CreateWindowExA(0, "PhoneListLoopsHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                              nullptr, nullptr, nullptr, nullptr);
  HWND list = nullptr;
  WORD treeKey = 0;
  int loops = 0;
  bool fired = false;
  std::vector<std::string> after;  // loops opened after the owner had gone
  // The phone list's host knows its own window; the tree and its registration are the dialog's,
  // emptied by the book's announcement.
  auto act = [&] {
    switch (action) {
      case HostAction::CloseOwner: DestroyWindow(host); break;
      case HostAction::EmptyTree: {
        tagADDR_NOTIF notif;
        std::memset(&notif, 0, sizeof notif);
        notif.ulEvent = AB_EMPTY_TREE;
        book_.NotifySinks(&notif);
        break;
      }
      case HostAction::Refill:
        if (treeKey && book_.FindRegistration(treeKey)) book_.RefillWithRestoredQVRoot(0, treeKey, 0, FALSE);
        break;
      case HostAction::EndRegistration: EndTreeRegistration(book_, treeKey); break;
      case HostAction::MAPILogoff: book_.MAPILogoff(nullptr); break;
      case HostAction::DeleteElsewhere: DeletePersonElsewhere(book_, 3); break;
    }
  };
  qv::user::automation::LoopHook previous =
      qv::user::automation::set_loop_hook([&](const qv::user::automation::LoopEntry& e) {
        if (fired && action == HostAction::CloseOwner) after.push_back(e.what);
        if (loops++ != k) return;
        fired = true;
        act();
      });
  {
    Script script;
    script.on_dialog(IDD_PHONE_LIST, [&](Dialog& d) {
      list = d.hwnd();
      if (CPhoneListDlg* dlg = DialogOf(d); dlg && dlg->m_pTreeCtrl) treeKey = dlg->m_pTreeCtrl->GetKey();
      if (!item.empty() && !Select(d, item)) return;  // the action took the item away
      command(d);
      qv::user::deliver_queued_messages();
      if (d && !d.ended()) d.click(IDCANCEL);
    });
    script.on_any_dialog([&](Dialog& d) {
      if (answer && answer(d)) return;
      if (d && d.item(IDOK)) d.click(IDOK);
    });
    script.on_message_box([](Prompt& p) {
      if (!p.press(IDYES)) p.press(IDOK);
    });
    script.on_popup_menu([&](qv::user::automation::PopupMenu& m) { m.pick(pick); });
    script.on_print_dialog([](qv::user::automation::PrintDialog& p) {
      if (p) p.ok();
    });
    tagADDR_RECORD record;
    InitAddressRecord(&record);
    PlaceMAPISession(kLoopsMAPIBook);
    book_.GetAddressBook(host, 0, &record, TRUE, nullptr, 0);
    FreeGlobal(record.lpszNotes);
    qv::mapi::deliver_notifications();
  }
  qv::user::automation::set_loop_hook(previous);
  book_.MAPILogoff(nullptr);
  qv::mapi::deliver_notifications();
  EXPECT_TRUE(after.empty()) << "a loop opened after the owner had gone: " << after.front();
  EXPECT_FALSE(list && IsWindow(list)) << "the phone list stays open";
  if (IsWindow(host)) DestroyWindow(host);
  return fired;
}

std::vector<PhoneList::RowImage> PhoneList::TableImage() {
  std::vector<RowImage> image;
  qv::xbase::Table& t = book_.GetAddressTable(Tables())->data;
  for (int rc = t.top(); rc == 0; rc = t.skip(1)) {
    RowImage row{t.field("PERSON_ID").as_long(), t.deleted(), {}};
    for (int i = 0; i < t.field_count(); ++i) {
      const qv::xbase::Field f = t.field_at(i);
      row.fields.push_back(f.type() == 'M' ? f.memo() : std::string(f.raw()));
    }
    image.push_back(std::move(row));
  }
  t.unlock();
  return image;
}

void PhoneList::RestoreTable(const std::vector<RowImage>& image) {
  qv::xbase::Table& t = book_.GetAddressTable(Tables())->data;
  for (int rc = t.top(); rc == 0; rc = t.skip(1)) {
    const long id = t.field("PERSON_ID").as_long();
    auto row = std::find_if(image.begin(), image.end(), [&](const RowImage& r) { return r.id == id; });
    if (row == image.end()) {
      if (!t.deleted()) t.mark_deleted();
      continue;
    }
    for (int i = 0; i < t.field_count(); ++i) {
      qv::xbase::Field f = t.field_at(i);
      if (f.type() == 'M') {
        if (f.memo() != row->fields[static_cast<std::size_t>(i)]) f.set_memo(row->fields[static_cast<std::size_t>(i)]);
      } else if (f.raw() != row->fields[static_cast<std::size_t>(i)]) {
        f.assign(row->fields[static_cast<std::size_t>(i)]);
      }
    }
    if (t.deleted() && !row->deleted) t.recall();
    t.flush();
  }
  t.unlock();
}

TEST_F(PhoneList, EveryCommandSurvivesEveryHostActionInEveryLoop) {
  const char* kItems[] = {"Address Book", "Lee, Ann", "Contacts", "Cid Cole"};
  // The commands, read from the dialog.
  std::vector<ListCommand> commands;
  OpenForLoops(nullptr, [&](Dialog& d) {
    MenuBar bar(d.hwnd());
    for (int i = 0; i < GetMenuItemCount(bar.menu()); ++i) CollectPopup(bar.open(i), ListCommand::MenuBarPick, "", commands);
    Window toolbar = d.item(IDC_PHONE_LIST_TOOLBAR);
    const int buttons = static_cast<int>(toolbar.send(TB_BUTTONCOUNT));
    for (int i = 0; i < buttons; ++i) {
      TBBUTTON button{};
      toolbar.send(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
      if (!(button.fsStyle & TBSTYLE_SEP) && button.idCommand)
        commands.push_back({ListCommand::ToolbarButton, static_cast<UINT>(button.idCommand), "", "toolbar button"});
    }
    for (const Window& child : d.children()) {
      if (child.class_name() != "Button" || !child.visible() || (child.style() & 0x0F) > BS_DEFPUSHBUTTON) continue;
      commands.push_back({ListCommand::PushButton, static_cast<UINT>(child.id()), "", child.text()});
    }
    HWND tree = TreeOf(d);
    for (const char* name : kItems) {
      ASSERT_TRUE(Select(d, name)) << name;
      Script menus;
      menus.on_popup_menu([&](qv::user::automation::PopupMenu& m) {
        CollectPopup(m.items(), ListCommand::ContextPick, name, commands);
      });
      Window(tree).right_click_at(ItemCentre(tree, TreeView_GetSelection(tree)));
      for (UINT key : {UINT{VK_DELETE}, UINT{VK_RETURN}, UINT{VK_F2}})
        commands.push_back({ListCommand::Key, key, name, "key " + std::to_string(key)});
      commands.push_back({ListCommand::DoubleClick, 0, name, "double-click"});
    }
  });
  ASSERT_FALSE(commands.empty());

  const std::vector<RowImage> book = TableImage();
  std::set<UINT> walked;
  int runs = 0;
  for (const ListCommand& c : commands) {
    std::cout << "walked: " << (c.item.empty() ? "" : c.item + " | ") << c.text << " (" << c.id << ")\n";
    walked.insert(c.id);
    auto command = [&c](Dialog& d) {
      HWND tree = TreeOf(d);
      switch (c.way) {
        case ListCommand::MenuBarPick: MenuBar(d.hwnd()).pick(c.id); break;
        case ListCommand::ToolbarButton:
          d.send(WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), reinterpret_cast<LPARAM>(d.item(IDC_PHONE_LIST_TOOLBAR).hwnd()));
          break;
        case ListCommand::PushButton: d.click(static_cast<int>(c.id)); break;
        case ListCommand::ContextPick: Window(tree).right_click_at(ItemCentre(tree, TreeView_GetSelection(tree))); break;
        case ListCommand::Key:
          SetFocus(tree);
          Window(tree).press(c.id);
          break;
        case ListCommand::DoubleClick: {
          const POINT at = ItemCentre(tree, TreeView_GetSelection(tree));
          Window(tree).send(WM_LBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y));
          break;
        }
      }
    };
    for (HostAction action : kHostActions) {
      for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(c.item + " | " + c.text + " (" + std::to_string(c.id) + ") | " + HostActionName(action) +
                     " in loop " + std::to_string(k));
        const bool fired = RunInLoops(action, k, c.item, command, c.id);
        RestoreTable(book);  // the next run starts on the same book
        ++runs;
        if (!fired) break;
      }
    }
  }
  std::cout << "commands walked: " << commands.size() << ", runs: " << runs << "\n";
  for (UINT id : {UINT{IDOK}, UINT{IDCANCEL}, UINT{ID_ENTRY_DELETE}, UINT{ID_ENTRY_PRINT}, UINT{ID_ENTRY_NEW_PERSON}})
    EXPECT_TRUE(walked.count(id)) << id;
}

// ---- Every editor of the property pane against every host action inside every loop ---------
//
// The rows come from the pane as it shows a person and a MAPI entry. Each row is opened by a
// click, as a user opens it, and its editor is used as what it is: a text typed and left (the
// text of a row that then opens the number composer is walked once per composer button), a
// number's digits typed and left, a combo box's list dropped and its last item picked, or the
// combo box typed into; a MAPI entry's row answers the click itself. Each runs once per host
// action and per loop it opens, as the commands above.
struct EditorCommand {
  enum Gesture { Click, TypeAndLeave, DropAndPick, TypeIntoCombo } gesture;
  std::string item;  // the tree item the pane shows
  int row;
  int composerButton;  // the number composer's button that ends it; 0 when no composer opens
  std::string text;
  std::string typed = {};  // what TypeAndLeave types ("" for the editor's usual text)
};

CPropertiesListCtrl* PropertiesOf(const Dialog& d) {
  return dynamic_cast<CPropertiesListCtrl*>(CWnd::FromHandlePermanent(d.item(IDC_PROPERTY_LIST).hwnd()));
}

// A click on the row as the user opens its editor (the row scrolled into view first).
void ClickRow(CPropertiesListCtrl* props, int row) {
  props->EnsureVisible(row, FALSE);
  CRect r;
  props->GetItemRect(row, &r, LVIR_BOUNDS);
  Window(props->m_hWnd).click_at(POINT{r.left + 4, r.CenterPoint().y});
}

// The editor's gesture, then the focus leaves it for the tree as a user's click elsewhere does.
void UseEditor(const Dialog& d, EditorCommand::Gesture gesture, const std::string& typed = "") {
  Window focus(GetFocus());
  switch (gesture) {
    case EditorCommand::Click: break;
    case EditorCommand::TypeAndLeave:
      focus.type(!typed.empty() ? typed : focus.id() == IDC_PROPERTY_PICEDIT ? "2065550123" : "+44 20 7946 0018");
      break;
    case EditorCommand::DropAndPick: {
      Window combo = d.item(IDC_PROPERTY_COMBO);
      combo.send(CB_SHOWDROPDOWN, TRUE);
      const LRESULT count = combo.send(CB_GETCOUNT);
      if (count > 0) {
        combo.send(CB_SETCURSEL, static_cast<WPARAM>(count - 1));
        Window(GetParent(combo.hwnd()))
            .send(WM_COMMAND, MAKEWPARAM(IDC_PROPERTY_COMBO, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo.hwnd()));
      }
      combo.send(CB_SHOWDROPDOWN, FALSE);
      break;
    }
    case EditorCommand::TypeIntoCombo: {
      Window combo = d.item(IDC_PROPERTY_COMBO);
      const LRESULT count = combo.send(CB_GETCOUNT);
      char text[256] = {};
      if (count > 0 && combo.send(CB_GETLBTEXTLEN, static_cast<WPARAM>(count - 1)) < 255)
        combo.send(CB_GETLBTEXT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(text));
      focus.type(text);
      break;
    }
  }
  qv::user::deliver_queued_messages();
  if (d) SetFocus(TreeOf(d));
}

TEST_F(PhoneList, EveryPropertyEditorSurvivesEveryHostActionInEveryLoop) {
  qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "Varnex Ostra 2.0");
  qv::contactbook::ResetFeatureCache();
  const char* kItems[] = {"Lee, Ann", "Cid Cole"};
  const std::vector<RowImage> book = TableImage();
  // The rows and their editors, read from the pane: each row clicked and left untouched, then
  // each text row typed into, to see which opens the composer and what the composer offers.
  std::vector<EditorCommand> commands;
  std::set<int> editors;  // the controls the rows' clicks focused
  OpenForLoops(nullptr, [&](Dialog& d) {
    for (const char* name : kItems) {
      ASSERT_TRUE(Select(d, name)) << name;
      CPropertiesListCtrl* props = PropertiesOf(d);
      ASSERT_NE(props, nullptr);
      for (int row = 0; row < props->GetItemCount(); ++row) {
        Script script;
        script.on_message_box([](Prompt& p) { p.press(IDOK); });
        ClickRow(props, row);
        const int editor = GetDlgCtrlID(GetFocus());
        const std::string at = std::string(name) + " | row " + std::to_string(row);
        if (script.count(qv::user::automation::Kind::Message) > 0) {
          commands.push_back({EditorCommand::Click, name, row, 0, at + " | click"});
          continue;
        }
        editors.insert(editor);
        if (editor == IDC_PROPERTY_COMBO) {
          SetFocus(TreeOf(d));
          commands.push_back({EditorCommand::DropAndPick, name, row, 0, at + " | drop and pick"});
          commands.push_back({EditorCommand::TypeIntoCombo, name, row, 0, at + " | type into the combo box"});
        } else if (editor == IDC_PROPERTY_EDIT || editor == IDC_PROPERTY_PICEDIT) {
          std::vector<int> composerButtons;
          script.on_dialog(IDD_PHONE_NUMBER, [&](Dialog& composer) {
            for (const Window& child : composer.children())
              if (child.class_name() == "Button" && child.visible() && (child.style() & 0x0F) <= BS_DEFPUSHBUTTON)
                composerButtons.push_back(child.id());
            composer.click(IDCANCEL);
          });
          UseEditor(d, EditorCommand::TypeAndLeave);
          if (composerButtons.empty()) {
            commands.push_back({EditorCommand::TypeAndLeave, name, row, 0, at + " | type and leave"});
            continue;
          }
          // The composer on a number it takes whole, and on one without a country code, which
          // its OK refuses with a message.
          for (const char* typed : {"+44 20 7946 0018", "5550123"})
            for (int button : composerButtons)
              commands.push_back({EditorCommand::TypeAndLeave, name, row, button,
                                  at + " | type \"" + typed + "\" and leave | composer button " + std::to_string(button),
                                  typed});
        } else {
          SetFocus(TreeOf(d));
        }
      }
    }
  });
  RestoreTable(book);
  ASSERT_FALSE(commands.empty());

  int runs = 0, composers = 0, composerMessages = 0;
  for (const EditorCommand& c : commands) {
    std::cout << "walked: " << c.text << "\n";
    if (c.composerButton) ++composers;
    auto command = [&c](Dialog& d) {
      CPropertiesListCtrl* props = PropertiesOf(d);
      if (props == nullptr || c.row >= props->GetItemCount()) return;
      ClickRow(props, c.row);
      if (d) UseEditor(d, c.gesture, c.typed);
    };
    auto composer = [&](Dialog& d) {
      if (d.template_id() != IDD_PHONE_NUMBER) return false;
      if (d && c.composerButton) {
        Script refusals;  // the composer's own messages, answered inside its loop
        refusals.on_message_box([](Prompt& p) { p.press(IDOK); });
        d.click(c.composerButton);
        composerMessages += static_cast<int>(refusals.count(qv::user::automation::Kind::Message));
      }
      return true;
    };
    for (HostAction action : kHostActions) {
      for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(c.text + " | " + HostActionName(action) + " in loop " + std::to_string(k));
        const bool fired = RunInLoops(action, k, c.item, command, 0, composer);
        RestoreTable(book);
        ++runs;
        if (!fired) break;
      }
    }
  }
  std::cout << "commands walked: " << commands.size() << ", runs: " << runs << "\n";
  // A person's rows open all three editors, and the video-phone row the composer with its two
  // buttons.
  EXPECT_EQ(editors, (std::set<int>{IDC_PROPERTY_EDIT, IDC_PROPERTY_PICEDIT, IDC_PROPERTY_COMBO}));
  EXPECT_GE(composers, 4);
  EXPECT_GE(composerMessages, 1) << "no composer refused a number";
}

}  // namespace
}  // namespace contactbook::test

namespace contactbook::test {
namespace {

class PhoneListSettings : public PhoneList {
 protected:
  void TearDown() override {
    GetDatabaseApp()->m_dwInterface = 0;
    GetDatabaseApp()->m_dwGroups = groups_;
    PhoneList::TearDown();
  }
  static void SetUser(const char* name, DWORD value) {
    qvhelpSetRegistryUserBinary("\\Contactbook", name, &value, sizeof value);
  }
  DWORD groups_ = GetDatabaseApp()->m_dwGroups;
};

std::vector<UINT> Commands(HMENU menu) {
  std::vector<UINT> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      for (UINT id : Commands(sub)) out.push_back(id);
    } else if (UINT id = GetMenuItemID(menu, i); id != 0 && id != static_cast<UINT>(-1)) {
      out.push_back(id);
    }
  }
  return out;
}

bool Has(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST_F(PhoneList, NotesBlocksOfRecordsNobodyKeepsAreFreed) {
  ADDRESS& table = *book_.GetAddressTable(Tables());
  ASSERT_EQ(table.data.top(), 0);
  ASSERT_EQ(table.data.seek(3.0), 0);
  table.NOTES.set_memo("Call after six.");
  table.data.flush();
  table.data.unlock();
  auto chooseAnn = [](Dialog& d) {
    ASSERT_TRUE(Select(d, "Lee, Ann"));
    d.click(IDOK);
  };
  const std::size_t before = qv::kernel::testing::global_block_count();
  // Dialled without a record: nobody takes the dialog's record or its notes.
  EXPECT_EQ(RunList(nullptr, FALSE, 0,
                    [](Dialog& d) {
                      ASSERT_TRUE(Select(d, "Lee, Ann"));
                      d.send(WM_COMMAND, ID_PHONE_LIST_DIAL);
                    }),
            5);
  EXPECT_EQ(qv::kernel::testing::global_block_count(), before);
  tagADDR_RECORD record;
  InitAddressRecord(&record);
  // Chosen into the record: the caller holds the notes block. Reusing the record empties it and
  // leaves the block to the caller, who frees it once.
  EXPECT_EQ(RunList(&record, TRUE, 0, chooseAnn), 1);
  ASSERT_NE(Pointer(record.lpszNotes), nullptr);
  EXPECT_STREQ(static_cast<const char*>(Pointer(record.lpszNotes)), "Call after six.");
  EXPECT_EQ(qv::kernel::testing::global_block_count(), before + 1);
  LPSTR kept = record.lpszNotes;
  EXPECT_EQ(RunList(&record, TRUE, 0, [](Dialog& d) { d.click(IDCANCEL); }), 0);
  EXPECT_EQ(Pointer(record.lpszNotes), nullptr);
  EXPECT_EQ(qv::kernel::testing::global_block_count(), before + 1);
  HGLOBAL block = GlobalHandle(kept);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(qv::kernel::testing::global_block_count(), before);
}

TEST_F(PhoneListSettings, GroupsOffAndNoCallerIdTakeTheirCommandsFromTheMenu) {
  struct Case {
    DWORD groups;
    DWORD disableCallerId;
    bool newGroup, callerId;
  } cases[] = {{1, 0, true, true}, {0, 0, false, true}, {1, 1, true, false}};
  for (const Case& c : cases) {
    GetDatabaseApp()->m_dwGroups = c.groups;
    ASSERT_TRUE(qvhelpSetRegistryLocalBinary("\\Features", "DisableCallerID", &c.disableCallerId, sizeof(DWORD)));
    std::vector<UINT> ids;
    RunList(nullptr, FALSE, 0, [&](Dialog& d) { ids = Commands(GetMenu(d.hwnd())); });
    EXPECT_EQ(Has(ids, ID_ENTRY_NEW_GROUP), c.newGroup) << c.groups << c.disableCallerId;
    EXPECT_EQ(Has(ids, ID_VIEW_CALLER_ID), c.callerId) << c.groups << c.disableCallerId;
    EXPECT_TRUE(Has(ids, ID_VIEW_NOTES));
  }
}

TEST_F(PhoneListSettings, ViewSettingsSortPreferenceAndTheFifthFilterChoice) {
  SetUser("ViewCallerId", 1);
  SetUser("ViewNotes", 1);
  SetUser("SortPreference", 3);
  GetDatabaseApp()->m_dwInterface = 4;
  BOOL notes = FALSE, callerId = TRUE;
  LRESULT sortShown = 0, filters = 0;
  std::vector<UINT> checked;
  RunList(nullptr, FALSE, 0, [&](Dialog& d) {
    notes = DialogOf(d)->m_pAddressProp->m_bViewNotes;
    callerId = DialogOf(d)->m_pAddressProp->m_bViewCallerId;
    sortShown = d.item(IDC_SORT_BOX).send(CB_GETCURSEL);
    filters = d.item(IDC_VIEW_FILTER_BOX).send(CB_GETCOUNT);
    for (const auto& item : MenuBar(d.hwnd()).open(1)) {
      if (item.state & MF_CHECKED) checked.push_back(item.id);
    }
  });
  // Both set: the notes page ends up shown.
  EXPECT_TRUE(notes);
  EXPECT_FALSE(callerId);
  EXPECT_EQ(sortShown, CB_ERR);
  // Sort order 3: no box item, no check mark.
  EXPECT_FALSE(Has(checked, ID_ENTRY_SORT_FIRST) || Has(checked, ID_ENTRY_SORT_LAST) || Has(checked, ID_ENTRY_SORT_TEXT));
  EXPECT_EQ(filters, 5);
  DWORD stored = 0;
  ASSERT_TRUE(qvhelpGetRegistryUserBinary("\\Contactbook", "ViewNotes", &stored, sizeof stored));
  EXPECT_EQ(stored, 1u);
  ASSERT_TRUE(qvhelpGetRegistryUserBinary("\\Contactbook", "ViewCallerId", &stored, sizeof stored));
  EXPECT_EQ(stored, 0u);
}


}  // namespace
}  // namespace contactbook::test
