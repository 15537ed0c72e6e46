// The plain exports, found by name in the built library and called through the pointers.
#include "named_exports.h"
#include "telclass_fixture.h"

namespace qv::telclass::test {
namespace {

using TelclassExports = TelclassTest;

// Looks up the library's plain functions by name, casts the addresses to function pointers and
// calls them, checking what they return or what they change in the application object. The casts
// must repeat the real parameter lists, since the compiler cannot check them.
TEST_F(TelclassExports, PlainFunctionsAreFoundByNameAndCalledThroughThePointer) {
  // The module handle returned here is used for the lookups below and is given back by FreeLibrary
  // at the end, after the last call through a pointer.
  HMODULE module = qv::test::expect_named_exports(
      TELCLASS_LIBRARY, {
          QV_NAMED_EXPORT(AfxGetTapiApp),
          QV_NAMED_EXPORT(AfxGetTapiLineApiVersion),
          QV_NAMED_EXPORT(AfxGetTapiLineExtVersion),
          QV_NAMED_EXPORT(AfxGetTapiPhoneApiVersion),
          QV_NAMED_EXPORT(AfxGetTapiPhoneExtVersion),
          QV_NAMED_EXPORT(AfxGetTapiHeap),
          QV_NAMED_EXPORT(TapiLineCallback),
          QV_NAMED_EXPORT(TapiPhoneCallback),
          QV_NAMED_EXPORT(PumpTapiWindowMessages),
      });
  ASSERT_NE(module, nullptr);
  auto find = [&](const char* name) { return qv::test::find_export(module, name); };

  EXPECT_EQ(reinterpret_cast<CTapiApp* (*)()>(find("AfxGetTapiApp"))(), app_.get());
  struct Version {
    const char* name;
    DWORD value;
  } versions[] = {
      {"AfxGetTapiLineApiVersion", 0x00010004},
      {"AfxGetTapiLineExtVersion", 0},
      {"AfxGetTapiPhoneApiVersion", 0x00010004},
      {"AfxGetTapiPhoneExtVersion", 0},
  };
  for (const Version& v : versions) {
    SCOPED_TRACE(v.name);
    auto* get = reinterpret_cast<DWORD (*)()>(find(v.name));
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(), v.value);
  }
  EXPECT_NE(reinterpret_cast<HANDLE (*)()>(find("AfxGetTapiHeap"))(), nullptr);

  using Callback = void (*)(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR);
  // Both flags start cleared, so finding them raised afterwards proves that the callbacks reached
  // the fixture's application object.
  app_->clear_reinit();
  reinterpret_cast<Callback>(find("TapiLineCallback"))(0, LINE_CREATE, 0, 0, 0, 0);
  EXPECT_TRUE(app_->DoesLineRequireReinit());
  reinterpret_cast<Callback>(find("TapiPhoneCallback"))(0, PHONE_STATE, 0, PHONESTATE_REINIT, 0, 0);
  EXPECT_TRUE(app_->DoesPhoneRequireReinit());
  EXPECT_TRUE(reinterpret_cast<BOOL (*)(HWND, LPARAM)>(find("PumpTapiWindowMessages"))(nullptr, TRUE));
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace qv::telclass::test
