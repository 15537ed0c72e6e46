// Whether a trace line of a level would be written now, for work done only to be traced.
#pragma once

#include "kernel/types.h"

namespace qv::contactbook {

bool TracePasses(WORD wLevel);

}  // namespace qv::contactbook
