// The class library's windows in one include: windows and command routing, device contexts and
// GDI objects, menus, dialogs and data exchange, property sheets, controls, frames and control bars, common dialogs.
#pragma once

#include "mfc/commdlg.h"
#include "mfc/controls.h"
#include "mfc/dc.h"
#include "mfc/dialog.h"
#include "mfc/frame.h"
#include "mfc/geometry.h"
#include "mfc/menu.h"
#include "mfc/propsheet.h"
#include "mfc/resids.h"
#include "mfc/wnd.h"
