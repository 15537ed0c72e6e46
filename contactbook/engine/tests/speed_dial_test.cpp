// Walks of the person table with a callback: the speed-dial menu in alphabetical order with its
// command ids in row order, and persons appended to a registered tree.
#include <string>
#include <vector>

#include "contactbook/speed_dial.h"
#include "mfc/menu.h"
#include "registry/registry.h"
#include "service_fixture.h"

namespace contactbook::test {
namespace {

// Checks a walk over the person table that hands each chosen row to a callback, through the menu
// builder, the bare walk and the tree appender built on it. SetUp starts the service and lays down
// six persons whose ids, names and dial numbers sort differently, so an expected order shows which
// key was used. Person 4 has no speed dial, person 5 is deleted and person 6 is a MAPI row. Items
// reads a menu back by position.
class SpeedDialMenu : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({
        {{1, "Zoe", "Zeta", "", {}}},
        {{2, "Ada", "Lovelace", "", {}}},
        {{3, "ada", "LOVELACE", "", {}}},
        {{4, "No", "Speed", "", {}}},
        {{5, "Gone", "Deleted", "", {}}, "", 0, true},
        {{6, "Mapi", "Row", "", {}}, "", 1},
    });
    // The numbers sort the persons as 1, 2, 6, 3; deleted person 5 holds the lowest number, so it
    // would head the list if the walk took it in. Only the first pair is spelled out, and the
    // element type is deduced from it.
    for (auto [id, number] : {std::pair{1, 3}, {2, 7}, {3, 12}, {5, 1}, {6, 9}}) SpeedDial(id, number);
  }

  // SPEED_DIAL is just the flag; the number itself goes into BAUD_RATE. The person-id tag must be
  // selected before seek, which searches by the selected tag.
  void SpeedDial(LONG id, LONG number) {
    ADDRESS& t = *book_.GetAddressTable(Tables());
    t.data.select_tag(t.TAG_PERSON_ID);
    ASSERT_EQ(t.data.seek(static_cast<double>(id)), 0);
    t.SPEED_DIAL.assign_long(1);
    t.BAUD_RATE.assign_long(number);
    t.data.flush();
    t.data.unlock();
  }

  static std::vector<std::string> Items(CMenu& menu, std::vector<UINT>* ids = nullptr) {
    std::vector<std::string> texts;
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
      char text[256] = {};
      menu.GetMenuString(i, text, sizeof text, MF_BYPOSITION);
      texts.push_back(text);
      if (ids) ids->push_back(GetMenuItemID(menu.GetSafeHmenu(), static_cast<int>(i)));
    }
    return texts;
  }
};

TEST_F(SpeedDialMenu, ItemsMergeAlphabeticallyAndEachCommandNamesItsPerson) {
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(menu.AppendMenu(MF_STRING, 900, "Moore, Mia"));  // the caller's own item
  CDWordArray persons;
  ASSERT_TRUE(book_.GenerateSpeedDialListMenu(Tables(), 100, 0, menu, persons, 0));
  std::vector<UINT> ids;
  // Equal names (ignoring case) keep their order: the second after the first.
  const std::vector<std::string> texts = Items(menu, &ids);
  // Three live persons with a dial number, the MAPI row and the caller's own item make five.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "Lovelace, Ada");
  EXPECT_EQ(texts[1], "LOVELACE, ada");
  EXPECT_EQ(texts[2], "Moore, Mia");
  EXPECT_EQ(texts[3], "Row, Mapi");
  EXPECT_EQ(texts[4], "Zeta, Zoe");
  // Command first id + k stands for element k, whatever the item's place.
  ASSERT_EQ(persons.GetSize(), 4);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The caller's id lies outside the range that starts at 100: 900 - 100 = 800 would be no
    // element of persons.
    if (ids[i] == 900) continue;
    const INT_PTR k = static_cast<INT_PTR>(ids[i]) - 100;
    ASSERT_TRUE(k >= 0 && k < persons.GetSize()) << ids[i];
    const char* expected = persons[k] == 1 ? "Zeta, Zoe" : persons[k] == 2 ? "Lovelace, Ada" : persons[k] == 3 ? "LOVELACE, ada" : "Row, Mapi";
    EXPECT_EQ(texts[i], expected) << persons[k];
  }
}

