// CCmdTarget: the base of the application object and, with the window half, of every window.
// It remembers the module state it was made under, so that work done for it runs in that state.
#pragma once

#include "mfc/object.h"

class AFX_MODULE_STATE;

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget();
  ~CCmdTarget() override = default;

  AFX_MODULE_STATE* m_pModuleState;
};
