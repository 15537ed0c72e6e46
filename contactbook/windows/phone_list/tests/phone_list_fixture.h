// A started address book with three persons (Ann Lee can be dialled, Bob Ray has a number the
// line cannot translate, Cy Zed has a pager and an e-mail default), the telephony simulator with
// one line, and a default PDF printer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service_fixture.h"
#include "telclass/telclass.h"

namespace contactbook::test {

class PhoneListTest : public ServiceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The printed jobs of the default printer, oldest first.
  std::vector<std::string> PrintedJobs(const std::string& printer = "PDF Printer") const;
  // pdfinfo's page count and pdftotext's text of a job.
  static int PageCount(const std::string& pdf);
  static std::string PdfText(const std::string& pdf);
  // pdftotext's words with their boxes in points (its -bbox page).
  static std::string PdfWordBoxes(const std::string& pdf);
  // The grey levels (0 black to 255 white, row by row) of a part of a job's first page, drawn at
  // `dpi` by pdftoppm without smoothing: `width` x `height` pixels from (x, y) of that drawing.
  static std::vector<unsigned char> PdfGreys(const std::string& pdf, int dpi, int x, int y, int width, int height);

  std::unique_ptr<CTapiApp> app_;
};

}  // namespace contactbook::test
