// The class library's collections: lists, arrays and maps with POSITION iteration.
// A POSITION stays valid while its element is in the collection, so removing the element that
// GetNext has just moved past is safe. Array indexes outside the array throw std::out_of_range
// (the class library only asserts); growth beyond memory throws CMemoryException.
#pragma once

#include <algorithm>
#include <cstddef>
#include <list>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "mfc/exceptions.h"
#include "mfc/fixed_alloc.h"
#include "mfc/object.h"
#include "mfc/string.h"

// Three templates hold the storage and the logic, and the macros further down stamp out the named
// list, array and map classes by joining a template with CObject. A POSITION is really the address
// of a list node or map association cast to a pointer to an empty struct, so following one needs
// no search. Nodes and associations stay at their address while they are in the collection,
// whereas array elements move when their vector grows. In the list, insert and unlink keep links,
// count and node storage in step; in the map, new keys enter through operator[]. Nothing here
// locks, so threads sharing a collection must do it themselves.
struct QV_POSITION_ {};
typedef QV_POSITION_* POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

namespace qv::mfc {

[[noreturn]] void throw_index_out_of_range();

// A doubly linked list; a POSITION is the address of a node. The first node lies in the list
// itself, so a list of one element allocates nothing; further nodes are carved from blocks the
// list owns, the first of two nodes and each later one twice the last, up to 1000 bytes (a
// larger request would make the heap first merge every small block freed before it). A removed
// node goes to the list's free chain; every block is released when the list becomes empty. The
// constructor's nBlockSize is the class library's, taken and not needed.
template <class TYPE, class ARG_TYPE>
class ListOf {
  struct Node {
    Node* next;
    Node* prev;
    union {
      // Being in a union, the element is neither constructed nor destroyed with its node. insert
      // constructs it in place, and unlink or RemoveAll destroys it, exactly once.
      TYPE data;  // alive while the node is in the list
    };
    Node() {}
    ~Node() {}
  };
  struct Block {
    Block* next;
    UINT nodes;
    UINT left;  // nodes at the end not yet handed out
  };
  // The offset of the first node: the header size rounded up to the node's alignment. A 12-byte
  // header before nodes aligned to 8 gives (12 + 7) / 8 * 8 = 16.
  static constexpr size_t kNodesAt = (sizeof(Block) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
  // Elements too large for the limit still get two nodes per block. With a 16-byte header and
  // 24-byte nodes this is 984 / 24 = 41, so the blocks grow as 2, 4, 8, 16, 32, 41, 41.
  static constexpr size_t kMaxBlockNodes = std::max<size_t>(2, (1000 - kNodesAt) / sizeof(Node));

  static Node* node(POSITION p) { return reinterpret_cast<Node*>(p); }
  static POSITION pos(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* nodes_of(Block* b) { return reinterpret_cast<Node*>(reinterpret_cast<std::byte*>(b) + kNodesAt); }
  Node* nonempty_head() const {
    if (!m_pHead) throw_index_out_of_range();
    return m_pHead;
  }
  Node* nonempty_tail() const {
    if (!m_pTail) throw_index_out_of_range();
    return m_pTail;
  }

  Node* take_node() {
    if (Node* n = m_pFree) {
      // A free node is poisoned as a whole, its link included, so it must be unpoisoned before
      // next is read.
      unpoison_memory(n, sizeof(Node));
      m_pFree = n->next;
      return n;
    }
    Block* block = m_pBlocks;
    // Looking at the newest block is enough, because another is allocated only once this one has
    // no nodes left.
    if (!block || !block->left) {
      const size_t count = block ? std::min<size_t>(block->nodes * 2, kMaxBlockNodes) : 2;
      block = static_cast<Block*>(::operator new(kNodesAt + count * sizeof(Node)));
      block->next = m_pBlocks;
      block->nodes = block->left = static_cast<UINT>(count);
      m_pBlocks = block;
      poison_memory(nodes_of(block), count * sizeof(Node));
    }
    // Nodes are handed out from the front. In a block of four with left at 4 this takes index 0
    // and leaves 3, and the next call takes index 1.
    Node* n = nodes_of(block) + (block->nodes - block->left--);
    unpoison_memory(n, sizeof(Node));
    return ::new (static_cast<void*>(n)) Node;
  }
  void give_back(Node* n) {
    // The link has to be written before the node is poisoned, since it lies inside the poisoned
    // bytes.
    n->next = m_pFree;
    m_pFree = n;
    poison_memory(n, sizeof(Node));
  }
  // Every node is free: the blocks go, and the first node is the only free one.
  void release_blocks() {
    for (Block* b = m_pBlocks; b;) {
      Block* next = b->next;
      // The block holds poisoned free nodes, so all of it is unpoisoned before it goes back to the
      // heap. next was saved above because b is gone after the delete.
      unpoison_memory(b, kNodesAt + b->nodes * sizeof(Node));
      ::operator delete(b);
      b = next;
    }
    m_pBlocks = nullptr;
    unpoison_memory(&m_first, sizeof(Node));
    m_first.next = nullptr;
    m_pFree = &m_first;
    poison_memory(&m_first, sizeof(Node));
  }

  // A new node holding value, linked between prev and next (either may be null: an end).
  Node* insert(Node* prev, Node* next, ARG_TYPE value) {
    // Nodes never move, so value may refer to an element of this same list and still be valid
    // after a new block is allocated.
    Node* n = take_node();
    try {
      ::new (static_cast<void*>(&n->data)) TYPE(value);
    } catch (...) {
      // The copy threw before anything was linked or counted, so returning the node restores the
      // list. If the list was empty, a block may have been made just for this node, and it is
      // released too.
      give_back(n);
      if (!m_nCount) release_blocks();
      throw;
    }
    n->prev = prev;
    n->next = next;
    (prev ? prev->next : m_pHead) = n;
    (next ? next->prev : m_pTail) = n;
    ++m_nCount;
    return n;
  }
  void unlink(Node* n) {
    (n->prev ? n->prev->next : m_pHead) = n->next;
    (n->next ? n->next->prev : m_pTail) = n->prev;
    n->data.~TYPE();
    give_back(n);
    // When the last element goes, n itself may lie in a released block, so neither n nor its
    // POSITION may be used after this.
    if (--m_nCount == 0) release_blocks();
  }

 public:
  using value_type = TYPE;

  explicit ListOf(int nBlockSize = 10) {
    (void)nBlockSize;
    // m_pFree already points at the first node, so its next must be null to end the free chain.
    m_first.next = nullptr;
    poison_memory(&m_first, sizeof(Node));
  }
  ListOf(const ListOf&) = delete;
  ListOf& operator=(const ListOf&) = delete;
  ~ListOf() {
    RemoveAll();
    // RemoveAll leaves the first node poisoned, and it is part of the list object. The mark must
    // be lifted before that memory is used for something else.
    unpoison_memory(&m_first, sizeof(Node));
  }

  int GetCount() const { return static_cast<int>(m_nCount); }
  BOOL IsEmpty() const { return m_nCount == 0; }

  // On an empty list these throw std::out_of_range (the class library only asserts).
  TYPE& GetHead() { return nonempty_head()->data; }
  TYPE GetHead() const { return nonempty_head()->data; }
  TYPE& GetTail() { return nonempty_tail()->data; }
  TYPE GetTail() const { return nonempty_tail()->data; }
  TYPE RemoveHead() {
    Node* n = nonempty_head();
    // The value is moved out first because unlink destroys the element and may free the node's
    // block.
    TYPE v = std::move(n->data);
    unlink(n);
    return v;
  }
  TYPE RemoveTail() {
    Node* n = nonempty_tail();
    TYPE v = std::move(n->data);
    unlink(n);
    return v;
  }

  POSITION AddHead(ARG_TYPE newElement) { return pos(insert(nullptr, m_pHead, newElement)); }
  POSITION AddTail(ARG_TYPE newElement) { return pos(insert(m_pTail, nullptr, newElement)); }
  void RemoveAll() {
    // Only the element is destroyed here; next lies outside the union and can still be read to go
    // on. The nodes need no unlinking one by one, as release_blocks drops them together.
    for (Node* n = m_pHead; n; n = n->next) n->data.~TYPE();
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
    release_blocks();
  }

  POSITION GetHeadPosition() const { return pos(m_pHead); }
  POSITION GetTailPosition() const { return pos(m_pTail); }

  // The element at rPosition; rPosition moves to the next (NULL after the tail).
  TYPE& GetNext(POSITION& rPosition) {
    // rPosition must not be NULL, as it is dereferenced unchecked. For a list A, B the first call
    // returns A and leaves the position of B, the second returns B and leaves NULL.
    Node* n = node(rPosition);
    rPosition = pos(n->next);
    return n->data;
  }
  TYPE GetNext(POSITION& rPosition) const { return const_cast<ListOf*>(this)->GetNext(rPosition); }
  // The element at rPosition; rPosition moves to the previous (NULL before the head).
  TYPE& GetPrev(POSITION& rPosition) {
    Node* n = node(rPosition);
    rPosition = pos(n->prev);
    return n->data;
  }
  TYPE GetPrev(POSITION& rPosition) const { return const_cast<ListOf*>(this)->GetPrev(rPosition); }

  TYPE& GetAt(POSITION position) { return node(position)->data; }
  TYPE GetAt(POSITION position) const { return node(position)->data; }
  void SetAt(POSITION pos, ARG_TYPE newElement) { node(pos)->data = newElement; }
  void RemoveAt(POSITION position) { unlink(node(position)); }

  // NULL position: at the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
    // On an empty list next is null here, and insert then makes the new node both head and tail.
    Node* next = position ? node(position) : m_pHead;
    return pos(insert(next ? next->prev : nullptr, next, newElement));
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
    Node* prev = position ? node(position) : m_pTail;
    return pos(insert(prev, prev ? prev->next : nullptr, newElement));
  }

  POSITION Find(ARG_TYPE searchValue, POSITION startAfter = NULL) const {
    // The search begins after startAfter, so passing back the last result finds duplicates: in 7,
    // 3, 7 a search for 7 gives the first node, then the third, then NULL.
    for (Node* n = startAfter ? node(startAfter)->next : m_pHead; n; n = n->next) {
      if (n->data == searchValue) return pos(n);
    }
    return nullptr;
  }
  POSITION FindIndex(int nIndex) const {
    // An index outside the list gives NULL rather than an exception. A valid one is reached by
    // walking from the head, so a loop over indexes costs quadratic time.
    if (nIndex < 0 || nIndex >= GetCount()) return nullptr;
    Node* n = m_pHead;
    while (nIndex--) n = n->next;
    return pos(n);
  }

 protected:
  // other may be this list: its elements as they were are added once.
  void AddHeadList(const ListOf& other) {
    Node* n = other.m_pTail;
    // Going from the tail backwards keeps the order of other. The count is taken beforehand so
    // that adding a list to itself ends: 1, 2 becomes 2, 1, 2 and then 1, 2, 1, 2.
    for (UINT left = other.m_nCount; left; --left, n = n->prev) AddHead(n->data);
  }
  void AddTailList(const ListOf& other) {
    Node* n = other.m_pHead;
    for (UINT left = other.m_nCount; left; --left, n = n->next) AddTail(n->data);
  }

  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
  Node* m_pFree = &m_first;  // nodes free for reuse
  Block* m_pBlocks = nullptr;  // the newest first
  UINT m_nCount = 0;
  Node m_first;
};

// A growable array; SetSize's nGrowBy sets how many elements growth adds at least.
template <class TYPE, class ARG_TYPE>
class ArrayOf {
 public:
  using value_type = TYPE;

