// The text area's Windows API in one include: strings and characters, formatting, locale.
#pragma once

#include "text/format.h"
#include "text/locale.h"
#include "text/strings.h"
