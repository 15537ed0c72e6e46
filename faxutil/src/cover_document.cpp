// The cover-page document and file.
//
// A cover-page file is a class-library archive, all numbers little-endian:
//   STRING  signature "Pellam Development Corp." (length byte 24, the characters, no NUL)
//   DWORD   header value (kept, not used)
//   DWORD   page width, DWORD page height (pixels of the fax page; 1 to 10,000 here)
//   WORD    object count n
//   n objects, each its tag and then its fields (cover_objects.cpp): the first object of a
//   class has the new-class tag (WORD 0xFFFF, WORD schema 0, WORD name length, the name), a
//   later one the WORD 0x8000 | the class's index; classes and objects share one index that
//   starts at 1.
// The file comes from outside: only the seven drawing object classes may be named, null tags
// and references to earlier objects are refused, and every length is checked against the bytes
// left before anything is made.
#include "cover_document.h"

#include <cstring>
#include <memory>
#include <new>

#include "faxutil/cover_objects.h"
#include "faxutil/cover_page.h"
#include "mfc/archive.h"
#include "mfc/exceptions.h"
#include "mfc/file.h"

namespace {

constexpr char kSignature[] = "Pellam Development Corp.";
constexpr ULONGLONG kMinCoverFile = 37;  // the loader refuses anything shorter unread
constexpr int kArchiveBuffer = 512;

bool is_signature(const CString& s) {
  return s.GetLength() == static_cast<int>(sizeof kSignature - 1) &&
         std::memcmp(static_cast<LPCTSTR>(s), kSignature, sizeof kSignature - 1) == 0;
}

}  // namespace

IMPLEMENT_SERIAL(CFaxCoverInfo, CObject, 0)

CFaxCoverInfo::~CFaxCoverInfo() {
  while (!m_objects.IsEmpty()) delete m_objects.RemoveHead();
}

int CFaxCoverInfo::CheckSignature(CArchive& ar) {
  if (ar.IsStoring()) return 0;
  try {
    ar >> m_strSignature;
  } catch (CException* e) {
    e->Delete();
    m_bError = TRUE;
    return 0;
  }
  if (is_signature(m_strSignature)) return 1;
  m_bError = TRUE;
  return 0;
}

void CFaxCoverInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  try {
    ar >> m_strSignature;
    if (!is_signature(m_strSignature)) {
      m_bError = TRUE;
      return;
    }
    DWORD width, height;
    ar >> m_dwHeader >> width >> height;
    if (width < 1 || width > kMaxCoverPageSize || height < 1 || height > kMaxCoverPageSize) {
      m_bError = TRUE;
      return;
    }
    m_nPageWidth = static_cast<int>(width);
    m_nPageHeight = static_cast<int>(height);

    WORD count;
    ar >> count;
    ar.SetAllowedClasses({RUNTIME_CLASS(CLineInfo), RUNTIME_CLASS(CPolyInfo), RUNTIME_CLASS(CRectInfo),
                          RUNTIME_CLASS(CBlockInfo), RUNTIME_CLASS(CEllipseInfo), RUNTIME_CLASS(CTextInfo),
                          RUNTIME_CLASS(CBitmapInfo)});
    ar.SetObjectReferencesAllowed(FALSE);
    for (WORD i = 0; i < count; ++i) {
      std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
      m_objects.AddTail(object.get());
      object.release();
    }
  } catch (CException* e) {
    e->Delete();
    m_bError = TRUE;
  } catch (const std::bad_alloc&) {
    m_bError = TRUE;
  }
}

namespace qv::faxutil {

void read_cover_file(CFile& file, CFaxCoverInfo& doc, CoverRead what) {
  ULONGLONG length = 0;
  try {
    length = file.GetLength();
  } catch (CException* e) {
    e->Delete();
  }
  if (length < kMinCoverFile) {
    doc.m_bError = TRUE;
    return;
  }
  CArchive ar(&file, CArchive::load, kArchiveBuffer);
  if (what == CoverRead::whole) {
    doc.Serialize(ar);
  } else {
    doc.CheckSignature(ar);
  }
  ar.Abort();  // nothing to flush; the caller closes the file
}

bool open_cover_file(LPCSTR path, CFaxCoverInfo& doc, CoverRead what) {
  if (!path) return false;
  CFileStatus status;
  if (!CFile::GetStatus(path, status)) return false;
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return false;
  read_cover_file(file, doc, what);
  file.Close();
  return true;
}

}  // namespace qv::faxutil

int WINAPI IsQVPFile(LPCSTR lpszPath) {
  CFaxCoverInfo doc;
  if (!qv::faxutil::open_cover_file(lpszPath, doc, qv::faxutil::CoverRead::signature)) return 0;
  return doc.m_bError ? 0 : 1;
}
