// Message box styles and dialog command ids for AfxMessageBox: the user area's constants.
#pragma once

#include "user/msgbox_codes.h"
