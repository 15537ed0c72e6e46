// LoadLibrary of data modules and shared objects, search and refusal, reference counts.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "kernel/errors.h"
#include "kernel/files.h"
#include "kernel/module_data.h"
#include "kernel/modules.h"
#include "kernel/paths.h"
#include "debug_capture.h"
#include "temp_root.h"

namespace {

// Loads modules through the Windows calls and checks what comes back: handles, bytes, paths, error
// codes and debug notes. The first tests place files on a temporary C: drive and follow search,
// refusal and reference counts. The rest reads the test shared object whole into a string and
// damages copies of it. For that, small helpers walk the 64-bit ELF layout from program header to
// dynamic table to file offset. A table pairs each damage with the words its note must hold, and
// one parameterised test writes the copy, expects refusal, then loads the intact bytes from the
// same path.
std::string resource_module(std::string_view payload) {
  return std::string(qv::kernel::kResourceModuleSignature) + std::string(payload);
}

}  // namespace

TEST(LoadLibrary, ResourceModuleLoadsAsDataFoundBySearch) {
  qv::test::TempRoot root;
  // Modules loaded elsewhere in the process may be live, so later counts are compared with this
  // one and not with fixed numbers.
  const std::size_t before = qv::kernel::live_module_count();
  qv::test::write_file(root.drive_c() / "windows" / "qvres.dll", resource_module("strings"));

  HMODULE m = LoadLibraryA("QVRES");  // ".DLL" added, found in the Windows directory
  ASSERT_NE(m, nullptr) << GetLastError();
  const auto data = qv::kernel::module_data(m);
  EXPECT_EQ(std::string(data.begin(), data.end()), resource_module("strings"));
  EXPECT_EQ(GetProcAddress(m, "anything"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  char path[MAX_PATH];
  // The length leaves out the terminator: "C:\" is 3, "windows\" 8 and "qvres.dll" 9, together 20.
  // The path has the case found on disk, not the "QVRES" that was asked for.
  EXPECT_EQ(GetModuleFileNameA(m, path, sizeof path), 20u);
  EXPECT_STREQ(path, "C:\\windows\\qvres.dll");
  // With room for 8, seven characters and the NUL fit. The result then equals the buffer size,
  // which is how a caller tells a cut path from a whole one.
  EXPECT_EQ(GetModuleFileNameA(m, path, 8), 8u);  // cut, still terminated
  EXPECT_STREQ(path, "C:\\wind");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  EXPECT_EQ(LoadLibraryA("c:\\WINDOWS\\QVRES.DLL"), m);  // the same file: the same module
  EXPECT_EQ(GetModuleHandleA("qvres.dll"), m);
  EXPECT_EQ(qv::kernel::live_module_count(), before + 1);
  // The two loads took two references and GetModuleHandleA took none. The first FreeLibrary
  // therefore leaves the module live, the second removes it and a third has nothing to release.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(qv::kernel::live_module_count(), before + 1);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(qv::kernel::live_module_count(), before);
  EXPECT_FALSE(FreeLibrary(m));
  // The handle is stale here, so the lookup has to go by the modules still known and must not
  // follow the handle itself.
  EXPECT_TRUE(qv::kernel::module_data(m).empty());
  EXPECT_EQ(GetModuleHandleA("qvres.dll"), nullptr);
}

TEST(LoadLibrary, SharedObjectLoadsByAbsolutePathOnly) {
  qv::test::TempRoot root;
  const std::string windows_path = qv::kernel::to_windows(QV_TEST_MODULE);
  HMODULE m = LoadLibraryA(windows_path.c_str());
  ASSERT_NE(m, nullptr) << GetLastError();
  EXPECT_TRUE(qv::kernel::module_data(m).empty());
  // The cast checks nothing: the signature written here has to match the function in the test
  // module.
  auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(m, "qv_test_module_answer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(m, "missing_symbol"), nullptr);
  // An ordinal is a small number in a pointer's place. The lookup must recognise it before
  // treating it as a string, or it would read from address 3.
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(3)), nullptr);  // no ordinals
  EXPECT_EQ(LoadLibraryA(QV_TEST_MODULE), m);  // the native spelling of the same path
  // One release for each of the two loads above, although both gave the same handle.
  FreeLibrary(m);
  FreeLibrary(m);

  // Names the native loader would find on its own search path are never handed to it.
  for (const char* bare : {"libc.so.6", "libm.so.6", "libdl.so.2"}) {
    EXPECT_EQ(LoadLibraryA(bare), nullptr) << bare;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << bare;
  }
  EXPECT_EQ(LoadLibraryA("C:\\missing\\QVINST32.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // A relative name is resolved to the absolute file first (here: in the current directory).
  std::filesystem::create_directories(root.drive_c() / "fax");
  std::filesystem::copy_file(QV_TEST_MODULE, root.drive_c() / "fax" / "QVINST32.DLL");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\FAX"));
  HMODULE by_name = LoadLibraryA("qvinst32");
  ASSERT_NE(by_name, nullptr);
  char path[MAX_PATH];
  GetModuleFileNameA(by_name, path, sizeof path);
  // The reported path follows the disk: the folder is "fax" although the current directory was set
  // as "C:\FAX", and the name has the extension and case of the file although "qvinst32" was asked
  // for.
  EXPECT_STREQ(path, "C:\\fax\\QVINST32.DLL");
  EXPECT_NE(GetProcAddress(by_name, "qv_test_module_answer"), nullptr);
  FreeLibrary(by_name);
}

TEST(LoadLibrary, OtherFilesAreRefusedUnlessLoadedAsData) {
  qv::test::TempRoot root;
  qv::test::write_file(root.drive_c() / "notes.dll", "not a module");
  qv::test::write_file(root.drive_c() / "empty.dll", "");
  {
    // The file is named with why it is no module, once however often it is tried.
    qv::test::DebugCapture debug;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(LoadLibraryA("C:\\NOTES.DLL"), nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    }
    EXPECT_EQ(LoadLibraryA("C:\\EMPTY.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(debug.count({"LoadLibrary: " + (root.drive_c() / "notes.dll").string() +
                           ": neither a resource module (no signature) nor a library this system loads ("}),
              1u)
        << debug.all();
    EXPECT_EQ(debug.count({"LoadLibrary: " + (root.drive_c() / "empty.dll").string() + ": empty (0 bytes)"}), 1u)
        << debug.all();
    // Three failed loads of two files leave two lines in all, so the repeated try added none and
    // nothing else was noted.
    EXPECT_EQ(debug.lines.size(), 2u) << debug.all();
  }
  // The file refused above is accepted under this flag, so the refusal must not be remembered
  // against the path. Its 12 bytes come back without any signature being asked for.
  HMODULE m = LoadLibraryExA("C:\\NOTES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(qv::kernel::module_data(m).size(), 12u);
  EXPECT_EQ(GetProcAddress(m, "main"), nullptr);
  FreeLibrary(m);
}

TEST(LoadLibrary, InMemoryModulesAndTheHostModule) {
  const std::size_t before = qv::kernel::live_module_count();
  const std::string bytes = resource_module("x");
  HMODULE m = qv::kernel::load_data_module({bytes.begin(), bytes.end()}, "builder");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(qv::kernel::module_data(m).size(), bytes.size());
  // "MZ" opens a Windows executable, but without the resource signature the bytes are refused. The
  // count on the next line shows that the refused load left no module behind.
  EXPECT_EQ(qv::kernel::load_data_module({'M', 'Z'}, "pe"), nullptr);
  EXPECT_EQ(qv::kernel::live_module_count(), before + 1);
  FreeLibrary(m);
  EXPECT_EQ(qv::kernel::live_module_count(), before);

  HMODULE host = GetModuleHandleA(nullptr);
  ASSERT_NE(host, nullptr);
  char path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
  // Compared as a native path, since the running program may lie anywhere, and in canonical form,
  // since symbolic links would make equal files look different.
  EXPECT_EQ(qv::kernel::to_native(path), std::filesystem::canonical("/proc/self/exe"));
  EXPECT_TRUE(FreeLibrary(host));  // never actually freed
  EXPECT_EQ(GetModuleHandleA(nullptr), host);
  EXPECT_TRUE(qv::kernel::module_data(host).empty());
}

namespace {

// A file that cannot be opened gives an empty string and no error; the size check in the damage
// test catches that.
std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites a field in place, in the machine's own byte order. T sets how many bytes change, so
// callers name it to match the field's width. The copy works at unaligned offsets but checks no
// bounds: at + sizeof(T) must lie within the string.
template <typename T>
void put(std::string& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The reading twin of put, with the same demand on the offset. T cannot be deduced here, so each
// call names it.
template <typename T>
T get(const std::string& bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The file offset of the first program header of a type.
std::size_t program_header(const std::string& elf, std::uint32_t type) {
  // In the ELF header, offset 32 holds where the program headers start and offset 56 holds how
  // many there are. The 56 in the loop is something else: the size of one entry, whose first four
  // bytes are its type.
  const auto phoff = get<std::uint64_t>(elf, 32);
  const auto phnum = get<std::uint16_t>(elf, 56);
  for (std::uint16_t i = 0; i < phnum; ++i)
    if (get<std::uint32_t>(elf, phoff + i * 56u) == type) return phoff + i * 56u;
  // Zero can mean "none", because the ELF header itself lies there. Callers add field offsets
  // without testing for it, so the module must have the type they ask for.
  return 0;
}

// The file offset of the value of the first dynamic entry with a tag, and of its tag.
std::size_t dynamic_value(const std::string& elf, std::int64_t tag) {
  const auto dyn = get<std::uint64_t>(elf, program_header(elf, 2) + 8);  // p_offset of PT_DYNAMIC
  for (std::size_t at = dyn;; at += 16) {
    // An entry is an 8-byte tag followed by an 8-byte value, so callers subtract 8 from the result
    // to reach the tag. Testing for the wanted tag before the end mark lets a search for tag 0
    // find the end mark itself.
    if (get<std::int64_t>(elf, at) == tag) return at + 8;
    // The end mark is the loop's sole stop, so offsets must be looked up while the table is still
    // intact.
    if (get<std::int64_t>(elf, at) == 0) return 0;
  }
}

// The file offset of an address in the first loadable segment that holds it.
std::size_t file_offset(const std::string& elf, std::uint64_t address) {
  const auto phoff = get<std::uint64_t>(elf, 32);
  for (std::uint16_t i = 0; i < get<std::uint16_t>(elf, 56); ++i) {
    const std::size_t ph = phoff + i * 56u;
    const auto vaddr = get<std::uint64_t>(elf, ph + 16), filesz = get<std::uint64_t>(elf, ph + 32);
    // Only loadable segments (type 1) count, and only the bytes they have in the file, not memory
    // that is filled with zeros. With a segment at address 0x2000, file offset 0x1000 and size
    // 0x500, address 0x2010 gives 0x1010.
    if (get<std::uint32_t>(elf, ph) == 1 && address >= vaddr && address < vaddr + filesz)
      return get<std::uint64_t>(elf, ph + 8) + (address - vaddr);
  }
  return 0;
}

// Returns the value itself where dynamic_value returns its place. The tag must be present: a
// missing one would read the file's first eight bytes.
std::uint64_t dynamic(const std::string& elf, std::int64_t tag) { return get<std::uint64_t>(elf, dynamic_value(elf, tag)); }

// The file offset of the dynamic symbol that names an exported function (Elf64_Sym, 24 bytes).
std::size_t exported_symbol(const std::string& elf) {
  // Tag 6 is the symbol table and tag 5 the string table. No tag gives the number of symbols, so
  // the walk ends where the strings begin, which relies on the linker placing them right after the
  // symbols.
  const std::size_t symtab = file_offset(elf, dynamic(elf, 6)), strtab = file_offset(elf, dynamic(elf, 5));
  for (std::size_t at = symtab; at < strtab; at += 24)
    if (elf.compare(strtab + get<std::uint32_t>(elf, at), 21, "qv_test_module_answer") == 0) return at;
  return 0;
}

// One way to break a shared object. The function takes its string by value, so every case edits a
// copy of its own and the intact bytes stay usable.
struct SharedObjectDamage {
  // Becomes the end of the test's name, so gtest needs it unique and made of letters, digits or
  // underscores.
  const char* name;
  // Makes the damaged copy of a whole shared object.
  std::string (*damage)(std::string elf);
  const char* said;  // what the note says is wrong
};

// The cuts near the start follow the layout: the ELF header is 64 bytes, so 40 ends inside it, 64
// leaves it alone and 100 ends inside the first 56-byte program header after it. The lambdas
// capture nothing, which lets them convert to the plain function pointer.
const SharedObjectDamage kSharedObjectDamage[] = {
    {"CutInTheHeader", [](std::string e) { return e.substr(0, 40); }, "cut short: 40 bytes hold no whole ELF header"},
    {"CutInTheProgramHeaders", [](std::string e) { return e.substr(0, 100); }, "its program headers"},
    {"CutInTheFirstSegment", [](std::string e) { return e.substr(0, 2000); }, "past the end of the file (2000 bytes)"},
    {"CutInHalf", [](std::string e) { return e.substr(0, e.size() / 2); }, "past the end of the file"},
    {"OneByteShort", [](std::string e) { return e.substr(0, e.size() - 1); }, "past the end of the file"},
    {"ProgramHeaderOffsetHuge",
     [](std::string e) {
       // Far past the file, yet small enough that adding the table's size does not wrap around 64
       // bits.
       put<std::uint64_t>(e, 32, 0x7fffffffffffULL);
       return e;
     },
     "its program headers"},
    {"ProgramHeaderCountHuge",
     [](std::string e) {
       // 65535 entries of 56 bytes need 3,669,960 bytes; the case counts on the module being
       // smaller.
       put<std::uint16_t>(e, 56, 0xffff);
       return e;
     },
     "its program headers"},
    {"SegmentSizeHuge",
     [](std::string e) {
       put<std::uint64_t>(e, program_header(e, 1) + 32, 0x7fffffffULL);  // p_filesz of the first PT_LOAD
       return e;
     },
     "lies past the end of the file"},
    {"DynamicTableOffsetHuge",
     [](std::string e) {
       put<std::uint64_t>(e, program_header(e, 2) + 16, 0x7fffffffULL);  // p_vaddr of PT_DYNAMIC
       return e;
     },
     "its dynamic table lies outside its segments"},
    {"OnlyTheHeader", [](std::string e) { return e.substr(0, 64); }, "its program headers (at 0x40, "},
    {"ProgramHeaderEntrySizeDamaged",
     [](std::string e) {
       put<std::uint16_t>(e, 54, 55);  // e_phentsize
       return e;
     },
     "its program header table is damaged (entry size 55, "},
    {"NoteHeaderPastTheEnd",
     [](std::string e) {
       // The boundary itself: an offset equal to the file size is the first one with no byte
       // behind it.
       put<std::uint64_t>(e, program_header(e, 4) + 8, e.size());  // p_offset of PT_NOTE
       return e;
     },
     "points past the end of the file"},
    {"DynamicTableWithoutItsEnd",
     [](std::string e) {
       // Every entry from DT_NULL to the end of PT_DYNAMIC's bytes made DT_DEBUG.
       const std::size_t ph = program_header(e, 2);
       const auto end = get<std::uint64_t>(e, ph + 8) + get<std::uint64_t>(e, ph + 32);
       // Linkers can leave spare empty entries after the first, and each would serve as an end, so
       // all of them are overwritten.
       for (std::size_t at = dynamic_value(e, 0) - 8; at + 16 <= end; at += 16) put<std::int64_t>(e, at, 21);
       return e;
     },
     "its dynamic table has no end"},
    {"AnotherMachine",
     [](std::string e) {
       put<std::uint16_t>(e, 18, 183);  // e_machine: 64-bit ARM
       return e;
     },
     "not a shared object of this machine"},
    {"SegmentAlignmentNotAPowerOfTwo",
     [](std::string e) {
       // One bit too many: 0x1001 & 0x1000 is not zero, as it would be for a power of two.
       put<std::uint64_t>(e, program_header(e, 1) + 48, 0x1001);  // p_align of the first PT_LOAD
       return e;
     },
     "has a damaged alignment"},
    {"NoStringTable",
     [](std::string e) {
       // Hides the entry by changing its tag, 8 bytes before the value. A missing table is
       // expected to give the same note as one that lies outside.
       put<std::int64_t>(e, dynamic_value(e, 5) - 8, 21);  // DT_STRTAB's tag made DT_DEBUG
       return e;
     },
     "its string or symbol table lies outside its segments"},
    {"StringTableWithoutItsEnd",
     [](std::string e) {
       // Without this NUL, a name at the end of the table would be read on into whatever follows.
       e[file_offset(e, dynamic(e, 5)) + dynamic(e, 10) - 1] = 'x';  // the last byte of DT_STRTAB, DT_STRSZ long
       return e;
     },
     "its string table does not end in a NUL"},
    {"SymbolEntrySizeDamaged",
     [](std::string e) {
       // A symbol and a relocation with addend are both 24 bytes, so 23 here and in the next case
       // is one short.
       put<std::uint64_t>(e, dynamic_value(e, 11), 23);  // DT_SYMENT
       return e;
     },
     "its symbol or relocation entries have a damaged size"},
    {"RelocationEntrySizeDamaged",
     [](std::string e) {
       put<std::uint64_t>(e, dynamic_value(e, 9), 23);  // DT_RELAENT
       return e;
     },
     "its symbol or relocation entries have a damaged size"},
    {"PlainRelocationsNamed",
     [](std::string e) {
       // An existing entry is reused, so the table neither grows nor moves, and the module must
       // have one. Its count is only a hint to the dynamic linker, while x86-64 takes relocations
       // with addends and no plain ones.
       const std::size_t count = dynamic_value(e, 0x6ffffff9);  // DT_RELACOUNT made DT_PLTREL = DT_REL
       put<std::int64_t>(e, count - 8, 20);
       put<std::uint64_t>(e, count, 17);
       return e;
     },
     "names a relocation kind this machine does not use"},
    {"SymbolTableOutsideSegments",
     [](std::string e) {
       put<std::uint64_t>(e, dynamic_value(e, 6), 0x7fffffffULL);  // DT_SYMTAB
       return e;
     },
     "its symbol table lies outside its segments"},
    {"RelocationsOutsideSegments",
     [](std::string e) {
       put<std::uint64_t>(e, dynamic_value(e, 7), 0x7fffffffULL);  // DT_RELA
       return e;
     },
     "its relocations lie outside its segments"},
    {"RelocationNamesTheSymbolPastTheLast",
     [](std::string e) {
       // The symbols run from DT_SYMTAB to DT_STRTAB; the first relocation names the one after.
       const std::uint64_t symbols = (dynamic(e, 5) - dynamic(e, 6)) / 24;
       // The upper 32 bits name the symbol and the lower ones the kind. A relative relocation
       // needs no symbol, so the number has to be checked whatever the kind.
       put<std::uint64_t>(e, file_offset(e, dynamic(e, 7)) + 8, symbols << 32 | 8);  // r_info, R_X86_64_RELATIVE
       return e;
     },
     "a relocation names a symbol past its symbol table"},
    {"SymbolNameJustPastTheStringTable",
     [](std::string e) {
       // Valid name offsets run from 0 to the table's size less one, so the size itself is the
       // first bad one.
       put<std::uint32_t>(e, exported_symbol(e), static_cast<std::uint32_t>(dynamic(e, 10)));  // st_name = DT_STRSZ
       return e;
     },
     "a symbol's name lies past its string table"},
    {"SymbolOutsideSegments",
     [](std::string e) {
       put<std::uint64_t>(e, exported_symbol(e) + 8, 0x7fffffffULL);  // st_value
       return e;
     },
     "a symbol points outside its segments (0x7fffffff)"},
    {"SecondHalfIsTheFirstAgain",
     [](std::string e) {
       // Keeps the length: 7 bytes would become 3 + 4. A check of the file's size against its
       // headers therefore finds nothing wrong, and the expected words leave open which later
       // check refuses it.
       const std::size_t half = e.size() / 2;
       return e.substr(0, half) + e.substr(0, e.size() - half);
     },
     "a damaged library"},
};

class SharedObjectChecks : public ::testing::TestWithParam<SharedObjectDamage> {};

// A shared object that does not lie within its file is refused before the dynamic linker maps
// it (which faults past a file's end), its file named with what is wrong; the whole one loads.
TEST_P(SharedObjectChecks, DamagedSharedObjectIsNamedAndNeverMapped) {
  qv::test::TempRoot root;
  const std::string whole = read_bytes(QV_TEST_MODULE);
  // The fixed cuts, the longest at 2000 bytes, have to fall well inside the module; an unreadable
  // module, being empty, also stops here.
  ASSERT_GT(whole.size(), 4000u);
  const std::filesystem::path file = root.drive_c() / "QVINST32.DLL";
  qv::test::write_file(file, GetParam().damage(whole));
  {
    qv::test::DebugCapture debug;
    EXPECT_EQ(LoadLibraryA("C:\\QVINST32.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(debug.count({"LoadLibrary: " + file.string() + ": a damaged library: ", GetParam().said}), 1u)
        << debug.all();
  }
  // The same path now holds the intact bytes. Loading them shows that the damage caused the
  // refusal and that the refusal does not stick to the path.
  qv::test::write_file(file, whole);
  HMODULE m = LoadLibraryA("C:\\QVINST32.DLL");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddress(m, "qv_test_module_answer"), nullptr);
  FreeLibrary(m);
}

INSTANTIATE_TEST_SUITE_P(Damage, SharedObjectChecks, ::testing::ValuesIn(kSharedObjectDamage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