  ArrayOf() = default;
  ArrayOf(const ArrayOf&) = delete;
  ArrayOf& operator=(const ArrayOf&) = delete;

  int GetSize() const { return static_cast<int>(m_data.size()); }
  int GetUpperBound() const { return GetSize() - 1; }
  void SetSize(int nNewSize, int nGrowBy = -1) {
    // The default of -1 keeps the step set earlier, while 0 returns to the automatic step in
    // reserve_for.
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
    resize(nNewSize < 0 ? 0 : static_cast<size_t>(nNewSize));
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  // The capacity stays allocated for reuse; FreeExtra afterwards asks the vector to give it up.
  void RemoveAll() { m_data.clear(); }

  // index refuses negative values before the cast could turn them into huge ones, and at refuses
  // those past the end.
  TYPE GetAt(int nIndex) const { return m_data.at(index(nIndex)); }
  void SetAt(int nIndex, ARG_TYPE newElement) { m_data.at(index(nIndex)) = newElement; }
  TYPE& ElementAt(int nIndex) { return m_data.at(index(nIndex)); }
  const TYPE* GetData() const { return m_data.data(); }
  TYPE* GetData() { return m_data.data(); }

  void SetAtGrow(int nIndex, ARG_TYPE newElement) {
    // Setting index 5 in an array of two resizes it to six, with 2 to 4 value-initialized (zero,
    // null or an empty string). A negative index skips this line and throws in the next.
    if (nIndex >= GetSize()) resize(index(nIndex) + 1);
    m_data.at(index(nIndex)) = newElement;
  }
  int Add(ARG_TYPE newElement) {
    int at = GetSize();
    SetAtGrow(at, newElement);
    return at;
  }
  int Append(const ArrayOf& src) {
    // The old size is also the index of the first appended element.
    int old = GetSize();
    reserve_for(m_data.size() + src.m_data.size());
    m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
    return old;
  }
  void Copy(const ArrayOf& src) {
    if (&src != this) m_data = src.m_data;
  }

  TYPE operator[](int nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](int nIndex) { return ElementAt(nIndex); }

  // Past the end, the array first grows to nIndex.
  void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1) {
    if (nCount <= 0) return;
    // An index equal to the size needs no growth and simply appends. A larger one fills the gap
    // with value-initialized elements, so the insertion point below is then the end.
    if (nIndex > GetSize()) resize(index(nIndex));
    reserve_for(m_data.size() + static_cast<size_t>(nCount));
    m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(index(nIndex)), static_cast<size_t>(nCount),
                  TYPE(newElement));
  }
  void InsertAt(int nStartIndex, ArrayOf* pNewArray) {
    if (!pNewArray || pNewArray->m_data.empty()) return;
    std::vector<TYPE> items = pNewArray->m_data;  // the array may be this one
    if (nStartIndex > GetSize()) resize(index(nStartIndex));
    reserve_for(m_data.size() + items.size());
    m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(index(nStartIndex)), items.begin(), items.end());
  }
  void RemoveAt(int nIndex, int nCount = 1) {
    size_t at = index(nIndex);
    // The range is checked before anything is erased, so a bad call changes nothing. In an array
    // of five, RemoveAt(3, 2) passes since 3 + 2 is not above 5, while RemoveAt(3, 3) throws.
    if (nCount < 0 || at + static_cast<size_t>(nCount) > m_data.size()) throw_index_out_of_range();
    m_data.erase(m_data.begin() + static_cast<std::ptrdiff_t>(at),
                 m_data.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(nCount)));
  }

 protected:
  static size_t index(int nIndex) {
    if (nIndex < 0) throw_index_out_of_range();
    return static_cast<size_t>(nIndex);
  }
  void reserve_for(size_t n) {
    try {
      if (n > m_data.capacity()) {
        // Growing by an eighth, but at least four, keeps repeated Add calls from reallocating each
        // time. A full array of 100 asked for 101 reserves 112, and one of 10 reserves 14. If n is
        // larger than that, n wins.
        size_t grow = m_nGrowBy > 0 ? static_cast<size_t>(m_nGrowBy) : std::max<size_t>(4, m_data.size() / 8);
        m_data.reserve(std::max(n, m_data.size() + grow));
      }
    } catch (const std::bad_alloc&) {
      AfxThrowMemoryException();
    } catch (const std::length_error&) {
      // The vector reports a size beyond its maximum differently from a failed allocation; callers
      // see the same CMemoryException for both.
      AfxThrowMemoryException();
    }
  }
  void resize(size_t n) {
    // Reserving first applies the growth step and turns allocation failure into CMemoryException.
    // When shrinking it does nothing.
    reserve_for(n);
    m_data.resize(n);
  }

  std::vector<TYPE> m_data;
  int m_nGrowBy = 0;
};

