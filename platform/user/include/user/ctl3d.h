// The 3-D controls library: every control already draws itself one way, so the calls change
// nothing; they succeed and are counted (qv::user::testing::ctl3d_calls).
#pragma once

#include "kernel/types.h"

#define CTL3D_ALL 0xffff

BOOL WINAPI Ctl3dRegister(HINSTANCE hinstApp);
BOOL WINAPI Ctl3dUnregister(HINSTANCE hinstApp);
BOOL WINAPI Ctl3dAutoSubclass(HINSTANCE hinstApp);
BOOL WINAPI Ctl3dSubclassCtl(HWND hwnd);
BOOL WINAPI Ctl3dSubclassDlg(HWND hwndDlg, WORD grbit);
BOOL WINAPI Ctl3dSubclassDlgEx(HWND hwndDlg, DWORD grbit);
BOOL WINAPI Ctl3dColorChange();
BOOL WINAPI Ctl3dEnabled();
