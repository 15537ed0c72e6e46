// Collections: POSITION walks (also while removing), insertion, searching, growth, maps, and
// their archive forms.
#include "mfc/collections.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "archive_classes.h"
#include "mfc/archive.h"
#include "mfc/file.h"

namespace {

// GetNext returns the element at pos and then advances pos, which becomes null after the tail and
// ends the loop. A comma follows every element, so an empty string still shows.
std::string Walk(const CStringList& list) {
  std::string out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out += std::string(list.GetNext(pos)) + ",";
  return out;
}

std::string WalkBack(const CStringList& list) {
  std::string out;
  for (POSITION pos = list.GetTailPosition(); pos;) out += std::string(list.GetPrev(pos)) + ",";
  return out;
}

// Stores one collection, loads the bytes into the other and returns them for comparison. The
// parameters are not const because the same Serialize method does both directions.
template <class T>
std::string RoundTrip(T& stored, T& loaded) {
  CMemFile file;
  {
    // The inner block ends this archive, and with it flushes its buffer, before the file length is
    // taken below.
    CArchive ar(&file, CArchive::store);
    stored.Serialize(ar);
  }
  std::string bytes(file.GetLength(), '\0');
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  // Reading the bytes for the caller left the position at the end; without this rewind the loading
  // archive would find no data.
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  loaded.Serialize(ar);
  return bytes;
}

}  // namespace

TEST(Lists, WalkBothWaysAndInsertAroundPositions) {
  CStringList list;
  list.AddTail("b");
  // This position stays usable through all the insertions below and serves as their anchor.
  POSITION c = list.AddTail("c");
  list.AddHead("a");
  list.InsertAfter(c, "d");
  list.InsertBefore(c, "b2");
  // A null position means the end of the list on that side: InsertBefore puts the element at the
  // head, and InsertAfter with null puts it at the tail.
  list.InsertBefore(nullptr, "first");
  list.InsertAfter(nullptr, "last");
  EXPECT_EQ(Walk(list), "first,a,b,b2,c,d,last,");
  EXPECT_EQ(WalkBack(list), "last,d,c,b2,b,a,first,");
  EXPECT_EQ(list.GetCount(), 7);
  // Indexes count from 0 at the head: first, a, b, b2. An index equal to the count or below 0
  // gives a null position instead of an exception.
  EXPECT_EQ(list.GetAt(list.FindIndex(3)), "b2");
  EXPECT_EQ(list.FindIndex(7), nullptr);
  EXPECT_EQ(list.FindIndex(-1), nullptr);
  EXPECT_EQ(list.Find("c"), c);
  // The search runs from c towards the tail, and "a" lies before it.
  EXPECT_EQ(list.Find("a", c), nullptr);
  // Replaces the element in place, so c still names the same node.
  list.SetAt(c, "C");
  EXPECT_EQ(list.RemoveHead(), "first");
  EXPECT_EQ(list.RemoveTail(), "last");
  EXPECT_EQ(Walk(list), "a,b,b2,C,d,");
}

TEST(Lists, RemovingTheElementJustPassedKeepsTheWalkGoing) {
  CPtrList list;
  int values[6] = {0, 1, 2, 3, 4, 5};
  for (int& v : values) list.AddTail(&v);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // The position is saved before GetNext moves pos on. Removing current afterwards leaves pos on
    // a node that is still in the list; removing the node at pos itself would break the walk.
    POSITION current = pos;
    int* v = static_cast<int*>(list.GetNext(pos));
    if (*v % 2 == 0) list.RemoveAt(current);
  }
  std::string left;
  for (POSITION pos = list.GetHeadPosition(); pos;) left += std::to_string(*static_cast<int*>(list.GetNext(pos)));
  EXPECT_EQ(left, "135");
  // The list stores the addresses passed in, so head and tail are compared with the array's own
  // elements.
  EXPECT_EQ(list.GetHead(), &values[1]);
  EXPECT_EQ(list.GetTail(), &values[5]);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  // Removing from an empty list throws a standard exception here, not an MFC one thrown by
  // pointer.
  EXPECT_THROW(list.RemoveHead(), std::out_of_range);
}

