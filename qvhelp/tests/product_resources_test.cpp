// The built product and skin resource libraries hold every string this library loads from them.
#include <string>

#include "kernel/modules.h"
#include "qvhelp/qvhelp.h"
#include "qvhelp_fixture.h"
#include "resources/resources.h"

namespace qvhelp::test {
namespace {

using ProductResources = QvhelpTest;

TEST_F(ProductResources, LibrariesHoldEveryStringTheHelperLoads) {
  const struct {
    const char* path;
    std::initializer_list<UINT> ids;
  } modules[] = {
      {QVHELP_PRODUCT_MODULE, {950, 951, 952, 902, 903, 904, 905, 906, 907, 908}},
      {QVHELP_SKIN_ADVANCED, {2101, 2102, 2103, 2104, 2105, 2106}},
      {QVHELP_SKIN_BASIC, {2101, 2102, 2103, 2104, 2105, 2106}},
  };
  for (const auto& m : modules) {
    SCOPED_TRACE(m.path);
    HMODULE module = LoadLibraryA(m.path);
    ASSERT_NE(module, nullptr);
    for (UINT id : m.ids) {
      char text[256];
      EXPECT_GT(LoadStringA(module, id, text, sizeof text), 0) << id;
    }
    FreeLibrary(module);
  }
}

// Each skin's dial translation has a replacement for every character it translates.
TEST_F(ProductResources, SkinTranslationSetsPairUp) {
  for (const char* path : {QVHELP_SKIN_ADVANCED, QVHELP_SKIN_BASIC}) {
    SCOPED_TRACE(path);
    HMODULE module = LoadLibraryA(path);
    ASSERT_NE(module, nullptr);
    for (UINT from : {2101u, 2103u}) {
      char a[256], b[256];
      EXPECT_EQ(LoadStringA(module, from, a, sizeof a), LoadStringA(module, from + 1, b, sizeof b));
    }
    FreeLibrary(module);
  }
}

}  // namespace
}  // namespace qvhelp::test