// A hash map; a POSITION is the address of an association, and iteration runs bucket by bucket.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class MapOf {
  struct Assoc {
    KEY key;
    VALUE value;
    // The full hash is kept, not the bucket number, so InitHashTable and GetNextAssoc can work out
    // the bucket without hashing the key again.
    UINT hash;
    Assoc* next_in_bucket;
    // The association's own place in m_assocs, which lets RemoveKey erase it without searching the
    // list.
    typename std::list<Assoc>::iterator self;
  };
  static Assoc* assoc(POSITION p) { return reinterpret_cast<Assoc*>(p); }

 public:
  explicit MapOf(int nBlockSize = 10) : m_nBlockSize(nBlockSize) {}
  MapOf(const MapOf&) = delete;
  MapOf& operator=(const MapOf&) = delete;

  int GetCount() const { return static_cast<int>(m_assocs.size()); }
  BOOL IsEmpty() const { return m_assocs.empty(); }
  UINT GetHashTableSize() const { return m_nHashTableSize; }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
    const Assoc* a = find(key);
    // When the key is absent, rValue keeps whatever the caller put in it.
    if (!a) return FALSE;
    rValue = a->value;
    return TRUE;
  }
  VALUE& operator[](ARG_KEY key) {
    // Reading a missing key through this operator adds it with a value-initialized value, so use
    // Lookup to test for a key.
    if (Assoc* a = find(key)) return a->value;
    // The table is allocated on the first insertion. Until then it is empty, and find and
    // RemoveKey check for that before indexing it.
    if (m_buckets.empty()) m_buckets.assign(m_nHashTableSize, nullptr);
    UINT h = Hash(key);
    auto it = m_assocs.insert(m_assocs.end(), Assoc{KEY(key), VALUE(), h, m_buckets[h % m_nHashTableSize], {}});
    // The iterator exists only after the insertion, so self is filled in here. The new entry then
    // becomes the head of its bucket's chain.
    it->self = it;
    m_buckets[h % m_nHashTableSize] = &*it;
    return it->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
  BOOL RemoveKey(ARG_KEY key) {
    if (m_buckets.empty()) return FALSE;
    UINT h = Hash(key);
    // link points at the pointer that leads to the current entry, either the bucket's head or the
    // previous entry's next_in_bucket, so unlinking is the same assignment in both cases.
    for (Assoc** link = &m_buckets[h % m_nHashTableSize]; *link; link = &(*link)->next_in_bucket) {
      if ((*link)->key == key) {
        Assoc* doomed = *link;
        *link = doomed->next_in_bucket;
        m_assocs.erase(doomed->self);
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    m_assocs.clear();
    // m_nHashTableSize is kept, so the next insertion allocates a table of the same size.
    m_buckets.clear();
  }

  POSITION GetStartPosition() const { return first_from(0); }
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
    const Assoc* a = assoc(rNextPosition);
    rKey = a->key;
    rValue = a->value;
    // At the end of a chain the walk resumes at the following bucket: with 17 buckets and a hash
    // of 20 the entry was in bucket 3, so the search goes on from 4. Entries added during the walk
    // go to the head of their chain and may be missed.
    rNextPosition = a->next_in_bucket ? reinterpret_cast<POSITION>(const_cast<Assoc*>(a->next_in_bucket))
                                      : first_from(a->hash % m_nHashTableSize + 1);
  }

  // Sizes the table (a prime a little above the expected count works best); the entries stay.
  void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE) {
    (void)bAllocNow;
    // The table never grows by itself, so chains lengthen as entries are added unless a suitable
    // size is set here. Zero selects the default of 17.
    m_nHashTableSize = hashSize ? hashSize : 17;
    m_buckets.assign(m_nHashTableSize, nullptr);
    for (Assoc& a : m_assocs) {
      // The old chains are void once the size changes, so each entry is linked afresh from its
      // stored hash. The associations do not move, but the iteration order may change, so do not
      // call this in the middle of a walk.
      Assoc*& head = m_buckets[a.hash % m_nHashTableSize];
      a.next_in_bucket = head;
      head = &a;
    }
  }

 protected:
  static UINT Hash(ARG_KEY key);

  const Assoc* find(ARG_KEY key) const {
    if (m_buckets.empty()) return nullptr;
    for (const Assoc* a = m_buckets[Hash(key) % m_nHashTableSize]; a; a = a->next_in_bucket) {
      if (a->key == key) return a;
    }
    return nullptr;
  }
  Assoc* find(ARG_KEY key) { return const_cast<Assoc*>(std::as_const(*this).find(key)); }
  POSITION first_from(size_t bucket) const {
    for (; bucket < m_buckets.size(); ++bucket) {
      if (m_buckets[bucket]) return reinterpret_cast<POSITION>(m_buckets[bucket]);
    }
    // This ends a walk and also makes GetStartPosition return NULL for an empty map, with or
    // without a table.
    return nullptr;
  }

  std::list<Assoc> m_assocs;
  std::vector<Assoc*> m_buckets;
  UINT m_nHashTableSize = 17;
  int m_nBlockSize;
};