TEST(Lists, AddListAppendsOrPrependsInOrder) {
  CObList a, b;
  CLineInfo x, y, z;
  a.AddTail(&x);
  b.AddTail(&y);
  b.AddTail(&z);
  // The argument is a list, so its elements are added and not the list as one object. With x in a,
  // AddTail gives x y z, and AddHead then gives y z x y z with the order of b kept.
  a.AddTail(&b);
  a.AddHead(&b);
  std::vector<CObject*> order;
  for (POSITION pos = a.GetHeadPosition(); pos;) order.push_back(a.GetNext(pos));
  EXPECT_EQ(order, (std::vector<CObject*>{&y, &z, &x, &y, &z}));
  // A list added to itself adds its elements as they were, once.
  b.AddTail(&b);
  // The first call turned y z into four elements, and this one doubles them to eight. A loop that
  // runs until the source ends would not stop, because the source grows with the target.
  b.AddHead(&b);
  order.clear();
  for (POSITION pos = b.GetHeadPosition(); pos;) order.push_back(b.GetNext(pos));
  EXPECT_EQ(order, (std::vector<CObject*>{&y, &z, &y, &z, &y, &z, &y, &z}));
}

TEST(Lists, PositionsStayValidWhileTheirElementsAreInTheList) {
  // Texts past any short-string buffer, so a node whose element is not destroyed leaks.
  auto text = [](int i) { return "element number " + std::to_string(i) + " of a list longer than one block"; };
  CStringList list;
  std::vector<std::pair<POSITION, std::string>> kept;
  for (int i = 0; i < 300; ++i) kept.emplace_back(list.AddTail(text(i).c_str()), text(i));
  // Remove every third element, insert a new one after every fifth, and check the rest by position.
  std::vector<std::pair<POSITION, std::string>> now;
  // Elements 0, 3, 6 and so on go, leaving 200. Multiples of 5 that survive, such as 5 and 10 but
  // not 15, get a follower, which adds 40 for a total of 240.
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i % 3 == 0) {
      list.RemoveAt(kept[i].first);
      continue;
    }
    now.push_back(kept[i]);
    if (i % 5 == 0) {
      const std::string added = text(1000 + static_cast<int>(i));
      // The new element directly follows its anchor both in the list and in now, so the two stay
      // in the same order and the walk below can be compared as one string.
      now.emplace_back(list.InsertAfter(kept[i].first, added.c_str()), added);
    }
  }
  ASSERT_EQ(list.GetCount(), static_cast<int>(now.size()));
  // Looks up every remaining position after all the changes, which fails if removal or insertion
  // moved an element to another node.
  for (const auto& [pos, value] : now) EXPECT_EQ(std::string(list.GetAt(pos)), value);
  std::string expected;
  for (const auto& [pos, value] : now) expected += value + ",";
  EXPECT_EQ(Walk(list), expected);
  EXPECT_EQ(list.GetHeadPosition(), now.front().first);
  EXPECT_EQ(list.GetTailPosition(), now.back().first);
}

TEST(Lists, EmptiedListsFillAgain) {
  CStringList list;
  // Each round empties the list in a different way and the next one refills it, so a stale head,
  // tail or count left by one way of emptying shows up in the following checks. The round number
  // in the texts exposes leftovers.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 40; ++i) list.AddTail(("round " + std::to_string(round) + " text " + std::to_string(i)).c_str());
    EXPECT_EQ(list.GetCount(), 40);
    EXPECT_EQ(list.GetHead(), ("round " + std::to_string(round) + " text 0").c_str());
    EXPECT_EQ(list.GetTail(), ("round " + std::to_string(round) + " text 39").c_str());
    switch (round) {
      case 0:  // one by one from the head
        for (int i = 0; i < 40; ++i) EXPECT_EQ(list.RemoveHead(), ("round 0 text " + std::to_string(i)).c_str());
        break;
      case 1:  // by position, from the tail
        while (POSITION pos = list.GetTailPosition()) list.RemoveAt(pos);
        break;
      default:
        list.RemoveAll();
    }
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    EXPECT_THROW(list.GetTail(), std::out_of_range);
  }
  list.AddHead("only");
  POSITION only = list.GetHeadPosition();
  // Reading the last element sets the position to null, which is what ends the walking loops
  // elsewhere.
  EXPECT_EQ(list.GetNext(only), "only");
  EXPECT_EQ(only, nullptr);
  // The destructor frees what is left.
  list.AddTail("left for the destructor, long enough to live on the heap");
}

