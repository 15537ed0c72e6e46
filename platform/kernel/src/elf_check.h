// Whether a shared object lies within its file, checked before the dynamic linker maps it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv::kernel::detail {

// What is wrong with the bytes as a shared object of this machine, in words; empty when the
// header, the program headers, every loaded segment, the dynamic table and what it points at
// (string and symbol tables, relocations and where they write) lie within the file and its
// segments. The dynamic linker maps segments past a file's end (SIGBUS on first touch) and
// follows the dynamic table without a check, so this is asked first.
std::string shared_object_problem(std::span<const std::uint8_t> file);

}  // namespace qv::kernel::detail
