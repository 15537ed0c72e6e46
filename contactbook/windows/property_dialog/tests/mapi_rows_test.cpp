// MAPI entries in the entry property dialog: a mail user's properties read from the provider's
// file, kept when the tree lets its entry go and refreshed on a change; rows that refuse edits;
// an own group holding a MAPI member, and the member itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "contactbook/addr_columns.h"
#include "contactbook/addr_prop.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/mapi_entry.h"
#include "contactbook/properties_list_ctrl.h"
#include "mapi/mapi.h"
#include "mapi/provider.h"
#include "property_editors.h"
#include "property_pages.h"
#include "qvhelp/qvhelp.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/commctrl.h"
#include "window_points.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Prompt;
using qv::user::automation::Script;
using qv::user::automation::Window;

constexpr const char* kBook =
    "QVMAPIAB\t1\n"
    "container\t1\t0\tContacts\n"
    "mailuser\t3\t1\tAnn Archer\n"
    "prop\t3\t3A06001E\tAnn\n"
    "prop\t3\t3003001E\tann@example.com\n"
    "prop\t3\t3A08001E\t555 0100\n"
    "prop\t3\t3A160003\t5\n";  // a company name that is no text

bool Shown(CWnd* pWnd) { return pWnd && (pWnd->GetStyle() & WS_VISIBLE); }

class MAPIRows : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    PlaceMAPISession(kBook);
    tree_ = MakeTree();
    key_ = book_.Register(tree_, TREEVIEW_TYPE, nullptr, nullptr);
    dialog_ = book_.CreatePropertiesDlg(nullptr);
    ASSERT_NE(dialog_, nullptr);
    dialog_->ShowWindow(SW_SHOW);
    list_ = dialog_->m_pListCtrl;
  }
  void TearDown() override {
    if (dialog_) {
      dialog_->DestroyWindow();
      delete dialog_;
    }
    book_.DeleteEntries(key_, FALSE);
    book_.UnRegister(key_);
    EXPECT_TRUE(book_.MAPILogoff(nullptr));
  }

  ADDR_ENTRY* Named(const char* name) {
    CPtrArray items;
    WalkTreeItems(items, TVI_ROOT, tree_);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
      auto* item = static_cast<HTREEITEM>(items.GetAt(i));
      if (TreeItemText(tree_, item) == name) return GetTreeItemEntry(tree_, item);
    }
    return nullptr;
  }
  std::string Cell(int row, int column) {
    char text[256] = {};
    list_->GetItemText(row, column, text, sizeof text);
    return text;
  }
  std::string Caption(int column) {
    char text[64] = {};
    LVCOLUMN info{};
    info.mask = LVCF_TEXT;
    info.pszText = text;
    info.cchTextMax = sizeof text;
    list_->GetColumn(column, &info);
    return text;
  }
  void ExpectMAPIRows(const char* name) {
    EXPECT_TRUE(list_->IsShowingMAPIRows());
    ASSERT_EQ(list_->GetItemCount(), 35);
    EXPECT_EQ(Caption(0), "Property");
    EXPECT_EQ(Caption(1), "Value");
    struct Row {
      int row;
      const char* caption;
      const char* value;
    } rows[] = {{0, "Display Name", name},
                {1, "Given Name", "Ann"},
                {2, "Surname", ""},  // missing
                {5, "Company Name", ""},
                {15, "EMail Address", "ann@example.com"},
                {22, "Office Telephone Number", "555 0100"},
                {34, "Telex Number", ""}};
    for (const Row& r : rows) {
      EXPECT_EQ(Cell(r.row, 0), r.caption) << r.row;
      EXPECT_EQ(Cell(r.row, 1), r.value) << r.row;
    }
  }

  HWND tree_ = nullptr;
  WORD key_ = 0;
  CAddrProp* dialog_ = nullptr;
  CPropertiesListCtrl* list_ = nullptr;
};