TEST(Arrays, GrowInsertRemoveAndCopy) {
  CDWordArray a;
  // New elements are zero. The second argument asks for growth in steps of 16 and does not affect
  // the size.
  a.SetSize(3, 16);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[2], 0u);
  EXPECT_EQ(a.Add(7), 3);
  // Index 6 lies past the four elements, so the array grows to seven and the gap at 4 and 5 is
  // filled with zeros.
  a.SetAtGrow(6, 9);
  EXPECT_EQ(a.GetUpperBound(), 6);
  EXPECT_EQ(a[5], 0u);
  // Two copies of 5 go in before index 1, giving 0 5 5 0 0 7 0 0 9. Removing three from index 0
  // then leaves 0 0 7 0 0 9, which is why the 7 is found at index 2.
  a.InsertAt(1, 5, 2);
  EXPECT_EQ(a.GetSize(), 9);
  EXPECT_EQ(a[1], 5u);
  EXPECT_EQ(a[2], 5u);
  a.RemoveAt(0, 3);
  EXPECT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a[2], 7u);
  a.InsertAt(10, 1);  // past the end: grows first
  EXPECT_EQ(a.GetSize(), 11);
  a.ElementAt(0) = 42;
  CDWordArray b;
  b.Copy(a);
  // Append returns the index of the first element added, here the old size 11, and that is where
  // the copied 42 must be.
  EXPECT_EQ(b.Append(a), 11);
  EXPECT_EQ(b.GetSize(), 22);
  EXPECT_EQ(b[11], 42u);
  // The source changes size during the call, so the elements have to be taken before the array is
  // moved: 22 become 44.
  b.InsertAt(0, &b);  // inserting an array into itself
  EXPECT_EQ(b.GetSize(), 44);
  EXPECT_THROW(a.GetAt(11), std::out_of_range);
  // Index 10 is valid, but two elements from there reach past the size of 11, so the whole range
  // is checked and not just its start.
  EXPECT_THROW(a.RemoveAt(10, 2), std::out_of_range);
  // A negative size is taken as 0 and empties the array.
  a.SetSize(-5);
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(Maps, SetLookupRemoveAndWalkEveryEntry) {
  CMapStringToString map;
  // Forty keys in seven buckets force several into the same one, so lookup, removal and the walk
  // have to follow chains.
  map.InitHashTable(7);
  for (int i = 0; i < 40; ++i) map.SetAt(("key" + std::to_string(i)).c_str(), std::to_string(i * i).c_str());
  // Assigns to the existing entry without adding one: the count is still 40 here, and 39 once key4
  // is gone.
  map["key3"] = "nine";
  CString value;
  ASSERT_TRUE(map.Lookup("key3", value));
  EXPECT_EQ(value, "nine");
  EXPECT_FALSE(map.Lookup("KEY3", value));  // keys are case-sensitive
  EXPECT_TRUE(map.RemoveKey("key4"));
  EXPECT_FALSE(map.RemoveKey("key4"));
  EXPECT_EQ(map.GetCount(), 39);

  std::map<std::string, std::string> seen;
  CString key;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    map.GetNextAssoc(pos, key, value);
    // GetNextAssoc has already moved pos on and copied key and value, so removing this entry does
    // not disturb the walk, and the copies can still be recorded. That leaves 39 entries seen and
    // 38 in the map.
    if (key == "key5") map.RemoveKey(key);  // removing the entry just passed
    seen[std::string(key)] = std::string(value);
  }
  EXPECT_EQ(seen.size(), 39u);
  EXPECT_EQ(seen["key7"], "49");
  EXPECT_EQ(map.GetCount(), 38);
  map.InitHashTable(101);  // rehashing keeps the entries
  EXPECT_TRUE(map.Lookup("key39", value));
  EXPECT_EQ(value, "1521");
  map.RemoveAll();
  EXPECT_EQ(map.GetStartPosition(), nullptr);

  CMapWordToPtr words;
  int target = 0;
  words[5] = &target;
  void* found = nullptr;
  EXPECT_TRUE(words.Lookup(5, found));
  EXPECT_EQ(found, &target);
  CMapPtrToPtr ptrs;
  ptrs.SetAt(&target, &found);
  // The value stored is the address of found itself, so this lookup makes found hold its own
  // address.
  EXPECT_TRUE(ptrs.Lookup(&target, found));
}

