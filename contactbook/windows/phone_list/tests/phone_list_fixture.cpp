// The phone list tests' fixture.
#include "phone_list_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "gdi/printers.h"
#include "qvhelp/qvhelp.h"

namespace contactbook::test {

// Prepares an address book with three people, a running telephony app and a PDF printer, then lets
// tests inspect what was printed. People are stored before telephony starts, and the printer is
// added last. A test takes a path from PrintedJobs and hands it to the Pdf helpers or PageCount,
// which run command-line PDF tools through Output and parse their standard output.
void PhoneListTest::SetUp() {
  ASSERT_TRUE(Start());
  AddPeople({{{3, "Ann", "Lee", "Acme", {{0, "1", "206", "555-0199", "Office", 0}}}},
             {{4, "Bob", "Ray", "", {{0, "1234", "20", "5550199", "Home", 0}}}},
             {{5, "Cy", "Zed", "Acme", {{1, "1", "206", "555-0142", "Beeper", 3}}, "cy@example.com", "Mail", 8}}});
  app_ = StartTelephony(root_);
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer"));
}

void PhoneListTest::TearDown() { StopTelephony(app_); }

// Returns the oldest job first, with equal write times ordered by path. A printer without a spool
// directory gives an empty list.
std::vector<std::string> PhoneListTest::PrintedJobs(const std::string& printer) const {
  std::vector<std::filesystem::path> jobs;
  const auto dir = root_.path() / "spool" / printer;
  if (std::filesystem::exists(dir)) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".pdf") jobs.push_back(e.path());
    }
  }
  std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
    return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b) ||
           (std::filesystem::last_write_time(a) == std::filesystem::last_write_time(b) && a < b);
  });
  std::vector<std::string> out;
  for (const auto& p : jobs) out.push_back(p.string());
  return out;
}

namespace {

// Appends by byte count, so zero bytes in binary image data survive. A command that fails to run
// yields an empty string, as its exit status is not reported.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace

int PhoneListTest::PageCount(const std::string& pdf) {
  const std::string info = Output("pdfinfo '" + pdf + "' 2>/dev/null");
  const auto at = info.find("Pages:");
  // Skips the six characters of the label; atoi then passes over the padding, so "Pages:   2"
  // gives 2. Without the label the result is -1.
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PhoneListTest::PdfText(const std::string& pdf) { return Output("pdftotext -layout '" + pdf + "' - 2>/dev/null"); }

std::string PhoneListTest::PdfWordBoxes(const std::string& pdf) {
  return Output("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
}

std::vector<unsigned char> PhoneListTest::PdfGreys(const std::string& pdf, int dpi, int x, int y, int width,
                                                   int height) {
  // Renders page one only; the crop is in pixels at the given dpi.
  const std::string pgm =
      Output("pdftoppm -gray -aa no -aaVector no -f 1 -l 1 -r " + std::to_string(dpi) + " -x " + std::to_string(x) +
             " -y " + std::to_string(y) + " -W " + std::to_string(width) + " -H " + std::to_string(height) + " '" +
             pdf + "' 2>/dev/null");
  // "P5 <width> <height> 255" and one whitespace character, then a byte a pixel.
  int w = 0, h = 0, max = 0, header = 0;
  // %n is not counted in the result, hence 3. For a 4 by 2 crop the header takes 10 characters, so
  // the size must be 10 + 1 + 8 = 19.
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &max, &header) != 3 || w != width || h != height ||
      pgm.size() != static_cast<std::size_t>(header) + 1 + static_cast<std::size_t>(w) * h)
    return {};
  return {pgm.begin() + header + 1, pgm.end()};
}

}  // namespace contactbook::test
