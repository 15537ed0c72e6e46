// The entry property dialog: opened modeless on a demo person, its picture saved, the person's
// first phone number typed into the masked edit of the property list and stored in the row.
#include <string>

#include "contactbook/addr_columns.h"
#include "contactbook/addr_prop.h"
#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/properties_list_ctrl.h"
#include "contactbook/tables.h"
#include "road.h"
#include "root_lock.h"
#include "user/automation.h"
#include "user/commctrl.h"

namespace qvhost {
namespace {

// The person's first number as the row holds it, dialling forms included.
void PrintNumber(Road& road, ADDRESS& table, const char* when) {
  auto text = [](const qv::xbase::Field& field) {
    std::string t = field.text();
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  };
  road.step("%s: NUM_CTRY1 \"%s\", NUM_AREA1 \"%s\", NUM_1 \"%s\", HNUM_ARA1 \"%s\", HNUM_1 \"%s\"", when,
            text(table.NUM_CTRY1).c_str(), text(table.NUM_AREA1).c_str(), text(table.NUM_1).c_str(),
            text(table.HNUM_ARA1).c_str(), text(table.HNUM_1).c_str());
}

}  // namespace

bool demo_property_dialog(Road& road) {
  road.section("contactbook: the entry property dialog");
  // The number is set to one value on every run, so that the rows of every host on the root agree.
  constexpr const char* kTyped = "1  503555-0142";
  constexpr LONG kPerson = 3;
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the property dialog", turn.reason())) return false;
  CAddressBook book;
  if (!road.check(book.InitInstance(), "CAddressBook::InitInstance")) return false;
  const WORD tables = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  ADDRESS* people = tables ? book.GetAddressTable(tables) : nullptr;
  CPersonEntry person(kPerson, people, nullptr);
  if (!road.check(people && person.FindRow(), "the demo person's row", "person 3 is not in the address table")) {
    book.UnRegister(tables);
    book.ExitInstance();
    return false;
  }
  PrintNumber(road, *people, "before");

  CAddrProp* dialog = book.CreatePropertiesDlg(nullptr);
  if (road.check(dialog != nullptr, "CAddressBook::CreatePropertiesDlg")) {
    dialog->SelectEntry(&person);
    dialog->ShowWindow(SW_SHOW);
    CPropertiesListCtrl* list = dialog->m_pListCtrl;
    road.step("modeless dialog \"%s\", %d rows in the property list", "Properties", list->GetItemCount());

    // The first number's row: the first phone-number row of the value column.
    int row = 0;
    while (row < list->GetItemCount() && !list->GetPersonDataColumn()->IsPhoneNumberField(row)) ++row;
    RECT cell{};
    list->EnsureVisible(row, FALSE);
    list->GetEditRect(cell, row);
    qv::user::automation::Window(list->m_hWnd).click_at(POINT{cell.left + 8, (cell.top + cell.bottom) / 2});
    qv::user::automation::Window edit(::GetFocus());
    road.step("row %d opened in the masked edit: \"%s\"", row, edit.text().c_str());
    edit.type(kTyped);
    road.step("typed \"%s\": the box shows \"%s\"", kTyped, edit.text().c_str());
    edit.press(VK_RETURN);
    char shown[64] = {};
    list->GetItemText(row, 1, shown, sizeof shown);
    road.step("stored; the row now reads \"%s\"", shown);
    // The picture shows the dialog filled, the typed number in its row.
    road.picture(dialog->m_hWnd, "property-dialog-person");
    dialog->DestroyWindow();
    delete dialog;
  }
  road.check(person.FindRow(), "the demo person's row after the edit");
  PrintNumber(road, *people, "after");
  book.UnRegister(tables);
  road.check(book.ExitInstance() == 0, "CAddressBook::ExitInstance");
  return road.ok();
}

}  // namespace qvhost