TEST(CollectionsArchive, StringArrayAndDWordArrayUseCountsThenElements) {
  CStringArray strings, strings_back;
  strings.Add("ab");
  strings.Add("");
  // The count word 2 is followed by each string with its length byte. The literal is split because
  // "\x02ab" would be read as one long hex escape, and the explicit length 6 keeps the embedded
  // zeros.
  EXPECT_EQ(RoundTrip(strings, strings_back), std::string("\x02\x00\x02" "ab\x00", 6));
  ASSERT_EQ(strings_back.GetSize(), 2);
  EXPECT_EQ(strings_back[0], "ab");

  CDWordArray dwords, dwords_back;
  dwords.Add(0x01020304);
  EXPECT_EQ(RoundTrip(dwords, dwords_back), std::string("\x01\x00\x04\x03\x02\x01", 6));
  EXPECT_EQ(dwords_back[0], 0x01020304u);
}

TEST(CollectionsArchive, ObjectListsAndMapsKeepTheirObjects) {
  CObList list, list_back;
  CLineInfo a, b;
  a.m_nKind = 1;
  list.AddTail(&a);
  list.AddTail(&b);
  list.AddTail(&a);  // the same object again comes back as the same pointer
  RoundTrip(list, list_back);
  ASSERT_EQ(list_back.GetCount(), 3);
  EXPECT_EQ(list_back.GetHead(), list_back.GetTail());
  EXPECT_EQ(static_cast<CLineInfo*>(list_back.GetHead())->m_nKind, 1u);
  // The loaded objects belong to the test, as the list holds plain pointers. Head and tail share
  // one object, so it is deleted once here, and the middle one follows by index.
  delete list_back.GetHead();
  delete list_back.GetAt(list_back.FindIndex(1));

  CMapStringToOb map, map_back;
  map.SetAt("line", &a);
  RoundTrip(map, map_back);
  CObject* found = nullptr;
  ASSERT_TRUE(map_back.Lookup("line", found));
  // The map does not delete its values either, so the loaded object gets an owner here.
  std::unique_ptr<CObject> owner(found);
  EXPECT_TRUE(found->IsKindOf(RUNTIME_CLASS(CLineInfo)));
}

TEST(CollectionsArchive, CountsLargerThanTheFileAreRefusedBeforeAllocating) {
  // The word FFFF announces a double-word count of 0x7FFFFFFF, but three bytes follow. The literal
  // is split so that "abc" is not taken for more hex digits.
  const std::string bytes("\xFF\xFF\xFF\xFF\xFF\x7F" "abc", 9);
  CMemFile file;
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  CDWordArray a;
  try {
    a.Serialize(ar);
    ADD_FAILURE() << "no exception";
  } catch (CArchiveException* e) {
    EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
    e->Delete();
  }
  // The refused count must leave the array empty, not sized for elements that were never read.
  EXPECT_EQ(a.GetSize(), 0);
}
