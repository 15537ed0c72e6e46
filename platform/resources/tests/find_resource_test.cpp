// FindResource and friends over data modules: ids, names, types, languages, and modules that are
// not valid resource modules.
#include <gtest/gtest.h>

#include <filesystem>

#include "debug_capture.h"
#include "kernel/errors.h"
#include "kernel/modules.h"
#include "kernel/module_data.h"
#include "module_handle.h"
#include "resources/lookup.h"
#include "resources/module_builder.h"
#include "resources/module_format.h"
#include "resources/resources.h"
#include "temp_root.h"

namespace qv::resources {
namespace {

using Bytes = std::vector<std::uint8_t>;
using qv::test::ModuleHandle;

// Gives a copy of the resource's bytes. When LockResource yields null the result is empty, so a
// failed load shows up as a mismatch in the caller and no null pointer is read.
Bytes resource_bytes(HMODULE module, HRSRC found) {
  HGLOBAL loaded = LoadResource(module, found);
  auto* p = static_cast<const std::uint8_t*>(LockResource(loaded));
  DWORD size = SizeofResource(module, found);
  return p ? Bytes(p, p + size) : Bytes{};
}

TEST(ResourceLookup, FindsByOrdinalNameAndNumberString) {
  ModuleHandle module(ModuleBuilder()
                          .add_rcdata(7, Bytes{1, 2, 3, 4})
                          .add_raw(u"SKIN", u"Default", 0, Bytes{5, 6, 7})
                          .add_raw(kTypeBitmap, u"Logo", 0, Bytes{8})
                          .load());
  ASSERT_TRUE(module.get());
  // A nonzero error marks a case that must fail; with 0 the bytes are compared instead.
  struct Case {
    LPCSTR type;
    LPCSTR name;
    Bytes bytes;    // when found
    DWORD error;    // when not
  };
  // "#7" is read as the ordinal 7, for types as well as names, and letter case is ignored. An
  // unknown type is reported as such even when the name is stored under another type: 7 exists as
  // RCDATA, but asking for it as a dialog gives the type error.
  const Case cases[] = {
      {RT_RCDATA, MAKEINTRESOURCE(7), {1, 2, 3, 4}, 0},
      {RT_RCDATA, "#7", {1, 2, 3, 4}, 0},
      {"#10", "#7", {1, 2, 3, 4}, 0},
      {"SKIN", "Default", {5, 6, 7}, 0},
      {"skin", "DEFAULT", {5, 6, 7}, 0},
      {RT_BITMAP, "logo", {8}, 0},
      {RT_RCDATA, "7", {}, ERROR_RESOURCE_NAME_NOT_FOUND},  // a name, not the ordinal
      {RT_RCDATA, MAKEINTRESOURCE(8), {}, ERROR_RESOURCE_NAME_NOT_FOUND},
      {"SKIN", "Other", {}, ERROR_RESOURCE_NAME_NOT_FOUND},
      {RT_DIALOG, MAKEINTRESOURCE(7), {}, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"SKINS", "Default", {}, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // An ordinal is a small number carried in a pointer, so building a std::string from it would
    // read from an invalid address.
    SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(LOWORD(c.name)) : std::string(c.name));
    // Cleared so that an error left by an earlier case cannot satisfy the check below.
    SetLastError(0);
    HRSRC found = FindResourceA(module.get(), c.name, c.type);
    if (c.error) {
      EXPECT_EQ(found, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      // find takes the type before the name, the opposite of FindResourceA.
      EXPECT_TRUE(find(module.get(), c.type, c.name).empty());
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(resource_bytes(module.get(), found), c.bytes);
      auto span = find(module.get(), c.type, c.name);
      EXPECT_EQ(Bytes(span.begin(), span.end()), c.bytes);
    }
  }
}

// The order shown is the exact language, its primary language with no sublanguage (the low 10
// bits, so 0x0807 gives 0x0007), neutral 0x0000, the user's default 0x0409, then whatever is
// stored. A request for neutral itself goes to the user's default first, even when a neutral
// resource exists.
TEST(ResourceLookup, PrefersExactThenNeutralThenAnyLanguage) {
  // Each resource's one byte says which language it was stored in.
  auto module_with = [](std::initializer_list<LANGID> languages) {
    ModuleBuilder b;
    // The language is stored as two bytes, high byte first: 0x0409 becomes 04 09, which the check
    // below joins again.
    for (LANGID lang : languages) b.add_raw(kTypeRcdata, 1, lang, Bytes{static_cast<std::uint8_t>(lang >> 8), static_cast<std::uint8_t>(lang)});
    return ModuleHandle(b.load());
  };
  struct Case {
    std::initializer_list<LANGID> stored;
    WORD requested;
    LANGID found;
  };
  const Case cases[] = {
      {{0x0407, 0x0000, 0x0409}, 0x0407, 0x0407},  // exact
      {{0x0407, 0x0000, 0x0409}, 0x0000, 0x0409},  // neutral asks for the user's default, en-US
      {{0x0407, 0x0000, 0x0409}, 0x0807, 0x0000},  // de-CH: no German neutral, so neutral
      {{0x0407, 0x0007, 0x0000}, 0x0807, 0x0007},  // de-CH: German neutral
      {{0x0407, 0x0409}, 0x040C, 0x0409},          // French: the user's default
      {{0x0407, 0x0009}, 0x0809, 0x0009},          // en-GB: English neutral
      {{0x0407}, 0x040C, 0x0407},                  // only one: any
  };
  for (const Case& c : cases) {
    ModuleHandle module = module_with(c.stored);
    HRSRC found = FindResourceExA(module.get(), RT_RCDATA, MAKEINTRESOURCE(1), c.requested);
    ASSERT_NE(found, nullptr);
    Bytes bytes = resource_bytes(module.get(), found);
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ((bytes[0] << 8) | bytes[1], c.found) << "requested " << std::hex << c.requested;
  }
}

TEST(ResourceLookup, InvalidModulesHaveNoResources) {
  Bytes good = ModuleBuilder().add_rcdata(1, Bytes{1, 2, 3}).to_bytes();
  // One missing byte is enough: the resource's data then runs past the end.
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes huge_count = good;
  // Bytes 12 to 15 hold the 32-bit resource count; all ones claims far more entries than the file
  // can hold.
  huge_count[12] = huge_count[13] = huge_count[14] = huge_count[15] = 0xFF;
  Bytes past_end = good;
  past_end[16 + 12] = 0xF0;  // data offset far beyond the file
  for (const Bytes& bytes : {truncated, huge_count, past_end}) {
    ModuleHandle module(qv::kernel::load_data_module(bytes, "hostile"));
    // Loading still succeeds with damaged bytes. The damage shows at lookup, as a data error and
    // not as a missing type or name.
    ASSERT_TRUE(module.get());
    SetLastError(0);
    EXPECT_EQ(FindResourceA(module.get(), MAKEINTRESOURCE(1), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    // Filled beforehand, so the empty string below proves that LoadStringA wrote a NUL although it
    // failed.
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(LoadStringA(module.get(), 1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
  }
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(1), RT_RCDATA), nullptr);
}

// A damaged module file is named with what is wrong, once however often it is loaded, and a host
// can ask for the same reason.
TEST(ResourceLookup, ADamagedModuleFileIsNamedWithItsFault) {
  qv::test::TempRoot root;
  const Bytes good = ModuleBuilder().add_rcdata(1, Bytes(64, 7)).to_bytes();
  const std::filesystem::path file = root.drive_c() / "QVRES.DLL";
  // Dropping 10 bytes leaves the header and entry whole but cuts into the 64 bytes of data.
  qv::test::write_file(file, std::string(good.begin(), good.end() - 10));
  // rfind with position 0 tests for a prefix. The text goes on with the offset, which the test
  // leaves open.
  EXPECT_EQ(qv::resources::module_file_problem(file).rfind("resource 1 of 1: its 64 bytes at offset ", 0), 0u)
      << qv::resources::module_file_problem(file);
  qv::test::DebugCapture debug;
  // Both passes load the same file and must fail alike, yet the count below allows a single
  // message for the two.
  for (int load = 0; load < 2; ++load) {
    ModuleHandle module(LoadLibraryA("C:\\QVRES.DLL"));
    ASSERT_TRUE(module.get());
    SetLastError(0);
    EXPECT_EQ(FindResourceA(module.get(), MAKEINTRESOURCE(1), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  }
  EXPECT_EQ(debug.count({"resources: " + file.string() + ": resource 1 of 1: its 64 bytes at offset ",
                         "run past the end of the file (" + std::to_string(good.size() - 10) + " bytes)"}),
            1u)
      << debug.all();
  // Nothing else may be reported either, such as a second message in other words.
  EXPECT_EQ(debug.lines.size(), 1u) << debug.all();
  // The same path is rewritten twice from here on, so the answer must follow the file's present
  // contents and not one remembered for the path. A sound file gives an empty string.
  qv::test::write_file(file, "");
  EXPECT_EQ(qv::resources::module_file_problem(file), "empty (0 bytes)");
  qv::test::write_file(file, std::string(good.begin(), good.end()));
  EXPECT_EQ(qv::resources::module_file_problem(file), "");
  EXPECT_EQ(qv::resources::module_file_problem(root.drive_c() / "NONE.DLL"), "missing");
}

TEST(ResourceLookup, FreedModuleHasNoResources) {
  HMODULE freed = ModuleBuilder().add_rcdata(1, Bytes{1}).add_string(1, u"old").load();
  // This lookup succeeds before the free, so anything kept from it must also stop working once the
  // module is gone.
  ASSERT_NE(FindResourceA(freed, MAKEINTRESOURCE(1), RT_RCDATA), nullptr);
  ASSERT_TRUE(FreeLibrary(freed));
  // Loaded right after the free and with the same ids: if it were given the old handle's value,
  // the lookups through freed would find its resources and the test would fail.
  ModuleHandle next(ModuleBuilder().add_rcdata(1, Bytes{2}).add_string(1, u"new").load());
  SetLastError(0);
  EXPECT_EQ(FindResourceA(freed, MAKEINTRESOURCE(1), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(LoadStringA(freed, 1, buffer, sizeof buffer), 0);
  EXPECT_EQ(resource_bytes(next.get(), FindResourceA(next.get(), MAKEINTRESOURCE(1), RT_RCDATA)), Bytes{2});
  EXPECT_EQ(LoadStringA(next.get(), 1, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "new");
}

// Both modules have the same shape, so a handle from a would also fit b if only its position were
// checked. It has to be tied to its own module.
TEST(ResourceLookup, HandlesOfAnotherModuleAreRefused) {
  ModuleHandle a(ModuleBuilder().add_rcdata(1, Bytes{1}).load());
  ModuleHandle b(ModuleBuilder().add_rcdata(1, Bytes{2}).load());
  HRSRC in_a = FindResourceA(a.get(), MAKEINTRESOURCE(1), RT_RCDATA);
  ASSERT_NE(in_a, nullptr);
  EXPECT_EQ(LoadResource(b.get(), in_a), nullptr);
  EXPECT_EQ(SizeofResource(b.get(), in_a), 0u);
  EXPECT_EQ(LoadResource(a.get(), nullptr), nullptr);
  // FreeResource returns FALSE for success, so this is the valid case and not another refusal.
  EXPECT_EQ(FreeResource(LoadResource(a.get(), in_a)), FALSE);
}

}  // namespace
}  // namespace qv::resources
