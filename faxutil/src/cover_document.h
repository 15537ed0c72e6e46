// CFaxCoverInfo: one cover page read from its file (header values and drawing objects), and the
// steps that open a cover-page file for IsQVPFile and the renderer.
#pragma once

#include "kernel/types.h"
#include "mfc/collections.h"
#include "mfc/object.h"
#include "mfc/string.h"

class CArchive;
class CFile;

// Page sizes outside this range make a cover page unreadable: 0 would divide the thumbnail's
// zoom by zero, larger sizes would make images nobody can fax.
constexpr int kMaxCoverPageSize = 10000;

class CFaxCoverInfo : public CObject {
  DECLARE_SERIAL(CFaxCoverInfo)
 public:
  CFaxCoverInfo() = default;
  ~CFaxCoverInfo() override;

  // Loads the whole file; storing writes nothing. No exception leaves it: a file that is not a
  // readable cover page sets m_bError, keeping the objects read before the fault.
  void Serialize(CArchive& ar) override;
  // Loads only the signature: 1 when it is the cover-page signature, else 0 with m_bError set.
  int CheckSignature(CArchive& ar);

  CString m_strSignature;
  DWORD m_dwHeader = 0;
  int m_nPageWidth = 0;
  int m_nPageHeight = 0;
  double m_dScale = 0.0;
  double m_dZoom = 1.0;
  CObList m_objects;  // owned; in file order
  BOOL m_bError = FALSE;
  char m_szDirectory[256] = {};  // with its trailing backslash
};

namespace qv::faxutil {

enum class CoverRead { whole, signature };

// Reads an open cover-page file into doc: a file of 36 bytes or less sets m_bError unread.
void read_cover_file(CFile& file, CFaxCoverInfo& doc, CoverRead what);
// Opens the file at path and reads it; false when it does not exist or cannot be opened
// (doc.m_bError then tells nothing).
bool open_cover_file(LPCSTR path, CFaxCoverInfo& doc, CoverRead what);

}  // namespace qv::faxutil
