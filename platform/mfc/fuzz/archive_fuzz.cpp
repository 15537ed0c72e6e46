// Reads arbitrary bytes as a call log, as a cover page, and as an unrestricted object stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "archive_classes.h"
#include "mfc/file.h"

namespace {

template <typename F>
void Load(const uint8_t* data, size_t size, F read) {
  CMemFile file;
  file.Write(data, static_cast<UINT>(size));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load, 512);
  try {
    read(ar);
  } catch (CException* e) {
    e->Delete();
  }
  ar.Abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load(data, size, [](CArchive& ar) {
    std::vector<std::unique_ptr<CCLogInfo>> calls;
    LoadCallLog(ar, calls);
  });
  Load(data, size, [](CArchive& ar) {
    CString signature;
    DWORD header[3];
    WORD count;
    ar >> signature >> header[0] >> header[1] >> header[2] >> count;
    ar.SetAllowedClasses({RUNTIME_CLASS(CLineInfo), RUNTIME_CLASS(CEmptyInfo)});
    ar.SetObjectReferencesAllowed(FALSE);
    std::vector<std::unique_ptr<CObject>> objects;
    for (WORD i = 0; i < count; ++i) objects.emplace_back(ar.ReadObject(nullptr));
  });
  Load(data, size, [](CArchive& ar) {
    // References allowed: the same object may come back more than once.
    std::set<std::unique_ptr<CObject>> owned;
    std::set<CObject*> seen;
    for (int i = 0; i < 64; ++i) {
      CObject* object = ar.ReadObject(nullptr);
      if (object && seen.insert(object).second) owned.emplace(object);
      CString text;
      DWORD count = ar.ReadCount();
      (void)count;
      ar >> text;
    }
  });
  return 0;
}
