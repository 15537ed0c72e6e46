// What a host may do inside a loop that a command of the address book's windows opens: the
// actions the harnesses fire on entry to each loop, with the host's tree window and its
// registration.
#pragma once

#include "contactbook/address_book.h"

namespace contactbook::test {

enum class HostAction { CloseOwner, EmptyTree, Refill, EndRegistration, MAPILogoff, DeleteElsewhere };

inline constexpr HostAction kHostActions[] = {HostAction::CloseOwner,      HostAction::EmptyTree,
                                              HostAction::Refill,          HostAction::EndRegistration,
                                              HostAction::MAPILogoff,      HostAction::DeleteElsewhere};

const char* HostActionName(HostAction action);

// The host's window, the tree in it and the tree's registration (0 once ended).
struct HostWindow {
  HWND window = nullptr;
  HWND tree = nullptr;
  WORD key = 0;
};

// The action on the host's window and tree. Closing the window frees the tree's entries and ends
// its registration with it; the person is the one another program deletes.
void ActAsHost(CAddressBook& book, HostAction action, HostWindow& host, long personId);
// The tree's entries freed and its registration ended; the key becomes 0.
void EndTreeRegistration(CAddressBook& book, WORD& key);
// Another program deletes the person; its notification reaches this service. False when the
// person could not be deleted.
bool DeletePersonElsewhere(CAddressBook& book, long personId);

}  // namespace contactbook::test
