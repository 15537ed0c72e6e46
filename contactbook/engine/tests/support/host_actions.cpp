// The host actions of the loop harnesses.
#include "host_actions.h"

#include <cstring>

#include "contactbook/entries.h"

namespace contactbook::test {

// Performs, on request, what a host program can do to a tree, its registration or an entry, and
// names each action in words. ActAsHost dispatches to the helpers; a key of 0 marks an ended
// registration, so later tree actions on it do nothing.
const char* HostActionName(HostAction action) {
  switch (action) {
    case HostAction::CloseOwner: return "close the owner window";
    case HostAction::EmptyTree: return "empty the tree";
    case HostAction::Refill: return "refill the tree";
    case HostAction::EndRegistration: return "end the registration";
    case HostAction::MAPILogoff: return "MAPILogoff";
    case HostAction::DeleteElsewhere: return "delete the entry elsewhere";
  }
  return "?";
}

void EndTreeRegistration(CAddressBook& book, WORD& key) {
  if (key == 0 || book.FindRegistration(key) == nullptr) return;
  // Entries go first, while the key still identifies their registration.
  book.DeleteEntries(key, FALSE);
  book.UnRegister(key);
  key = 0;
}

// Works through a registration of its own, so the deletion comes from other table objects than the
// tree's. Sinks are told only if it succeeded, and while the entry they are pointed to still
// exists.
bool DeletePersonElsewhere(CAddressBook& book, long personId) {
  const WORD other = book.Register(nullptr, 0, nullptr, nullptr);
  CPersonEntry person(personId, book.GetAddressTable(other), book.GetGroupDataTable(other));
  const bool deleted = person.Delete(&book, nullptr) != FALSE;
  if (deleted) {
    tagADDR_NOTIF notif;
    std::memset(&notif, 0, sizeof notif);
    notif.ulEvent = AB_ENTRY_DELETED;
    notif.pEntry = &person;
    book.NotifySinks(&notif);
  }
  book.UnRegister(other);
  return deleted;
}

void ActAsHost(CAddressBook& book, HostAction action, HostWindow& host, long personId) {
  switch (action) {
    case HostAction::CloseOwner:
      // The registration ends before its window is destroyed; the cleared handles make a second
      // close harmless.
      EndTreeRegistration(book, host.key);
      if (host.window) DestroyWindow(host.window);
      host.window = host.tree = nullptr;
      break;
    case HostAction::EmptyTree:
      if (host.key) book.DeleteEntries(host.key, FALSE);
      break;
    case HostAction::Refill:
      if (host.key) book.RefillWithRestoredQVRoot(0, host.key, 0, FALSE);
      break;
    case HostAction::EndRegistration: EndTreeRegistration(book, host.key); break;
    case HostAction::MAPILogoff: book.MAPILogoff(nullptr); break;
    case HostAction::DeleteElsewhere: DeletePersonElsewhere(book, personId); break;
  }
}

}  // namespace contactbook::test
