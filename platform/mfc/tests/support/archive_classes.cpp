// Persistent test classes shaped like the call log's and the cover page's.
#include "archive_classes.h"

// Writes and reads the test classes through CArchive, one Serialize serving both directions, so
// the two branches must keep the same field order. Call log data carries version words that are
// checked on loading, and a wrong version or a short record throws. StoreCallLog and LoadCallLog
// wrap the calls in their outer header.
int g_liveArchiveObjects = 0;

IMPLEMENT_SERIAL(CCLogActivityInfo, CObject, 1)
IMPLEMENT_SERIAL(CCLogInfo, CObject, 1)
IMPLEMENT_SERIAL(CLineInfo, CObject, 0)
IMPLEMENT_SERIAL(CEmptyInfo, CObject, 0)
IMPLEMENT_SERIAL(CVersionedInfo, CObject, 3 | VERSIONABLE_SCHEMA)

namespace {

void read_version(CArchive& ar) {
  WORD version;
  ar >> version;
  if (version != 1) AfxThrowArchiveException(CArchiveException::badSchema);
}

// N comes from the array type, so the record size is fixed at compile time. Read returns a short
// count at the end of the data, which is turned into an exception here.
template <std::size_t N>
void serialize_bytes(CArchive& ar, std::array<BYTE, N>& bytes) {
  if (ar.IsStoring()) {
    ar.Write(bytes.data(), N);
  } else if (ar.Read(bytes.data(), N) != N) {
    AfxThrowArchiveException(CArchiveException::endOfFile);
  }
}

}  // namespace

void CCLogActivityInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<WORD>(1);
  } else {
    read_version(ar);
  }
  serialize_bytes(ar, m_record);
}

void CCLogInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<WORD>(1);
    serialize_bytes(ar, m_record);
    ar << m_strComments;
    ar << static_cast<WORD>(1) << static_cast<WORD>(m_activities.size());
    for (const auto& a : m_activities) ar << a.get();
    return;
  }
  read_version(ar);
  serialize_bytes(ar, m_record);
  ar >> m_strComments;
  // This second version belongs to the activity list, not to the call.
  read_version(ar);
  WORD count;
  ar >> count;
  for (WORD i = 0; i < count; ++i) {
    m_activities.emplace_back(static_cast<CCLogActivityInfo*>(ar.ReadObject(RUNTIME_CLASS(CCLogActivityInfo))));
  }
}

// There is no version word: the fields take 4 + 8 + 4 + 32 + 4 = 52 bytes.
void CLineInfo::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nKind << m_dPenWidth << m_nPenStyle;
    for (LONG c : m_coords) ar << c;
    ar << m_crColor;
  } else {
    ar >> m_nKind >> m_dPenWidth >> m_nPenStyle;
    for (LONG& c : m_coords) ar >> c;
    ar >> m_crColor;
  }
}

void CVersionedInfo::Serialize(CArchive& ar) {
  if (ar.IsLoading()) m_nLoadedSchema = ar.GetObjectSchema();
}

void StoreCallLog(CArchive& ar, const std::vector<CCLogInfo*>& calls) {
  ar << static_cast<WORD>(1) << static_cast<WORD>(1) << static_cast<WORD>(calls.size());
  for (CCLogInfo* call : calls) ar << call;
}

void LoadCallLog(CArchive& ar, std::vector<std::unique_ptr<CCLogInfo>>& calls) {
  ar.SetAllowedClasses({RUNTIME_CLASS(CCLogInfo), RUNTIME_CLASS(CCLogActivityInfo)});
  // With references refused, each object read is a new one, so two unique_ptrs cannot end up
  // owning the same call.
  ar.SetObjectReferencesAllowed(FALSE);
  read_version(ar);
  read_version(ar);
  WORD count;
  ar >> count;
  for (WORD i = 0; i < count; ++i) {
    calls.emplace_back(static_cast<CCLogInfo*>(ar.ReadObject(RUNTIME_CLASS(CCLogInfo))));
  }
}
