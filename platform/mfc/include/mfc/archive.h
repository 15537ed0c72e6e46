// CArchive: the class library's serialization stream, byte for byte.
//
// The format, all numbers little-endian:
//   BYTE, WORD, LONG, DWORD, float, double as their bytes; int as LONG, short as WORD, char as BYTE.
//   A string: its length, then its bytes without a terminator. Written as one length byte below
//   255; else the byte 0xFF and a WORD length below 0xFFFE; else 0xFF, the WORD 0xFFFF and a
//   DWORD length. Read back as: a byte below 0xFF is the length; after 0xFF a WORD below 0xFFFF
//   is the length; after 0xFF 0xFFFF a DWORD is.
//   A count (WriteCount): a WORD below 0xFFFF, else the WORD 0xFFFF and a DWORD.
//   An object: a tag, then what its Serialize writes. Classes and objects share one index that
//   starts at 1 for each archive; each class written the first time and each object written
//   takes the next index. Tags:
//     0x0000                     no object (NULL)
//     0xFFFF, WORD schema, WORD name length, name bytes
//                                the first object of a class (a new-class record)
//     0x8000 | index             an object of the class with that index (index below 0x7FFF)
//     index                      the object with that index again (below 0x7FFF)
//     0x7FFF, DWORD              a larger index: 0x80000000 | index for a class, index for an object
//
// Reading files from outside: SetAllowedClasses limits which classes a new-class record may
// name, and SetObjectReferencesAllowed(FALSE) refuses NULL tags and references to earlier
// objects. Every length is checked against the bytes left before anything is allocated or
// created; what does not fit throws CArchiveException.
#pragma once

#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "mfc/exceptions.h"
#include "mfc/object.h"
#include "mfc/string.h"

class CFile;

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

  // lpBuf is accepted for compatibility; the archive always keeps its own buffer of nBufSize.
  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = NULL);
  // Flushes a storing archive that was neither closed nor aborted (unless bNoFlushOnDelete).
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsByteSwapping() const { return FALSE; }
  BOOL IsBufferEmpty() const { return m_nBufCur == m_nBufMax; }
  CFile* GetFile() const { return m_pFile; }

  // The schema of the object being read (once; then -1 again). For versionable classes.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

  // Up to nMax bytes; fewer only at the end of the file.
  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);
  // Storing: writes the buffer to the file. Loading: puts the file back where the archive's
  // reading has got to.
  void Flush();
  // Flushes and detaches from the file (the file stays open).
  void Close();
  // Detaches without flushing and without throwing.
  void Abort();

  // An object of pClassRefRequested (or a class derived from it) when that is not NULL;
  // throws CArchiveException::badClass for any other class before creating anything.
  CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
  void WriteObject(const CObject* pOb);
  // NULL for a NULL or object-reference tag (its index in *pObTag).
  CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = NULL, UINT* pSchema = NULL,
                           DWORD* pObTag = NULL);
  void WriteClass(const CRuntimeClass* pClassRef);
  void SerializeClass(const CRuntimeClass* pClassRef);

  DWORD ReadCount();
  void WriteCount(DWORD dwCount);

  // Only these classes (found by their names) may appear in new-class records; an empty list
  // allows every class registered for the current module state.
  void SetAllowedClasses(std::initializer_list<const CRuntimeClass*> classes);
  void SetObjectReferencesAllowed(BOOL bAllow) { m_bReferencesAllowed = bAllow; }
  // Throws CArchiveException::endOfFile when fewer than nBytes are left to read (when the file
  // can tell its length).
  void EnsureAvailable(ULONGLONG nBytes);

  CArchive& operator<<(BYTE by);
  CArchive& operator<<(WORD w);
  CArchive& operator<<(LONG l);
  CArchive& operator<<(DWORD dw);
  CArchive& operator<<(float f);
  CArchive& operator<<(double d);
  CArchive& operator<<(short w) { return *this << static_cast<WORD>(w); }
  CArchive& operator<<(char ch) { return *this << static_cast<BYTE>(ch); }

  CArchive& operator>>(BYTE& by);
  CArchive& operator>>(WORD& w);
  CArchive& operator>>(LONG& l);
  CArchive& operator>>(DWORD& dw);
  CArchive& operator>>(float& f);
  CArchive& operator>>(double& d);
  CArchive& operator>>(short& w);
  CArchive& operator>>(char& ch);

  friend CArchive& operator<<(CArchive& ar, const CObject* pOb);
  friend CArchive& operator>>(CArchive& ar, CObject*& pOb);
  friend CArchive& operator>>(CArchive& ar, const CObject*& pOb);
  friend CArchive& operator<<(CArchive& ar, const CString& string);
  friend CArchive& operator>>(CArchive& ar, CString& string);

  UINT m_nObjectSchema = static_cast<UINT>(-1);
  CString m_strFileName;

 private:
  struct LoadEntry {
    void* pointer;  // CObject* or CRuntimeClass*
    bool is_class;
    UINT schema;
  };

  void CheckLoading();
  void CheckStoring();
  void ReadExact(void* lpBuf, UINT nCount);
  void FillBuffer();
  std::optional<ULONGLONG> BytesLeft() const;
  const CRuntimeClass* ResolveClass(const char* name) const;
  void WriteMapIndex(DWORD index, DWORD classFlag);
  DWORD NextMapIndex();

  CFile* m_pFile;
  UINT m_nMode;
  std::vector<BYTE> m_buffer;
  size_t m_nBufCur = 0;  // loading: next byte to hand out; storing: bytes held
  size_t m_nBufMax = 0;  // loading: bytes held
  DWORD m_nMapCount = 1;
  std::unordered_map<const void*, DWORD> m_storeMap;
  std::vector<LoadEntry> m_loadArray;
  std::vector<const CRuntimeClass*> m_allowedClasses;
  BOOL m_bReferencesAllowed = TRUE;
};
