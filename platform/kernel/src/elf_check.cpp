// Checks a 64-bit little-endian ELF shared object against its file's size before dlopen.
#include "elf_check.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace qv::kernel::detail {
namespace {

// Walks a shared object held in memory and returns the first inconsistency in words, or an empty
// string. The checks go from the outside in: file header, program headers, dynamic table, strings,
// relocations, symbols. read_at copies structures out of the bytes, so their alignment does not
// matter, and Loads turns virtual addresses into file offsets. Many results of read_at and
// offset_of are dereferenced without a test because an earlier step has bounded them, so a check
// must stay ahead of the reads it covers.
template <typename T>
std::optional<T> read_at(std::span<const std::uint8_t> file, std::uint64_t offset) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

// Avoids offset + size, which can wrap: 0xFFFFFFFFFFFFFFF0 plus 0x20 would come out as 0x10 and
// seem to fit, whereas here the offset alone already exceeds the limit.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) { return offset <= limit && size <= limit - offset; }

std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

struct Loads {
  // Holds only PT_LOAD headers that passed the range, size and alignment checks.
  std::vector<Elf64_Phdr> segments;
  // Whether [address, address + size) lies in one segment's memory; with_file: in its bytes
  // from the file.
  bool holds(std::uint64_t address, std::uint64_t size, bool with_file) const {
    for (const Elf64_Phdr& p : segments) {
      // A segment's memory may run past its file bytes, and the rest is zero-filled. An address
      // there is held with with_file false but has no file offset.
      const std::uint64_t extent = with_file ? p.p_filesz : p.p_memsz;
      if (address >= p.p_vaddr && fits(address - p.p_vaddr, size, extent)) return true;
    }
    return false;
  }
  // The file offset of an address in a segment's file bytes.
  std::optional<std::uint64_t> offset_of(std::uint64_t address, std::uint64_t size) const {
    // With p_vaddr 0x2000 and p_offset 0x1000, address 0x2010 lies at file offset 0x1010.
    for (const Elf64_Phdr& p : segments)
      if (address >= p.p_vaddr && fits(address - p.p_vaddr, size, p.p_filesz)) return p.p_offset + (address - p.p_vaddr);
    return std::nullopt;
  }
};

}  // namespace