// MapOf picks an overload by its ARG_KEY, so a new key type needs one here. Keys that compare
// equal must hash alike, or find looks in the wrong bucket.
UINT hash_key(LPCTSTR key);
UINT hash_key(const void* key);
UINT hash_key(WORD key);

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
UINT MapOf<KEY, ARG_KEY, VALUE, ARG_VALUE>::Hash(ARG_KEY key) {
  return hash_key(key);
}

}  // namespace qv::mfc

// The using lines keep the element forms visible beside the whole-list forms, which would
// otherwise hide them. A CObList* passed to CObList::AddTail matches the whole-list form exactly
// and its elements are added; to store the list itself as one element, cast it to CObject*.
#define QV_DECLARE_LIST(class_name, TYPE, ARG_TYPE, DECLARE)                                   \
  class class_name : public CObject, public ::qv::mfc::ListOf<TYPE, ARG_TYPE> {                \
    DECLARE(class_name)                                                                        \
   public:                                                                                     \
    explicit class_name(int nBlockSize = 10) : ListOf(nBlockSize) {}                           \
    ~class_name() override = default;                                                          \
    using ListOf::AddHead;                                                                     \
    using ListOf::AddTail;                                                                     \
    void AddHead(class_name* pNewList) { AddHeadList(*pNewList); }                             \
    void AddTail(class_name* pNewList) { AddTailList(*pNewList); }                             \
    QV_SERIALIZE_##DECLARE                                                                     \
  };

