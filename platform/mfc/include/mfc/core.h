// The whole core of the class library: objects and run-time classes, strings, collections,
// exceptions, files, archives, time, and the application and module state.
#pragma once

#include "mfc/app.h"
#include "mfc/archive.h"
#include "mfc/cmdtarget.h"
#include "mfc/collections.h"
#include "mfc/exceptions.h"
#include "mfc/file.h"
#include "mfc/fixed_alloc.h"
#include "mfc/msgbox_codes.h"
#include "mfc/object.h"
#include "mfc/string.h"
#include "mfc/time.h"
