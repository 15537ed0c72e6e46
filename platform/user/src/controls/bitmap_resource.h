// Bitmaps from RT_BITMAP resources, for image lists and toolbars.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "kernel/types.h"

namespace qv::user::controls {

// A colour bitmap made from DIB bytes as a bitmap resource holds them: a BITMAPINFOHEADER (or a
// larger header of that family), the colour table and the bits, uncompressed, 1 to 32 bits a
// pixel. Every size and offset is checked against the bytes; NULL when they do not add up, with
// what does not in `why` when given.
HBITMAP bitmap_from_dib(std::span<const std::uint8_t> bytes, std::string* why = nullptr);

// The named bitmap resource of a module (MAKEINTRESOURCE id or name); NULL when there is none
// or it cannot be read, and then the module's file is named with what is wrong on the debug
// output. The caller deletes the bitmap.
HBITMAP load_bitmap_resource(HINSTANCE module, LPCSTR name);

}  // namespace qv::user::controls
