// The fax utility's cover-page road: a sample cover page stored with the library's own drawing
// objects, recognised as a cover page, rendered with the host's 26 field values into a fax
// image, and drawn as a thumbnail into a memory bitmap saved as a BMP file.
#include <cstring>
#include <string>

#include "faxutil/cover_page.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "mfc/archive.h"
#include "mfc/collections.h"
#include "mfc/dc.h"
#include "mfc/file.h"
#include "road.h"

namespace qvhost {
namespace {

// A cover-page file: the signature, the header values and the objects in the archive's form,
// as the cover-page editor writes one.
bool WriteSampleCover(const std::string& path) {
  CLineInfo rule(1, 1.0, PS_SOLID, CPoint(100, 300));
  rule.m_ptEnd = {1628, 300};
  CRectInfo box(2, 2.0, PS_SOLID, LTGRAY_BRUSH, COVER_SHAPE_ROUNDED, CPoint(100, 1700));
  box.m_ptEnd = {1628, 2100};
  CEllipseInfo seal(3, 1.0, PS_SOLID, NULL_BRUSH, COVER_SHAPE_PLAIN, CPoint(1350, 60));
  seal.m_ptEnd = {1600, 260};
  CPolyInfo tick(4, 3.0, PS_SOLID, CPoint(1400, 160));
  tick.m_pPoints[1] = {1460, 220};
  tick.AddToArray(CPoint(1560, 90));

  CTextInfo title(5, 0.0, PS_SOLID, NULL_BRUSH, COVER_SHAPE_NO_OUTLINE, 0, 0, CPoint(100, 80));
  title.m_ptEnd = {1300, 260};
  title.m_lfFont.lfWeight = FW_BOLD;
  std::strcpy(title.m_lfFont.lfFaceName, "DejaVu Sans");
  title.m_dPointSize = 36;
  title.m_strText = "FAX";

  CObList objects;
  objects.AddTail(&rule);
  objects.AddTail(&box);
  objects.AddTail(&seal);
  objects.AddTail(&tick);
  objects.AddTail(&title);
  // Field texts: recipient, sender, subject and the note, each in a frame of its own.
  static constexpr int kFields[][2] = {{32820, 400}, {32829, 600}, {32822, 800}, {32837, 1750}};
  CTextInfo fields[4];
  for (int i = 0; i < 4; ++i) {
    CTextInfo& t = fields[i];
    t.m_nShape = i == 3 ? COVER_SHAPE_NO_OUTLINE : COVER_SHAPE_PLAIN;
    t.m_nFill = NULL_BRUSH;
    t.m_ptStart = {100, kFields[i][1]};
    t.m_ptEnd = {1628, kFields[i][1] + (i == 3 ? 300 : 150)};
    std::strcpy(t.m_lfFont.lfFaceName, "DejaVu Sans");
    t.m_dPointSize = i == 3 ? 12 : 16;
    t.m_dMargin = 12;
    t.m_nFieldKind = kFields[i][0];
    objects.AddTail(&t);
  }

  CFile file;
  if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) return false;
  CArchive ar(&file, CArchive::store);
  ar << CString("Pellam Development Corp.") << static_cast<DWORD>(0x00010000) << static_cast<DWORD>(1728)
     << static_cast<DWORD>(2200) << static_cast<WORD>(objects.GetCount());
  for (POSITION pos = objects.GetHeadPosition(); pos;) ar << objects.GetNext(pos);
  ar.Close();
  file.Close();
  return true;
}

// A thumbnail of the cover page in a white 24-bit bitmap of w x h, written as a BMP file.
bool SaveThumbnail(const std::string& cover, const std::string& path, int w, int h, CoverPageFields* fields) {
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return false;
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc.GetSafeHdc(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  HGDIOBJ old = SelectObject(dc.GetSafeHdc(), bitmap);
  PatBlt(dc.GetSafeHdc(), 0, 0, w, h, WHITENESS);
  const bool drawn = DrawFaxCoverPageThumbnail(&dc, cover.c_str(), w, h, fields) == 1;
  GdiFlush();
  SelectObject(dc.GetSafeHdc(), old);

  const DWORD row = static_cast<DWORD>((w * 3 + 3) & ~3), size = row * static_cast<DWORD>(h);
  BITMAPFILEHEADER header{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) + size, 0,
                          0, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))};
  CFile file;
  bool written = drawn && file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite);
  if (written) {
    file.Write(&header, sizeof header);
    file.Write(&bmi.bmiHeader, sizeof bmi.bmiHeader);
    file.Write(bits, size);
    file.Close();
  }
  DeleteObject(bitmap);
  return written;
}

}  // namespace

bool demo_faxutil(Road& road) {
  road.section("faxutil: cover pages");
  const std::string dir = std::string(kInstallDir) + "\\COVERS";
  const std::string cover = dir + "\\SAMPLE.QVP";
  const std::string image = std::string(kInstallDir) + "\\COVER.TIF";
  CreateDirectoryA(dir.c_str(), nullptr);
  if (!road.check(WriteSampleCover(cover), "write the sample cover page")) return false;
  road.step("sample cover page %s: IsQVPFile %d", qv::kernel::to_native(cover).string().c_str(),
            IsQVPFile(cover.c_str()));

  CoverPageFields values;
  const char* texts[26] = {"Ada Lovelace", "Charles Babbage", "Quarterly figures", "Analytical Engines Ltd.",
                           "+44 20 7946 0000", "+44 20 7946 0001", "London", "Difference Engines plc",
                           "+44 20 7946 0100", "+44 20 7946 0101", "2", "18 December 2026", "Marylebone",
                           "Dorset Street", "NW1", "United Kingdom", "ada@example.org", "charles@example.org",
                           "Ref. 1843", "Urgent", "Please reply", "For review", "Confidential", "Page 1 of 2",
                           "Sent by the demo host",
                           "The figures you asked for follow on the next page. The engine's tables were "
                           "checked twice; the notes on the Bernoulli numbers are attached."};
  for (int i = 0; i < 26; ++i) values.Field[i] = texts[i];
  road.check(CreateFaxCoverPage(cover.c_str(), image.c_str(), &values) == 1, "render the cover page");
  road.step("fax image (1728 x 2200, one bit, Group 3, 204 x 196 dpi): %s",
            qv::kernel::to_native(image).string().c_str());
  const std::string thumbnail = std::string(kInstallDir) + "\\COVER.BMP";
  road.check(SaveThumbnail(cover, thumbnail, 160, 160, &values), "draw the thumbnail");
  road.step("thumbnail (fitted into 160 x 160): %s", qv::kernel::to_native(thumbnail).string().c_str());
  return road.ok();
}

}  // namespace qvhost
