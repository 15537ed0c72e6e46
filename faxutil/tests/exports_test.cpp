// The plain exports, found by name in the built library and called through the pointers.
#include <gtest/gtest.h>

#include <string>

#include "cover_writer.h"
#include "faxutil/cover_page.h"
#include "faxutil/fax_driver.h"
#include "faxutil/fax_pages.h"
#include "named_exports.h"
#include "temp_root.h"

namespace {

// Loads the built library, checks that the listed exports are there, then looks functions up by
// their string names and calls them through pointers cast to the expected signatures. Apart from
// one cover file that the test writes, the calls get missing files, null handles or an unknown id,
// so what is checked is mostly the plain failure result of each function.
TEST(FaxutilExports, PlainFunctionsAreFoundByNameAndCalledThroughThePointer) {
  qv::test::TempRoot root;
  HMODULE module = qv::test::expect_named_exports(
      FAXUTIL_LIBRARY, {
          QV_NAMED_EXPORT(CountFaxPages),
          QV_NAMED_EXPORT(GetFaxDocumentTitle),
          QV_NAMED_EXPORT(PrintFaxPages),
          QV_NAMED_EXPORT(CreateFaxCoverPage),
          QV_NAMED_EXPORT(DrawFaxCoverPageThumbnail),
          QV_NAMED_EXPORT(IsQVPFile),
          QV_NAMED_EXPORT(RegisterFaxDriver),
          QV_NAMED_EXPORT(UnregisterFaxDriver),
          QV_NAMED_EXPORT(TrapFaxImages),
          QV_NAMED_EXPORT(UntrapFaxImages),
          QV_NAMED_EXPORT(IsFaxDriverBusy),
          QV_NAMED_EXPORT(GenerateFaxImages),
          QV_NAMED_EXPORT(InstallFaxApplication),
          QV_NAMED_EXPORT(UninstallFaxApplication),
          QV_NAMED_EXPORT(qvfaxutilCreateFaxRegistration),
      });
  ASSERT_NE(module, nullptr);
  // Nothing checks the casts applied to these results, so a change to an export's parameters must
  // be repeated by hand at its call below.
  auto find = [&](const char* name) { return qv::test::find_export(module, name); };

  // The one file that exists, so IsQVPFile has to give both answers: 1 here and 0 for the missing
  // name.
  qv::test::CoverWriter().block().save(root.drive_c() / "COVER.QVP");
  auto* is_cover = reinterpret_cast<int (*)(LPCSTR)>(find("IsQVPFile"));
  EXPECT_EQ(is_cover("C:\\COVER.QVP"), 1);
  EXPECT_EQ(is_cover("C:\\MISSING.QVP"), 0);
  EXPECT_EQ(reinterpret_cast<int (*)(LPCSTR)>(find("CountFaxPages"))("C:\\MISSING.TIF"), -1);
  // Filled beforehand to show that a failed title lookup returns 0 and also leaves the caller's
  // buffer untouched.
  char title[16] = "keep";
  EXPECT_EQ(reinterpret_cast<int (*)(LPCSTR, LPSTR, int)>(find("GetFaxDocumentTitle"))("C:\\MISSING.TIF", title,
                                                                                        sizeof title),
            0);
  EXPECT_STREQ(title, "keep");
  EXPECT_EQ(reinterpret_cast<int (*)(LPCSTR, LPCSTR, CoverPageFields*)>(find("CreateFaxCoverPage"))(
                "C:\\MISSING.QVP", "C:\\OUT.TIF", nullptr),
            0);
  EXPECT_EQ(reinterpret_cast<int (*)(CDC*, LPCSTR, int, int, CoverPageFields*)>(find("DrawFaxCoverPageThumbnail"))(
                nullptr, "C:\\MISSING.QVP", 10, 10, nullptr),
            0);
  const std::string long_printer(300, 'P');
  EXPECT_EQ(reinterpret_cast<int (*)(LPCSTR, LPCSTR, int, int)>(find("PrintFaxPages"))(long_printer.c_str(),
                                                                                      "C:\\MISSING.TIF", -1, -1),
            0);
  EXPECT_EQ(reinterpret_cast<int (*)(LPCSTR)>(find("UninstallFaxApplication"))("Nobody"), FAXINST_NOT_INSTALLED);
  EXPECT_EQ(reinterpret_cast<int (*)(HWND)>(find("IsFaxDriverBusy"))(nullptr), 0);
  // Comes last because the pointers found above point into the module and must not be called once
  // it is unloaded.
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
