// Every API header of the GDI area (drawing, text, bitmaps, printing and the spooler).
// The layer-internal C++ interfaces (gdi/surface.h, gdi/fonts.h, gdi/printers.h, gdi/testing.h)
// are not included here.
#pragma once

#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "gdi/printing.h"
#include "gdi/spooler.h"
#include "gdi/text.h"