std::string shared_object_problem(std::span<const std::uint8_t> file) {
  const auto eh = read_at<Elf64_Ehdr>(file, 0);
  if (!eh) return "cut short: " + std::to_string(file.size()) + " bytes hold no whole ELF header";
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0) return "no ELF signature";
  if (eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_ident[EI_DATA] != ELFDATA2LSB || eh->e_machine != EM_X86_64)
    return "not a shared object of this machine (64-bit x86, little-endian)";
  if (eh->e_type != ET_DYN) return "not a shared object (ELF type " + std::to_string(eh->e_type) + ")";
  // The loop below steps by sizeof(Elf64_Phdr), so the file's own entry size has to match it.
  if (eh->e_phentsize != sizeof(Elf64_Phdr) || eh->e_phnum == 0)
    return "its program header table is damaged (entry size " + std::to_string(eh->e_phentsize) + ", " +
           std::to_string(eh->e_phnum) + " entries)";
  const std::uint64_t ph_size = std::uint64_t{eh->e_phnum} * sizeof(Elf64_Phdr);
  if (!fits(eh->e_phoff, ph_size, file.size()))
    return "its program headers (at " + hex(eh->e_phoff) + ", " + std::to_string(ph_size) +
           " bytes) lie past the end of the file (" + std::to_string(file.size()) + " bytes): it is cut short or damaged";
  // A file may have no section headers. Where it has them they commonly sit at its end, so this
  // catches a shortened file whose segments are still whole.
  if (eh->e_shnum != 0 &&
      (eh->e_shentsize != sizeof(Elf64_Shdr) ||
       !fits(eh->e_shoff, std::uint64_t{eh->e_shnum} * sizeof(Elf64_Shdr), file.size())))
    return "its section headers (at " + hex(eh->e_shoff) + ") lie past the end of the file (" +
           std::to_string(file.size()) + " bytes): it is cut short or damaged";

  Loads loads;
  std::optional<Elf64_Phdr> dynamic;
  for (std::uint16_t i = 0; i < eh->e_phnum; ++i) {
    // The whole table was found to fit above, so this read cannot fail.
    const Elf64_Phdr p = *read_at<Elf64_Phdr>(file, eh->e_phoff + std::uint64_t{i} * sizeof(Elf64_Phdr));
    if (p.p_type == PT_LOAD) {
      if (!fits(p.p_offset, p.p_filesz, file.size()))
        return "segment " + std::to_string(i) + " (bytes " + hex(p.p_offset) + " to " + hex(p.p_offset + p.p_filesz) +
               ") lies past the end of the file (" + std::to_string(file.size()) + " bytes): it is cut short";
      // More file bytes than memory makes no sense for a segment, and 1 << 47 is the end of the
      // user half of the address space with four-level paging on x86-64.
      if (p.p_filesz > p.p_memsz || !fits(p.p_vaddr, p.p_memsz, std::uint64_t{1} << 47))
        return "segment " + std::to_string(i) + " has a damaged size or address";
      // Segments are mapped by whole pages, so offset and address must leave the same remainder:
      // 0x1E10 and 0x3E10 both leave 0xE10 at alignment 0x1000.
      if (p.p_align > 1 && ((p.p_align & (p.p_align - 1)) != 0 || p.p_offset % p.p_align != p.p_vaddr % p.p_align))
        return "segment " + std::to_string(i) + " has a damaged alignment";
      loads.segments.push_back(p);
    } else if (p.p_type == PT_DYNAMIC) {
      dynamic = p;
    } else if (!fits(p.p_offset, p.p_filesz, file.size()) && p.p_filesz != 0) {
      return "program header " + std::to_string(i) + " points past the end of the file (" +
             std::to_string(file.size()) + " bytes): it is cut short";
    }
  }
  if (loads.segments.empty()) return "it has no loadable segment";
  if (!dynamic) return "it has no dynamic table";
  // Tested both ways because the loop below reads the table by file offset while the dynamic
  // linker reaches it by address.
  if (!fits(dynamic->p_offset, dynamic->p_filesz, file.size()) || !loads.holds(dynamic->p_vaddr, dynamic->p_filesz, true))
    return "its dynamic table lies outside its segments";

  // The dynamic table's entries that the linker follows.
  std::uint64_t strtab = 0, strsz = 0, symtab = 0, syment = sizeof(Elf64_Sym), rela = 0, relasz = 0, relaent = sizeof(Elf64_Rela);
  std::uint64_t jmprel = 0, pltrelsz = 0;
  bool has_strtab = false, has_symtab = false;
  std::vector<std::uint64_t> needed;
  bool ended = false;
  // Visits whole entries only; running out of them before DT_NULL leaves ended false, which is an
  // error.
  for (std::uint64_t at = 0; fits(at, sizeof(Elf64_Dyn), dynamic->p_filesz); at += sizeof(Elf64_Dyn)) {
    const Elf64_Dyn d = *read_at<Elf64_Dyn>(file, dynamic->p_offset + at);
    if (d.d_tag == DT_NULL) {
      ended = true;
      break;
    }
    const std::uint64_t v = d.d_un.d_val;
    switch (d.d_tag) {
      // These values are offsets into the string table. They are kept until the loop is over
      // because DT_STRSZ may come later than they do.
      case DT_NEEDED: case DT_SONAME: case DT_RUNPATH: case DT_RPATH: needed.push_back(v); break;
      case DT_STRTAB: strtab = v, has_strtab = true; break;
      case DT_STRSZ: strsz = v; break;
      case DT_SYMTAB: symtab = v, has_symtab = true; break;
      case DT_SYMENT: syment = v; break;
      case DT_RELA: rela = v; break;
      case DT_RELASZ: relasz = v; break;
      case DT_RELAENT: relaent = v; break;
      case DT_JMPREL: jmprel = v; break;
      case DT_PLTRELSZ: pltrelsz = v; break;
      case DT_PLTREL: if (v != DT_RELA) return "its dynamic table names a relocation kind this machine does not use"; break;
      case DT_REL: case DT_RELSZ: return "its dynamic table names a relocation kind this machine does not use";
      case DT_HASH: case DT_GNU_HASH: case DT_INIT: case DT_FINI: case DT_VERSYM: case DT_VERDEF: case DT_VERNEED:
      case DT_PLTGOT: case DT_INIT_ARRAY: case DT_FINI_ARRAY:
        // Tests just the first byte of the target, and against memory size, since it need not have
        // bytes in the file.
        if (!loads.holds(v, 1, false))
          return "its dynamic table entry " + std::to_string(d.d_tag) + " points outside its segments (" + hex(v) + ")";
        break;
      default: break;
    }
  }
  if (!ended) return "its dynamic table has no end";
  // A strsz of zero must be refused here, or the index strsz - 1 below would fall before the
  // table.
  if (!has_strtab || !has_symtab || !loads.holds(strtab, strsz, true) || strsz == 0)
    return "its string or symbol table lies outside its segments";
  const auto str_offset = loads.offset_of(strtab, strsz);
  // The closing NUL bounds every string in the table, so for a name it is enough to test that it
  // starts below strsz.
  if (file[*str_offset + strsz - 1] != 0) return "its string table does not end in a NUL";
  for (std::uint64_t name : needed)
    if (name >= strsz) return "its dynamic table names a string past its string table";
  if (syment != sizeof(Elf64_Sym) || relaent != sizeof(Elf64_Rela)) return "its symbol or relocation entries have a damaged size";
  // Symbols run from the symbol table to the string table, as the linker lays them out; every
  // relocation writes within a segment and names a symbol among them.
  if (!loads.holds(symtab, sizeof(Elf64_Sym), true)) return "its symbol table lies outside its segments";
  // The count comes from the distance between the tables: 0x300 bytes at 24 each make 32 symbols.
  // Zero means that the distance gives no count.
  const std::uint64_t symbols = strtab > symtab ? (strtab - symtab) / sizeof(Elf64_Sym) : 0;
  for (auto [table, size] : {std::pair{rela, relasz}, std::pair{jmprel, pltrelsz}}) {
    if (size == 0) continue;
    // Whole entries within a segment's file bytes are what let offset_of and read_at below be
    // dereferenced.
    if (size % sizeof(Elf64_Rela) != 0 || !loads.holds(table, size, true)) return "its relocations lie outside its segments";
    const std::uint64_t base = *loads.offset_of(table, size);
    for (std::uint64_t at = 0; at < size; at += sizeof(Elf64_Rela)) {
      const Elf64_Rela r = *read_at<Elf64_Rela>(file, base + at);
      // Eight bytes is the width of a 64-bit address slot. The slot may lie in zero-filled memory,
      // so file bytes are not required.
      if (!loads.holds(r.r_offset, 8, false))
        return "a relocation writes outside its segments (at " + hex(r.r_offset) + ")";
      const std::uint64_t sym = ELF64_R_SYM(r.r_info);
      if (symbols != 0 && sym >= symbols) return "a relocation names a symbol past its symbol table";
    }
  }
  // Only the first symbol was tested before; the loop needs the whole run in file bytes.
  if (symbols != 0 && !loads.holds(symtab, symbols * sizeof(Elf64_Sym), true)) return "its symbol table lies outside its segments";
  for (std::uint64_t i = 0; i < symbols; ++i) {
    const Elf64_Sym s = *read_at<Elf64_Sym>(file, *loads.offset_of(symtab, sizeof(Elf64_Sym)) + i * sizeof(Elf64_Sym));
    if (s.st_name >= strsz) return "a symbol's name lies past its string table";
    // Undefined symbols have no address here, absolute ones do not move with the segments, and
    // thread-local values are offsets into the TLS block, so none of these is compared with the
    // segments.
    if (s.st_shndx != SHN_UNDEF && s.st_shndx != SHN_ABS && ELF64_ST_TYPE(s.st_info) != STT_TLS && s.st_value != 0 &&
        !loads.holds(s.st_value, 1, false))
      return "a symbol points outside its segments (" + hex(s.st_value) + ")";
  }
  return {};
}

}  // namespace qv::kernel::detail
