// The MAPI layer: interfaces, data, buffers and the session call.
#pragma once

#include "mapi/buffers.h"
#include "mapi/codes.h"
#include "mapi/interfaces.h"
#include "mapi/props.h"
#include "mapi/session.h"
#include "mapi/unknown.h"
