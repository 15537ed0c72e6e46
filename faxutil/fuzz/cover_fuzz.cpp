// Reads arbitrary bytes as a cover-page file into a document and walks what loaded.
#include <cstddef>
#include <cstdint>

#include "cover_document.h"
#include "faxutil/cover_objects.h"
#include "mfc/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemFile file;
  if (size) file.Write(data, static_cast<UINT>(size));
  file.SeekToBegin();
  CFaxCoverInfo doc;
  qv::faxutil::read_cover_file(file, doc, qv::faxutil::CoverRead::whole);
  for (POSITION pos = doc.m_objects.GetHeadPosition(); pos;) {
    CObject* object = doc.m_objects.GetNext(pos);
    if (auto* poly = DYNAMIC_DOWNCAST(CPolyInfo, object)) poly->GetAt(poly->m_nCount);
  }
  return 0;
}