// The class_name* form of InsertAt settles overloading: without it a CObArray* would convert
// equally well to CObject* and to the ArrayOf base, and the call would be ambiguous.
#define QV_DECLARE_ARRAY(class_name, TYPE, ARG_TYPE, DECLARE)                                  \
  class class_name : public CObject, public ::qv::mfc::ArrayOf<TYPE, ARG_TYPE> {               \
    DECLARE(class_name)                                                                        \
   public:                                                                                     \
    class_name() = default;                                                                    \
    ~class_name() override = default;                                                          \
    int Append(const class_name& src) { return ArrayOf::Append(src); }                         \
    void Copy(const class_name& src) { ArrayOf::Copy(src); }                                   \
    using ArrayOf::InsertAt;                                                                   \
    void InsertAt(int nStartIndex, class_name* pNewArray) { ArrayOf::InsertAt(nStartIndex, static_cast<ArrayOf*>(pNewArray)); } \
    QV_SERIALIZE_##DECLARE                                                                     \
  };

#define QV_DECLARE_MAP(class_name, KEY, ARG_KEY, VALUE, ARG_VALUE, DECLARE)                    \
  class class_name : public CObject, public ::qv::mfc::MapOf<KEY, ARG_KEY, VALUE, ARG_VALUE> { \
    DECLARE(class_name)                                                                        \
   public:                                                                                     \
    explicit class_name(int nBlockSize = 10) : MapOf(nBlockSize) {}                            \
    ~class_name() override = default;                                                          \
    QV_SERIALIZE_##DECLARE                                                                     \
  };

