// The driver client's internals that tests reach.
#pragma once

#include "kernel/types.h"

namespace qv::faxutil {

// GenerateFaxImages's result for a print command that failed with `shell` (32 or less).
int ShellResultCode(INT_PTR shell);

}  // namespace qv::faxutil
