// CArchive. The byte format is described in mfc/archive.h.
#include "mfc/archive.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "mfc/file.h"

namespace {

// Moves numbers, strings, classes and objects between memory and a CFile through one buffer, in
// little-endian byte order. Storing empties the buffer into the file when the next write does not
// fit; loading refills it once it is used up. Classes and objects share one run of map indexes,
// kept in m_storeMap when storing and in m_loadArray when loading. Both directions must take an
// index at the same points of the stream, because a repeated class or object is stored as its
// index alone.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000;
constexpr WORD kBigObjectTag = 0x7FFF;
// Bit 31 of a DWORD tag marks a class, so an index has to stay within the lower 31 bits.
constexpr DWORD kMaxMapCount = 0x7FFFFFFE;
constexpr WORD kMaxClassName = 64;
constexpr UINT kStringChunk = 64 * 1024;

// Shifting keeps the stream's byte order the same on any host: 0x1234 in two bytes becomes 34 12.
void put_le(BYTE* out, unsigned long long v, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

unsigned long long get_le(const BYTE* in, int n) {
  unsigned long long v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

}  // namespace

// lpBuf is ignored, as the archive allocates its own buffer, of at least 128 bytes even for a zero
// or negative nBufSize. The file is not owned: neither Close nor the destructor deletes it.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_pFile(pFile), m_nMode(nMode), m_buffer(static_cast<size_t>(std::max(nBufSize, 128))) {
  (void)lpBuf;
  if (pFile) m_strFileName = pFile->GetFilePath();
  if (IsLoading()) m_loadArray.push_back({nullptr, false, 0});  // index 0 is NULL
}

// A CException from the last flush is swallowed, since a destructor must not let it out. Code that
// needs to know about a failed write has to call Close itself.
CArchive::~CArchive() {
  if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
    try {
      Close();
    } catch (CException* e) {
      e->Delete();
    }
  }
}

// Hands the schema out once; a second call gets -1 until another class or object is read.
// Serialize therefore has to keep the result in a local.
UINT CArchive::GetObjectSchema() {
  UINT n = m_nObjectSchema;
  m_nObjectSchema = static_cast<UINT>(-1);
  return n;
}