TEST_F(SpeedDialMenu, WithTheServerProductTheNumberStandsInFrontInTwoDigits) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Miravo\\KESTRAL SERVER", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  CDWordArray persons;
  ASSERT_TRUE(book_.GenerateSpeedDialListMenu(Tables(), 100, 0, menu, persons, 1));
  // The padding makes text order and number order agree: unpadded, "12" would sort before "3".
  EXPECT_EQ(Items(menu), (std::vector<std::string>{"03  Zoe Zeta", "07  Ada Lovelace", "09  Mapi Row", "12  ada LOVELACE"}));
}

// Type 1 selects persons with a speed dial, type 2 those without, and 7 yields both in one run by
// last name: Lovelace, LOVELACE, Row, Speed, Zeta gives 2, 3, 6, 4, 1. Deleted person 5 is in
// none.
TEST_F(SpeedDialMenu, ListTypesAndALockedTableDecideWhichRowsTheCallbackSees) {
  struct Seen {
    // The walk passes the table, standing on the current row, and the caller's context as
    // integers, so both are cast back here.
    static BOOL WINAPI Callback(LPARAM table, LPARAM context, LPARAM) {
      reinterpret_cast<std::vector<LONG>*>(context)->push_back(reinterpret_cast<ADDRESS*>(table)->PERSON_ID.as_long());
      return TRUE;
    }
  };
  struct Case {
    DWORD type;
    std::vector<LONG> ids;
  } cases[] = {{1, {2, 3, 6, 1}}, {2, {4}}, {7, {2, 3, 6, 4, 1}}};
  for (const Case& c : cases) {
    std::vector<LONG> seen;
    EXPECT_TRUE(book_.IterateFunctionOnAddressList(Tables(), Seen::Callback, &seen, 0, c.type));
    EXPECT_EQ(seen, c.ids) << c.type;
  }
  std::vector<LONG> seen;
  EXPECT_FALSE(book_.IterateFunctionOnAddressList(0xFFF0, Seen::Callback, &seen, 0, 7));
  EXPECT_FALSE(book_.IterateFunctionOnAddressList(Tables(), nullptr, &seen, 0, 7));
  const WORD other = book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  // The lock is taken through another registration's table, so the walk meets it as a foreign lock
  // and answers FALSE before any callback.
  ASSERT_EQ(book_.GetAddressTable(other)->data.lock_file(), 0);
  EXPECT_FALSE(book_.IterateFunctionOnAddressList(Tables(), Seen::Callback, &seen, 0, 7));
  EXPECT_TRUE(seen.empty());
}

TEST_F(SpeedDialMenu, TreeListsAppendPersonsAtTheTopLevelAndSkipMAPIRows) {
  HWND tree = MakeTree();
  const WORD key = book_.Register(tree, TREEVIEW_TYPE, nullptr, nullptr);
  ASSERT_TRUE(book_.AppendAddressList(key, 0, 1, 1));
  EXPECT_EQ(Dump(tree), "Ada Lovelace\nada LOVELACE\nZoe Zeta\n");
  EXPECT_EQ(book_.FindRegistration(key)->m_Notifications.size(), 3u);
  EXPECT_FALSE(book_.AppendAddressList(Tables(), 0, 1, 1));  // no tree
  CAppendEntryToTreeView unknown(0xFFF0, 0, 0, &book_);
  char name[] = "x";
  EXPECT_FALSE(unknown.AppendToTreeView(name, 0));
  EXPECT_EQ(+unknown.m_hWnd, nullptr);
  // An item whose entry cannot be recorded stays, and the append answers TRUE.
  CAppendEntryToTreeView appender(key, 0, 0, &book_);
  // Person id 0 has no row to make an entry from, so the tree grows to four items while the
  // notifications stay at three.
  EXPECT_TRUE(appender.AppendToTreeView(name, 0));
  EXPECT_EQ(Dump(tree), "Ada Lovelace\nada LOVELACE\nZoe Zeta\nx\n");
  EXPECT_EQ(book_.FindRegistration(key)->m_Notifications.size(), 3u);
  book_.DeleteEntries(key, FALSE);
}

}  // namespace
}  // namespace contactbook::test
