// Every entry point of the library runs in the library's own module state: its application
// object, its resource handle (the product resource library once the service started).
#pragma once

#include "mfc/app.h"

#define CONTACTBOOK_MANAGE_STATE() AFX_MANAGE_STATE(AfxGetStaticModuleState())