void CArchive::CheckLoading() {
  if (!m_pFile) AfxThrowArchiveException(CArchiveException::generic, m_strFileName);
  if (IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
}

void CArchive::CheckStoring() {
  if (!m_pFile) AfxThrowArchiveException(CArchiveException::generic, m_strFileName);
  if (IsLoading()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
}

void CArchive::FillBuffer() {
  m_nBufCur = 0;
  m_nBufMax = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
  CheckLoading();
  BYTE* out = static_cast<BYTE*>(lpBuf);
  UINT done = 0;
  while (done < nMax) {
    // The file is touched only once the buffer is used up, so bytes keep their order.
    if (m_nBufCur == m_nBufMax) {
      UINT left = nMax - done;
      if (left >= m_buffer.size()) {  // large reads go straight to the caller's memory
        UINT got = m_pFile->Read(out + done, left);
        done += got;
        break;
      }
      FillBuffer();
      if (m_nBufMax == 0) break;
    }
    size_t n = std::min<size_t>(m_nBufMax - m_nBufCur, nMax - done);
    std::memcpy(out + done, m_buffer.data() + m_nBufCur, n);
    m_nBufCur += n;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CArchive::ReadExact(void* lpBuf, UINT nCount) {
  if (Read(lpBuf, nCount) != nCount) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
  CheckStoring();
  const BYTE* in = static_cast<const BYTE*>(lpBuf);
  // With a 128-byte buffer and 100 bytes used, 28 more still fit. Another 50 first send out the
  // 100 and are then buffered; another 200 send out the 100 and then go to the file directly.
  if (m_nBufCur + nMax > m_buffer.size()) {
    // Hand the buffer to the file without Flush: CFile::Flush syncs to disk, which belongs to the
    // archive's own Flush and Close, not to every full buffer.
    if (m_nBufCur) m_pFile->Write(m_buffer.data(), static_cast<UINT>(m_nBufCur));
    m_nBufCur = 0;
    if (nMax >= m_buffer.size()) {
      m_pFile->Write(in, nMax);
      return;
    }
  }
  std::memcpy(m_buffer.data() + m_nBufCur, in, nMax);
  m_nBufCur += nMax;
}

void CArchive::Flush() {
  if (!m_pFile) return;
  if (IsStoring()) {
    if (m_nBufCur) m_pFile->Write(m_buffer.data(), static_cast<UINT>(m_nBufCur));
    m_nBufCur = 0;
    m_pFile->Flush();
  } else {
    // The file stands ahead of the archive by the unread bytes. After 128 were buffered and 10
    // consumed it goes back 118, so the file's next user starts where the archive stopped.
    if (m_nBufMax > m_nBufCur) m_pFile->Seek(-static_cast<LONG>(m_nBufMax - m_nBufCur), CFile::current);
    m_nBufCur = m_nBufMax = 0;
  }
}

void CArchive::Close() {
  Flush();
  m_pFile = nullptr;
}

// Drops buffered bytes without touching the file, and the null m_pFile leaves the destructor
// nothing to flush.
void CArchive::Abort() {
  m_nBufCur = m_nBufMax = 0;
  m_pFile = nullptr;
}

std::optional<ULONGLONG> CArchive::BytesLeft() const {
  if (!m_pFile) return 0;
  try {
    DWORD length = m_pFile->GetLength();
    DWORD position = m_pFile->GetPosition();
    // The file position is already past the buffered bytes, so the unread ones are added back:
    // length 1000, position 512 and 500 unread give 488 + 500 = 988.
    ULONGLONG in_file = length > position ? length - position : 0;
    return in_file + (m_nBufMax - m_nBufCur);
  } catch (CException* e) {  // a file that cannot tell its length: the reads themselves stop
    e->Delete();
    return std::nullopt;
  }
}

// Lets a stored length be refused before memory is taken for it. When the file cannot tell its
// length the check passes, and the reads that follow have to fail instead.
void CArchive::EnsureAvailable(ULONGLONG nBytes) {
  std::optional<ULONGLONG> left = BytesLeft();
  if (left && nBytes > *left) AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
}

// A negative LONG widens with its sign and put_le keeps the low four bytes, so -2 is stored as FE
// FF FF FF and the cast on reading gives -2 back. A failed read throws before v is assigned.
#define QV_ARCHIVE_INTEGER(Type, Bytes)                         \
  CArchive& CArchive::operator<<(Type v) {                      \
    BYTE b[Bytes];                                              \
    put_le(b, static_cast<unsigned long long>(v), Bytes);       \
    Write(b, Bytes);                                            \
    return *this;                                               \
  }                                                             \
  CArchive& CArchive::operator>>(Type& v) {                     \
    BYTE b[Bytes];                                              \
    ReadExact(b, Bytes);                                        \
    v = static_cast<Type>(get_le(b, Bytes));                    \
    return *this;                                               \
  }

QV_ARCHIVE_INTEGER(BYTE, 1)
QV_ARCHIVE_INTEGER(WORD, 2)
QV_ARCHIVE_INTEGER(LONG, 4)
QV_ARCHIVE_INTEGER(DWORD, 4)
#undef QV_ARCHIVE_INTEGER

CArchive& CArchive::operator<<(float f) {
  // Copies the bit pattern instead of converting the value, so 1.0f travels as the DWORD
  // 0x3F800000.
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return *this << static_cast<DWORD>(bits);
}

CArchive& CArchive::operator<<(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  BYTE b[8];
  put_le(b, bits, 8);
  Write(b, 8);
  return *this;
}

CArchive& CArchive::operator>>(float& f) {
  DWORD bits;
  *this >> bits;
  std::memcpy(&f, &bits, sizeof f);
  return *this;
}

CArchive& CArchive::operator>>(double& d) {
  BYTE b[8];
  ReadExact(b, 8);
  uint64_t bits = get_le(b, 8);
  std::memcpy(&d, &bits, sizeof d);
  return *this;
}

CArchive& CArchive::operator>>(short& w) {
  WORD v;
  *this >> v;
  w = static_cast<short>(v);
  return *this;
}

CArchive& CArchive::operator>>(char& ch) {
  BYTE v;
  *this >> v;
  ch = static_cast<char>(v);
  return *this;
}

DWORD CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD dw;
  *this >> dw;
  return dw;
}

void CArchive::WriteCount(DWORD dwCount) {
  // A count of 65534 takes two bytes. 65535 would look like the escape that ReadCount tests for,
  // so it takes six: FF FF, then FF FF 00 00.
  if (dwCount < 0xFFFF) {
    *this << static_cast<WORD>(dwCount);
  } else {
    *this << static_cast<WORD>(0xFFFF) << dwCount;
  }
}

// The length prefix grows with the string: 254 is one byte, 255 is FF then FF 00, and from 0xFFFE
// on the prefix takes seven bytes. The text follows without a terminator.
CArchive& operator<<(CArchive& ar, const CString& string) {
  DWORD n = static_cast<DWORD>(string.GetLength());
  if (n < 0xFF) {
    ar << static_cast<BYTE>(n);
  } else if (n < 0xFFFE) {
    ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
  } else {
    ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << n;
  }
  ar.Write(static_cast<LPCTSTR>(string), n);
  return ar;
}

CArchive& operator>>(CArchive& ar, CString& string) {
  BYTE b;
  ar >> b;
  DWORD n = b;
  if (b == 0xFF) {
    WORD w;
    ar >> w;
    n = w;
    if (w == 0xFFFF) ar >> n;
  }
  ar.EnsureAvailable(n);
  // Read in chunks, so a length the file cannot back never allocates more than it holds.
  std::string text;
  for (DWORD done = 0; done < n;) {
    UINT chunk = std::min<DWORD>(n - done, kStringChunk);
    text.resize(done + chunk);
    ar.ReadExact(text.data() + done, chunk);
    done += chunk;
  }
  // Assigned only after the whole text has arrived, so a throw leaves the caller's string
  // unchanged.
  string = CString(text.data(), static_cast<int>(text.size()));
  return ar;
}

// Replaces the earlier list. An empty list lifts the restriction, because ResolveClass then falls
// back to FromName. Only the pointers are kept, so the classes have to outlive their use here.
void CArchive::SetAllowedClasses(std::initializer_list<const CRuntimeClass*> classes) {
  m_allowedClasses.assign(classes.begin(), classes.end());
}

const CRuntimeClass* CArchive::ResolveClass(const char* name) const {
  if (m_allowedClasses.empty()) return CRuntimeClass::FromName(name);
  for (const CRuntimeClass* c : m_allowedClasses) {
    if (c && std::strcmp(c->m_lpszClassName, name) == 0) return c;
  }
  return nullptr;
}

void CRuntimeClass::Store(CArchive& ar) const {
  WORD n = static_cast<WORD>(std::strlen(m_lpszClassName));
  ar << static_cast<WORD>(m_wSchema) << n;
  ar.Write(m_lpszClassName, n);
}

namespace qv::mfc {

// A new-class record's schema and name; false when the name is longer than a class name may be.
bool read_class_record(CArchive& ar, UINT* schema, char (&name)[kMaxClassName + 1]) {
  WORD wSchema, n;
  ar >> wSchema >> n;
  // Checked before the read because the length comes from the stream. The longest name, 64, fills
  // name[0] to name[63] and leaves name[64] for the terminator.
  if (n > kMaxClassName) return false;
  ar.EnsureAvailable(n);
  if (ar.Read(name, n) != n) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  name[n] = '\0';
  *schema = wSchema;
  return true;
}

}  // namespace qv::mfc

CRuntimeClass* PASCAL CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  char name[kMaxClassName + 1];
  UINT schema = 0;
  if (!qv::mfc::read_class_record(ar, &schema, name)) return nullptr;
  if (pwSchemaNum) *pwSchemaNum = schema;
  return FromName(name);
}

// Loading calls this only to keep count and enforce the limit, as the position in m_loadArray is
// the index there.
DWORD CArchive::NextMapIndex() {
  if (m_nMapCount > kMaxMapCount) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
  return m_nMapCount++;
}

void CArchive::WriteMapIndex(DWORD index, DWORD classFlag) {
  // Class 5 is written as 0x8005 and object 5 as 0x0005. Index 0x7FFF needs the long form: the
  // WORD 0x7FFF, then 0x80007FFF for a class or 0x00007FFF for an object. The highest short class
  // tag is thus 0xFFFE, which cannot be mistaken for kNewClassTag.
  if (index < kBigObjectTag) {
    *this << static_cast<WORD>((classFlag ? kClassTag : 0) | index);
  } else {
    *this << kBigObjectTag << (classFlag | index);
  }
}

// The first use writes the full record, later ones only its index. Schema 0xFFFF marks a class
// that cannot be serialized.
void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
  CheckStoring();
  if (!pClassRef || pClassRef->m_wSchema == 0xFFFF) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
  auto it = m_storeMap.find(pClassRef);
  if (it != m_storeMap.end()) {
    WriteMapIndex(it->second, kBigClassTag);
    return;
  }
  *this << kNewClassTag;
  pClassRef->Store(*this);
  m_storeMap.emplace(pClassRef, NextMapIndex());
}

void CArchive::WriteObject(const CObject* pOb) {
  CheckStoring();
  if (!pOb) {
    *this << kNullTag;
    return;
  }
  auto it = m_storeMap.find(pOb);
  if (it != m_storeMap.end()) {
    WriteMapIndex(it->second, 0);
    return;
  }
  WriteClass(pOb->GetRuntimeClass());
  // The object enters the map after its class and before Serialize, so a cycle back to it is
  // written as a reference instead of recursing without end. ReadObject registers in the same
  // order.
  m_storeMap.emplace(pOb, NextMapIndex());
  const_cast<CObject*>(pOb)->Serialize(*this);
}

// Returns null when the tag does not name a class; ReadObject then takes the object index, or 0
// for NULL, from pObTag.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag) {
  CheckLoading();
  if (pClassRefRequested && pClassRefRequested->m_wSchema == 0xFFFF)
    AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);

  WORD wTag;
  *this >> wTag;
  DWORD obTag;
  if (wTag == kBigObjectTag) {
    *this >> obTag;
  } else {
    // Widens a short tag by moving bit 15 to bit 31: 0x8005 becomes 0x80000005. kNewClassTag
    // becomes 0x80007FFF, the same as a long tag for class 0x7FFF, so it is recognized below by
    // wTag.
    obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | (wTag & ~kClassTag);
  }
  if (pObTag) *pObTag = obTag;
  if (!(obTag & kBigClassTag)) return nullptr;  // NULL or a reference to an object

  const CRuntimeClass* cls = nullptr;
  UINT schema = 0;
  if (wTag == kNewClassTag) {
    char name[kMaxClassName + 1];
    if (!qv::mfc::read_class_record(*this, &schema, name)) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    cls = ResolveClass(name);
    if (!cls || cls->m_wSchema == 0xFFFF) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    // A different schema is accepted only for a class flagged as versionable, whose Serialize can
    // ask GetObjectSchema which one was stored.
    if ((cls->m_wSchema & ~VERSIONABLE_SCHEMA) != schema && !(cls->m_wSchema & VERSIONABLE_SCHEMA))
      AfxThrowArchiveException(CArchiveException::badSchema, m_strFileName);
    NextMapIndex();
    m_loadArray.push_back({const_cast<CRuntimeClass*>(cls), true, schema});
  } else {
    DWORD index = obTag & ~kBigClassTag;
    if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].is_class)
      AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    cls = static_cast<const CRuntimeClass*>(m_loadArray[index].pointer);
    schema = m_loadArray[index].schema;
  }
  if (pClassRefRequested && !cls->IsDerivedFrom(pClassRefRequested))
    AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
  if (pSchema) {
    *pSchema = schema;
  } else {
    m_nObjectSchema = schema;
  }
  return const_cast<CRuntimeClass*>(cls);
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef) {
  if (IsStoring()) {
    WriteClass(pClassRef);
  } else {
    ReadClass(pClassRef);
  }
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
  UINT schema = 0;
  DWORD obTag = 0;
  CRuntimeClass* cls = ReadClass(pClassRefRequested, &schema, &obTag);
  if (!cls) {
    if (!m_bReferencesAllowed) AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    if (obTag == 0) return nullptr;
    // A null pointer marks an object that was deleted after its Serialize failed.
    if (obTag >= m_loadArray.size() || m_loadArray[obTag].is_class || !m_loadArray[obTag].pointer)
      AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    CObject* pOb = static_cast<CObject*>(m_loadArray[obTag].pointer);
    if (pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
      AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    return pOb;
  }
  if (!cls->m_pfnCreateObject) AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
  // Owned here until Serialize succeeds, then handed to the caller. A later reference returns the
  // same pointer, so a caller that deletes what it reads has to expect repeats.
  std::unique_ptr<CObject> object(cls->CreateObject());
  if (!object) AfxThrowMemoryException();
  NextMapIndex();
  size_t index = m_loadArray.size();
  // Registered before Serialize, so members that point back to this object resolve to it while it
  // is still being filled.
  m_loadArray.push_back({object.get(), false, schema});
  m_nObjectSchema = schema;
  try {
    object->Serialize(*this);
  } catch (...) {
    m_loadArray[index].pointer = nullptr;  // it is deleted; nothing may refer to it
    throw;
  }
  m_nObjectSchema = static_cast<UINT>(-1);
  return object.release();
}

CArchive& operator<<(CArchive& ar, const CObject* pOb) {
  ar.WriteObject(pOb);
  return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& pOb) {
  pOb = ar.ReadObject(nullptr);
  return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& pOb) {
  pOb = ar.ReadObject(nullptr);
  return ar;
}
