// The fax product's registry key and the path joiner, shared by the installation and the
// driver client.
#pragma once

#include "kernel/types.h"

namespace qv::faxutil {

inline constexpr const char* kFaxProductKey = "SOFTWARE\\Varnex Corporation\\Varnex Fax 2.0";
inline constexpr const char* kFaxPrinter = "Varnex Fax 2.0";

// An id that can name a client: 1 to FAXCLIENT_MAX_ID characters, no backslash (it would nest
// keys; an empty one would name the product key itself).
bool ValidFaxClientId(LPCSTR id);

// The default value of the product key, extended by "\" id and by "\" subkey when they are given
// and not empty; TRUE when it was read and fits (an invalid id reads nothing).
BOOL GetFaxAppRegistryValue(LPCSTR id, LPCSTR subkey, LPSTR buffer, int size);

// The product's default directory when it is absolute ("X:\..." or a native "/..."): where the
// installer library and the driver jobs' files are. A relative one would depend on the current
// directory.
BOOL GetAbsoluteDefaultDirectory(LPSTR buffer, int size);

// directory, one backslash, name, into a MAX_PATH buffer that may be either argument. An
// empty directory gives "\name". A result that does not fit leaves the buffer empty.
LPSTR MakePath(LPSTR result, LPCSTR directory, LPCSTR name);

}  // namespace qv::faxutil
