// The user area's Windows API in one include: windows and messages, dialogs, menus, message
// boxes, common dialogs, the controls, IME status and the 3-D controls library. The automation
// interface (user/automation.h) and the layer-internal headers are not included.
#pragma once

#include "user/commdlg.h"
#if __has_include("user/controls.h")  // the controls land beside the window manager
#include "user/controls.h"
#endif
#include "user/ctl3d.h"
#include "user/dialogs.h"
#include "user/ime.h"
#include "user/menus.h"
#include "user/msgbox.h"
#include "user/windows.h"
