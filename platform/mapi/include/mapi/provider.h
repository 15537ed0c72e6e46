// The address book provider behind MAPILogonEx: containers, mail users and distribution lists
// served from a text file (format in platform/mapi/README.md). Layer-internal C++ interface for
// the demo host and tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mapi/interfaces.h"

namespace qv::mapi {

// The platform root's address book file, "mapiab.txt".
std::filesystem::path address_book_file();

// Opens a session on the provider over `file` (a missing file is an empty address book).
// MAPILogonEx does this for address_book_file().
HRESULT open_session(const std::filesystem::path& file, LPMAPISESSION* session);

// Why `file` cannot serve as an address book although it exists: "line N: what" for a record that
// breaks the format, "empty (0 bytes): ..." for an empty file, "cannot be read"; "" when it is
// missing or sound. Logging on to such a file fails with MAPI_E_CORRUPT_DATA.
std::string address_book_problem(const std::filesystem::path& file);

// The entry ID of the entry numbered `id` in the file, of object type MAPI_ABCONT, MAPI_MAILUSER
// or MAPI_DISTLIST (id 0 with MAPI_ABCONT is the root container).
std::vector<BYTE> entry_id(ULONG object_type, ULONG id);

// The template that IABContainer::CreateEntry and IDistList::CreateEntry take to make a new
// entry of object type MAPI_MAILUSER or MAPI_DISTLIST.
std::vector<BYTE> template_entry_id(ULONG object_type);

// Table notifications reach a sink from the message loop of the thread that advised it (through
// a hidden window). This runs the calling thread's queued notifications at once, for a caller
// that does not pump messages.
void deliver_notifications();

}  // namespace qv::mapi
