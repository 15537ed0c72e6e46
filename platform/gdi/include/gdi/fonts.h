// Which fonts text is drawn with. Layer-internal C++ interface.
#pragma once

#include <filesystem>

namespace qv::gdi {

// Restricts every font to the files in `directory`, with the generic families (sans-serif,
// serif, monospace) bound to the DejaVu faces, so that metrics are the same on every machine
// (tests call it). Until it is called, the system's fontconfig set-up is used. Fonts already
// realised are dropped; false when the directory has no font.
bool pin_fonts(const std::filesystem::path& directory = "/usr/share/fonts/truetype/dejavu");

}  // namespace qv::gdi