// The class macros paste their DECLARE argument onto QV_SERIALIZE_, so the same word that picks
// the runtime class support also decides whether Serialize is overridden. Each class declared with
// DECLARE_SERIAL therefore needs a Serialize definition.
#define QV_SERIALIZE_DECLARE_SERIAL void Serialize(CArchive& ar) override;
#define QV_SERIALIZE_DECLARE_DYNAMIC

// Element counts are written with WriteCount; objects through the archive's object writer.
QV_DECLARE_LIST(CObList, CObject*, CObject*, DECLARE_SERIAL)
QV_DECLARE_LIST(CPtrList, void*, void*, DECLARE_DYNAMIC)
QV_DECLARE_LIST(CStringList, CString, const CString&, DECLARE_SERIAL)

QV_DECLARE_ARRAY(CObArray, CObject*, CObject*, DECLARE_SERIAL)
QV_DECLARE_ARRAY(CPtrArray, void*, void*, DECLARE_DYNAMIC)
QV_DECLARE_ARRAY(CStringArray, CString, const CString&, DECLARE_SERIAL)
QV_DECLARE_ARRAY(CByteArray, BYTE, BYTE, DECLARE_SERIAL)
QV_DECLARE_ARRAY(CWordArray, WORD, WORD, DECLARE_SERIAL)
QV_DECLARE_ARRAY(CDWordArray, DWORD, DWORD, DECLARE_SERIAL)
QV_DECLARE_ARRAY(CUIntArray, UINT, UINT, DECLARE_DYNAMIC)

QV_DECLARE_MAP(CMapWordToPtr, WORD, WORD, void*, void*, DECLARE_DYNAMIC)
QV_DECLARE_MAP(CMapWordToOb, WORD, WORD, CObject*, CObject*, DECLARE_SERIAL)
QV_DECLARE_MAP(CMapPtrToPtr, void*, void*, void*, void*, DECLARE_DYNAMIC)
QV_DECLARE_MAP(CMapStringToPtr, CString, LPCTSTR, void*, void*, DECLARE_DYNAMIC)
QV_DECLARE_MAP(CMapStringToOb, CString, LPCTSTR, CObject*, CObject*, DECLARE_SERIAL)
QV_DECLARE_MAP(CMapStringToString, CString, LPCTSTR, CString, LPCTSTR, DECLARE_SERIAL)
