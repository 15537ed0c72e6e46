// What keeps a text from serving as a printf format for the arguments a caller gives it, said in
// words for the notes that name a damaged resource.
#pragma once

#include <string>
#include <string_view>

namespace qv::text {

// What keeps fmt from taking the arguments kinds names, in order, as format_fits reads kinds ("" when
// it takes them): a conversion of another kind or past the last argument, one that format_fits
// refuses, or, with `every`, fewer conversions than arguments (a text meant to hold each argument
// has lost one).
std::string format_mismatch(const char* fmt, std::string_view kinds, bool every = true);

}  // namespace qv::text