TEST_F(MAPIRows, MailUserShowsItsPropertiesAndRefusesEdits) {
  book_.InsertMAPIEntries(key_);
  auto* ann = dynamic_cast<CMAPIEntry*>(Named("Ann Archer"));
  ASSERT_NE(ann, nullptr);
  dialog_->SelectEntry(ann);
  ExpectMAPIRows("Ann Archer");
  EXPECT_FALSE(Shown(dialog_->m_pDetailsPage));
  EXPECT_FALSE(Shown(dialog_->m_pNotesPage));
  EXPECT_FALSE(dialog_->m_tbSelection.IsButtonEnabled(ID_VIEW_NOTES));

  // A click shows why nothing can be changed and opens no editor.
  std::vector<std::string> messages;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.caption() + ": " + p.text());
    p.press(IDOK);
  });
  RECT bounds{};
  ASSERT_TRUE(list_->GetItemRect(3, &bounds, LVIR_BOUNDS));
  ASSERT_TRUE(Window(list_->m_hWnd).click_at({bounds.left + 200, bounds.top + 2}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Address Book: Entries of this address book cannot be changed here.");
  EXPECT_EQ(list_->GetTextEditor()->m_iItem, -1);

  // From the keyboard an editor opens, but what is typed goes nowhere.
  const std::string file = qv::test::read_file(qv::mapi::address_book_file());
  ::SetFocus(list_->m_hWnd);
  CPropertyEdit* edit = list_->GetTextEditor();
  ASSERT_EQ(GetFocus(), edit->m_hWnd);
  EXPECT_EQ(edit->m_iItem, 0);
  EXPECT_EQ(Window(edit->m_hWnd).text(), "Ann Archer");
  Window(edit->m_hWnd).type("Bea Baker");
  Window(edit->m_hWnd).press(VK_RETURN);
  EXPECT_EQ(edit->m_iItem, 1);
  Window(edit->m_hWnd).press(VK_ESCAPE);
  EXPECT_EQ(Cell(0, 1), "Ann Archer");

  // On a video-phone platform the row in the place of a person's video-phone row takes a number
  // as it is: no composer opens for a MAPI entry.
  qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", "Varnex Ostra 2.0");
  qv::contactbook::ResetFeatureCache();
  int row = 0;
  while (PersonPropertyFromRow(row) != 11) ++row;
  int composers = 0;
  script.on_dialog(142, [&](qv::user::automation::Dialog& d) {
    ++composers;
    d.click(IDCANCEL);
  });
  RECT rect;
  list_->GetEditRect(rect, row);
  edit->BeginEdit(rect, row, list_->GetValueColumn());
  Window(edit->m_hWnd).type("555 0199");
  Window(dialog_->m_hWnd).focus();
  EXPECT_EQ(composers, 0);
  EXPECT_EQ(qv::test::read_file(qv::mapi::address_book_file()), file);
  qv::contactbook::ResetFeatureCache();
}

TEST_F(MAPIRows, ShownCopyOutlivesTheTreeAndFollowsChanges) {
  book_.InsertMAPIEntries(key_);
  ASSERT_NE(Named("Ann Archer"), nullptr);
  dialog_->SelectEntry(Named("Ann Archer"));
  book_.DeleteEntries(key_, FALSE);  // the tree's entries go
  ExpectMAPIRows("Ann Archer");

  // The file changes by hand; a change announced for the shown entry reads it again.
  std::string changed = kBook;
  changed.replace(changed.find("Ann Archer"), 10, "Ann Abbott");
  qv::test::write_file(qv::mapi::address_book_file(), changed);
  ADDR_NOTIF notif{};
  notif.ulEvent = AB_ENTRY_CHANGED;
  notif.pEntry = list_->GetEntry();
  book_.NotifySinks(&notif);
  ExpectMAPIRows("Ann Abbott");

  dialog_->SelectEntry(nullptr);
  EXPECT_EQ(list_->GetItemCount(), 0);
}

TEST_F(MAPIRows, GroupWithAMAPIMemberAndTheMemberItself) {
  AddPeople({{{1, "Own", "Person"}}});
  AddMAPIPerson(2, "Ann Archer");
  AddGroup(1, "Mixed");
  AddMember(1, 1);
  AddMember(1, 2);
  ASSERT_TRUE(book_.InsertQVGroups(key_, 0, 0, FALSE));

  // The group's rows, as the columns draw them: an own person by first and last name, the MAPI
  // member by its display name.
  dialog_->SelectEntry(Named("Mixed"));
  EXPECT_TRUE(list_->IsShowingGroupRows());
  ASSERT_EQ(list_->GetItemCount(), 2);
  EXPECT_EQ(Caption(0), "First Name");
  EXPECT_EQ(Caption(1), "Last Name");
  auto* first = static_cast<CAddrColumn*>(list_->m_GroupColumns.GetHead());
  auto* last = static_cast<CAddrColumn*>(list_->m_GroupColumns.GetTail());
  EXPECT_EQ(std::string(first->GetText(0)) + "|" + last->GetText(0), "Own|Person");
  EXPECT_EQ(std::string(first->GetText(1)) + "|" + last->GetText(1), "Ann Archer|");

  // The member shown under the group is the MAPI entry with its properties.
  ADDR_ENTRY* member = Named("Ann Archer");
  ASSERT_TRUE(member && member->IsKindOf(RUNTIME_CLASS(CMAPIEntry)));
  dialog_->SelectEntry(member);
  ExpectMAPIRows("Ann Archer");

  // Back to a person: the person's rows, and nothing left of the MAPI values.
  CPersonEntry own(1, book_.GetAddressTable(Tables()), nullptr);
  dialog_->SelectEntry(&own);
  EXPECT_TRUE(list_->IsShowingPersonRows());
  EXPECT_EQ(Cell(0, 1), "Own");
  EXPECT_EQ(list_->GetMAPIValues()[0].ulPropTag, 0u);
  EXPECT_TRUE(Shown(dialog_->m_pDetailsPage));
}

}  // namespace
}  // namespace contactbook::test
