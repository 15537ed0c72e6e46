// Run-time classes and serialization of the collections.
#include "mfc/collections.h"

#include <stdexcept>

#include "mfc/archive.h"

// Gives the collections their run-time classes and lets those declared with IMPLEMENT_SERIAL store
// and load themselves through a CArchive. Each Serialize passes its collection to a shared list,
// array or map template, which writes a count followed by the elements. Loading checks that count
// against the bytes left, using the smallest size an element can take, before it creates elements.
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)

namespace qv::mfc {

void throw_index_out_of_range() { throw std::out_of_range("collection index out of range"); }

// Multiplies by 33 and adds each byte, wrapping on overflow: "ab" gives 97 * 33 + 98 = 3299. A
// null key hashes like an empty string, and reading bytes as unsigned keeps those from 0x80 up
// from turning negative.
UINT hash_key(LPCTSTR key) {
  UINT h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key ? key : ""); *p; ++p) h = h * 33 + *p;
  return h;
}

// Drops the low four bits, which alignment tends to leave equal; 0x1000 and 0x1008 both give
// 0x100.
UINT hash_key(const void* key) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4); }
UINT hash_key(WORD key) { return key; }

}  // namespace qv::mfc

namespace {

// The fewest bytes one stored element takes, so that a count is checked against the file
// before anything is allocated for it.
constexpr UINT kMinObjectBytes = 2;  // a tag
constexpr UINT kMinStringBytes = 1;  // a length byte

template <class Element>
void read_element(CArchive& ar, Element& e) {
  ar >> e;
}
template <class Element>
void write_element(CArchive& ar, const Element& e) {
  ar << e;
}
// Object pointers go through ReadObject and WriteObject, so an object held twice is stored once
// and both elements come back as the same pointer.
void read_element(CArchive& ar, CObject*& e) { ar >> e; }
void write_element(CArchive& ar, CObject* const& e) { ar << e; }

DWORD read_checked_count(CArchive& ar, UINT min_element_bytes) {
  DWORD n = ar.ReadCount();
  // Multiplied in 64 bits, because a count of 0x80000000 times 4 would wrap to 0 in 32 bits and
  // pass the check.
  ar.EnsureAvailable(static_cast<ULONGLONG>(n) * min_element_bytes);
  return n;
}

template <class List>
void serialize_list(CArchive& ar, List& list, UINT min_element_bytes) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(list.GetCount()));
    for (POSITION pos = list.GetHeadPosition(); pos;) write_element(ar, list.GetNext(pos));
    return;
  }
  for (DWORD n = read_checked_count(ar, min_element_bytes); n > 0; --n) {
    typename List::value_type e{};
    read_element(ar, e);
    // Appending keeps the stored order, head first. Elements already in the list stay in front of
    // the loaded ones.
    list.AddTail(e);
  }
}

template <class Array>
void serialize_array(CArchive& ar, Array& array, UINT min_element_bytes) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(array.GetSize()));
    for (int i = 0; i < array.GetSize(); ++i) write_element(ar, array.ElementAt(i));
    return;
  }
  DWORD n = read_checked_count(ar, min_element_bytes);
  // SetSize takes an int, so a larger count would turn negative in the cast.
  if (n > 0x7FFFFFFF) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // Unlike a list, the array takes exactly the stored size. It is resized before the elements are
  // read, so a throw midway leaves it at full length.
  array.SetSize(static_cast<int>(n));
  for (DWORD i = 0; i < n; ++i) read_element(ar, array.ElementAt(static_cast<int>(i)));
}

template <class Map, class Key, class Value>
void serialize_map(CArchive& ar, Map& map, UINT min_entry_bytes) {
  if (ar.IsStoring()) {
    ar.WriteCount(static_cast<DWORD>(map.GetCount()));
    Key key{};
    Value value{};
    for (POSITION pos = map.GetStartPosition(); pos;) {
      // Fills key and value and moves pos on; a null pos ends the loop. Entries go out in the
      // map's own order, key before value, as the loading loop expects.
      map.GetNextAssoc(pos, key, value);
      write_element(ar, key);
      write_element(ar, value);
    }
    return;
  }
  for (DWORD n = read_checked_count(ar, min_entry_bytes); n > 0; --n) {
    Key key{};
    Value value{};
    read_element(ar, key);
    read_element(ar, value);
    // Entries already in the map stay unless a loaded key matches; of two equal stored keys the
    // later value wins.
    map.SetAt(key, value);
  }
}

}  // namespace

void CObList::Serialize(CArchive& ar) { serialize_list(ar, *this, kMinObjectBytes); }
void CStringList::Serialize(CArchive& ar) { serialize_list(ar, *this, kMinStringBytes); }
void CObArray::Serialize(CArchive& ar) { serialize_array(ar, *this, kMinObjectBytes); }
void CStringArray::Serialize(CArchive& ar) { serialize_array(ar, *this, kMinStringBytes); }
void CByteArray::Serialize(CArchive& ar) { serialize_array(ar, *this, 1); }
void CWordArray::Serialize(CArchive& ar) { serialize_array(ar, *this, 2); }
void CDWordArray::Serialize(CArchive& ar) { serialize_array(ar, *this, 4); }
void CMapWordToOb::Serialize(CArchive& ar) { serialize_map<CMapWordToOb, WORD, CObject*>(ar, *this, 2 + kMinObjectBytes); }
// The smallest entry is three bytes: the length byte of an empty key and the two-byte tag of a
// null object.
void CMapStringToOb::Serialize(CArchive& ar) {
  serialize_map<CMapStringToOb, CString, CObject*>(ar, *this, kMinStringBytes + kMinObjectBytes);
}
void CMapStringToString::Serialize(CArchive& ar) {
  serialize_map<CMapStringToString, CString, CString>(ar, *this, 2 * kMinStringBytes);
}
