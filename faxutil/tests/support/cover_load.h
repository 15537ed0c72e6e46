// Loading and storing cover-page bytes in memory, for the cover-page tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cover_document.h"
#include "mfc/archive.h"
#include "mfc/file.h"

namespace qv::test {

inline std::unique_ptr<CFaxCoverInfo> load_cover(const std::vector<uint8_t>& bytes) {
  auto doc = std::make_unique<CFaxCoverInfo>();
  CMemFile file;
  if (!bytes.empty()) file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  qv::faxutil::read_cover_file(file, *doc, qv::faxutil::CoverRead::whole);
  return doc;
}

// What the class library's archive writes for the object, tag included.
inline std::vector<uint8_t> store_object(const CObject& object) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << &object;
    ar.Close();
  }
  std::vector<uint8_t> bytes(file.GetLength());
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

}  // namespace qv::test
