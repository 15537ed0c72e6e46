// Writing a whole fax document (layer-internal C++ interface, for the fax printer): one-bit
// pages as one Group 3 file, each page carrying the document name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/imaging.h"

namespace qv::imaging {

// Writes the pages (one-bit images, each at its own resolution) to `file`, replacing it. The
// file is complete only when this returns true; on failure it may hold some pages, and the
// caller removes it. *error gets the reason.
bool write_fax_document(const std::filesystem::path& file, const std::vector<const IMGIMAGE*>& pages,
                        const std::string& document, std::string* error);

}  // namespace qv::imaging
