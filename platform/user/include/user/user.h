// The user area's Windows API in one include: windows and messages, dialogs, menus, message
// boxes, common dialogs, the standard and common controls, rich edit, IME status and the 3-D
// controls library. The automation interface (user/automation.h) and the layer-internal headers
// (user/layer.h, user/testing.h) are not included.
#pragma once

#include "user/commctrl.h"
#include "user/commdlg.h"
#include "user/controls.h"
#include "user/ctl3d.h"
#include "user/dialogs.h"
#include "user/ime.h"
#include "user/menus.h"
#include "user/msgbox.h"
#include "user/richedit.h"
#include "user/windows.h"
