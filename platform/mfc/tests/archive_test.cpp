// CArchive against the documented byte examples (call log, cover page), the string and count
// forms at their boundaries, the object tags, and hostile input.
#include "mfc/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "archive_classes.h"
#include "mfc/file.h"

namespace {

using namespace std::string_literals;

// Sizes the string from the file length, then cuts it to what Read returned, so a short read shows
// up as missing bytes instead of trailing zeros. The position ends up behind the bytes read.
std::string FileBytes(CFile& file) {
  std::string bytes(file.GetLength(), '\0');
  file.SeekToBegin();
  bytes.resize(file.Read(bytes.data(), static_cast<UINT>(bytes.size())));
  return bytes;
}

// Runs write against a storing archive over a memory file and returns the bytes produced. Close
// has to come before FileBytes, because the archive keeps up to 512 bytes in its own buffer and
// the file lacks them until the flush.
std::string Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store, 512);
  write(ar);
  ar.Close();
  return FileBytes(file);
}

// An archive loading from bytes, with the file it reads.
struct Loader {
  // Both members already exist when this body runs, so the archive was built over an empty file.
  // That works as long as nothing is read through ar before the bytes are in place and the
  // position is back at 0.
  explicit Loader(const std::string& bytes) {
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.SeekToBegin();
  }
  // Must stay declared before ar: ar takes its address on construction, and reverse destruction
  // ends the archive while the file still exists.
  CMemFile file;
  CArchive ar{&file, CArchive::load, 512};
};

// The cause of the CArchiveException that f throws (-1 when it throws none).
int ArchiveCause(const std::function<void()>& f) {
  // Other exception types pass through and fail the test. The cause is copied out first because
  // Delete may free the object, and whoever catches an exception thrown by pointer has to delete
  // it.
  try {
    f();
  } catch (CArchiveException* e) {
    int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

// Low byte first, so 0x1234 becomes 34 12. The expected bytes are built by hand here and not by
// the archive, which keeps the comparisons independent of the code under test.
std::string Word(WORD w) { return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }
// Low word first, so 0xDEADBEEF becomes EF BE AD DE.
std::string Dword(DWORD d) { return Word(static_cast<WORD>(d)) + Word(static_cast<WORD>(d >> 16)); }

// Bytes that introduce a class on its first use: the tag 0xFFFF, the schema, the name length as a
// word, and the name without a terminating NUL. For "CLineInfo" that is 2 + 2 + 2 + 9 = 15 bytes.
std::string NewClass(WORD schema, const std::string& name) {
  return Word(0xFFFF) + Word(schema) + Word(static_cast<WORD>(name.size())) + name;
}

// Gives every record its own fill byte so that swapped records are noticed: MakeCall(0x10, 2)
// fills the call with 0x10 and its activities with 0x11 and 0x12.
std::unique_ptr<CCLogInfo> MakeCall(BYTE fill, int activities) {
  auto call = std::make_unique<CCLogInfo>();
  call->m_record.fill(fill);
  for (int i = 0; i < activities; ++i) {
    call->m_activities.push_back(std::make_unique<CCLogActivityInfo>());
    call->m_activities.back()->m_record.fill(static_cast<BYTE>(fill + 1 + i));
  }
  return call;
}

// Expected bytes of a call after its class tag. The caller supplies comments_bytes with its length
// prefix, and activities has to start with the activity count as a word, even when that count is
// 0.
std::string CallBody(BYTE fill, const std::string& comments_bytes, const std::string& activities) {
  return Word(1) + std::string(315, static_cast<char>(fill)) + comments_bytes + Word(1) + activities;
}

}  // namespace

TEST(ArchiveFormat, EmptyCallLogIsSixBytes) {
  // Three words: 1, 1 and a call count of 0.
  EXPECT_EQ(Store([](CArchive& ar) { StoreCallLog(ar, {}); }), "\x01\x00\x01\x00\x00\x00"s);
}

TEST(ArchiveFormat, OneCallWithoutCommentsMatchesTheDocumentedBytes) {
  auto call = MakeCall(0x5A, 0);
  std::string bytes = Store([&](CArchive& ar) { StoreCallLog(ar, {call.get()}); });
  std::string expected = Word(1) + Word(1) + Word(1) + NewClass(1, "CCLogInfo") +
                         CallBody(0x5A, "\x00"s, Word(0));
  // The sum is 6 bytes of header words, 15 for the class introduction, and 322 for the body: 2 +
  // 315 + 1 for the empty comment + 2 + 2 for the activity count.
  EXPECT_EQ(bytes.size(), 343u);
  EXPECT_EQ(bytes, expected);
}

TEST(ArchiveFormat, LaterCallsAndActivitiesReferToTheirClassIndex) {
  auto first = MakeCall(0x10, 2);
  auto second = MakeCall(0x20, 1);
  first->m_strComments = "Call back";
  std::string bytes = Store([&](CArchive& ar) { StoreCallLog(ar, {first.get(), second.get()}); });

  // Index 1 is the call class, 2 the first call, 3 the activity class, 4 and 5 activities.
  std::string activity1 = NewClass(1, "CCLogActivityInfo") + Word(1) + std::string(24, '\x11');
  // A class already introduced is named by its index with the top bit set: index 3 gives 0x8003,
  // stored as 03 80. The second call below uses 01 80 in the same way.
  std::string activity2 = "\x03\x80"s + Word(1) + std::string(24, '\x12');
  std::string activity3 = "\x03\x80"s + Word(1) + std::string(24, '\x21');
  std::string expected = Word(1) + Word(1) + Word(2) + NewClass(1, "CCLogInfo") +
                         CallBody(0x10, "\x09"s + "Call back", Word(2) + activity1 + activity2) +
                         "\x01\x80"s + CallBody(0x20, "\x00"s, Word(1) + activity3);
  EXPECT_EQ(bytes, expected);

  // Loading the same bytes back shows that the reader numbers classes and objects as the writer
  // did; one index out of step would make 0x8003 name something else.
  Loader in(bytes);
  std::vector<std::unique_ptr<CCLogInfo>> calls;
  LoadCallLog(in.ar, calls);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]->m_strComments, "Call back");
  ASSERT_EQ(calls[0]->m_activities.size(), 2u);
  // Fill 0x10 + 1 + index 1 = 0x12, so the activities kept their order.
  EXPECT_EQ(calls[0]->m_activities[1]->m_record[0], 0x12);
  EXPECT_EQ(calls[1]->m_record, second->m_record);
  ASSERT_EQ(calls[1]->m_activities.size(), 1u);
}

// The length adds up as 39 bytes of header (1 + 24 for the string, three double words, one word),
// 15 for the class introduction and 52 for the fields (4 + 8 + 4 + 32 + 4).
TEST(ArchiveFormat, CoverPageWithOneLineIs106Bytes) {
  std::string header = "\x18"s + "Pellam Development Corp." + Dword(7) + Dword(1700) + Dword(2200) + Word(1);
  CLineInfo line;
  line.m_nKind = 3;
  line.m_dPenWidth = 1.5;
  line.m_nPenStyle = 0;
  const LONG coords[8] = {10, 20, 300, 20, 10, 20, 300, 21};
  std::memcpy(line.m_coords, coords, sizeof coords);
  line.m_crColor = 0x00FF0000;
  std::string bytes = Store([&](CArchive& ar) {
    // The casts fix the stored width of each value; a plain int literal would take four bytes
    // where the count needs two.
    ar << CString("Pellam Development Corp.") << static_cast<DWORD>(7) << static_cast<DWORD>(1700)
       << static_cast<DWORD>(2200) << static_cast<WORD>(1);
    ar << &line;
  });
  // The double 1.5 is 0x3FF8000000000000, which puts F8 3F at the end in little-endian order.
  std::string fields = Dword(3) + "\x00\x00\x00\x00\x00\x00\xF8\x3F"s + Dword(0);
  for (LONG c : coords) fields += Dword(static_cast<DWORD>(c));
  fields += Dword(0x00FF0000);
  EXPECT_EQ(bytes.size(), 106u);
  EXPECT_EQ(bytes, header + NewClass(0, "CLineInfo") + fields);

  Loader in(bytes);
  CString signature;
  DWORD h1, width, height;
  WORD count;
  // The variable types decide how many bytes each step consumes, so they must match the header
  // exactly or the object tag is read from the wrong place.
  in.ar >> signature >> h1 >> width >> height >> count;
  // Set after the header and before the first object, since the restriction applies to the objects
  // read from here on.
  in.ar.SetAllowedClasses({RUNTIME_CLASS(CLineInfo), RUNTIME_CLASS(CEmptyInfo)});
  in.ar.SetObjectReferencesAllowed(FALSE);
  // With nullptr no particular class is requested, so the allowed list alone decides. The caller
  // owns the result; loaded below merely borrows it.
  std::unique_ptr<CObject> object(in.ar.ReadObject(nullptr));
  auto* loaded = dynamic_cast<CLineInfo*>(object.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(signature, "Pellam Development Corp.");
  EXPECT_EQ(width, 1700u);
  EXPECT_EQ(loaded->m_dPenWidth, 1.5);
  EXPECT_EQ(loaded->m_coords[7], 21);
  EXPECT_EQ(loaded->m_crColor, 0x00FF0000u);
}

TEST(ArchiveFormat, StringLengthFormsAtTheirBoundaries) {
  struct Case { DWORD length; std::string prefix; };
  // Lengths up to 254 take one byte. From 255 an FF byte precedes a word, and from 65534 the word
  // is FFFF and a double word follows. The cases sit on both sides of each switch.
  const Case cases[] = {
      {0, "\x00"s},
      {254, "\xFE"s},
      {255, "\xFF"s + Word(255)},
      {65533, "\xFF"s + Word(65533)},
      {65534, "\xFF"s + Word(0xFFFF) + Dword(65534)},
      {65535, "\xFF"s + Word(0xFFFF) + Dword(65535)},
      {70000, "\xFF"s + Word(0xFFFF) + Dword(70000)},
  };
  for (const Case& c : cases) {
    CString text(std::string(c.length, 'q').c_str());
    std::string bytes = Store([&](CArchive& ar) { ar << text; });
    EXPECT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
    // Comparing just the prefix keeps a failure message short; the round trip below checks the
    // characters.
    EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix) << c.length;
    Loader in(bytes);
    CString back;
    in.ar >> back;
    EXPECT_EQ(back.GetLength(), static_cast<int>(c.length));
    EXPECT_TRUE(back == text);
  }
}

TEST(ArchiveFormat, ReadsAWordLengthUpTo0xFFFE) {
  // The writer uses the double-word form for this length (see the 65534 case above), but the
  // reader must also take 0xFFFE as an ordinary word length. Only FFFF announces a double word.
  Loader in("\xFF"s + Word(0xFFFE) + std::string(0xFFFE, 'z'));
  CString back;
  in.ar >> back;
  EXPECT_EQ(back.GetLength(), 0xFFFE);
}

TEST(ArchiveFormat, CountsAndScalarsAreLittleEndian) {
  std::string bytes = Store([](CArchive& ar) {
    // Counts switch one value later than string lengths do: 0xFFFE is still a plain word, while
    // 0xFFFF needs the word FFFF followed by the double word 0x0000FFFF.
    ar.WriteCount(0xFFFE);
    ar.WriteCount(0xFFFF);
    ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<LONG>(-2)
       << static_cast<DWORD>(0xDEADBEEF) << 1.0f << -2.0 << static_cast<short>(-1) << 'c' << 7;
  });
  // The floating-point values appear as their IEEE bits: 1.0f is 0x3F800000 and -2.0 is
  // 0xC000000000000000. The uncast 7 is an int and takes four bytes.
  std::string expected = Word(0xFFFE) + Word(0xFFFF) + Dword(0xFFFF) + "\xAB"s + Word(0x1234) + Dword(0xFFFFFFFE) +
                         Dword(0xDEADBEEF) + Dword(0x3F800000) + "\x00\x00\x00\x00\x00\x00\x00\xC0"s +
                         Word(0xFFFF) + "c" + Dword(7);
  EXPECT_EQ(bytes, expected);

  Loader in(bytes);
  BYTE b; WORD w; LONG l; DWORD d; float f; double x; short s; char c; int i;
  EXPECT_EQ(in.ar.ReadCount(), 0xFFFEu);
  EXPECT_EQ(in.ar.ReadCount(), 0xFFFFu);
  in.ar >> b >> w >> l >> d >> f >> x >> s >> c >> i;
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(d, 0xDEADBEEFu);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(x, -2.0);
  EXPECT_EQ(s, -1);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(i, 7);
  // The reads above used up all the bytes, so one more byte must fail. A reader that had consumed
  // too few would return data here and give -1.
  EXPECT_EQ(ArchiveCause([&] { in.ar >> b; }), CArchiveException::endOfFile);
}

TEST(ArchiveFormat, ObjectsWrittenTwiceComeBackAsOnePointer) {
  CLineInfo line;
  std::string bytes = Store([&](CArchive& ar) {
    ar << &line << static_cast<CObject*>(nullptr) << &line;
  });
  // The class took index 1 and the line index 2. A null pointer is stored as a zero word and uses
  // up no index.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), Word(0) + Word(2));  // NULL, then object index 2
  Loader in(bytes);
  CObject* a = nullptr;
  // Starts out non-null so that the check below proves the load overwrote it.
  CObject* nothing = &line;
  CObject* b = nullptr;
  in.ar >> a >> nothing >> b;
  // a and b are the same object, so a single owner deletes it; a second one would free it twice.
  std::unique_ptr<CObject> owner(a);
  EXPECT_EQ(nothing, nullptr);
  EXPECT_EQ(a, b);
}

TEST(ArchiveFormat, IndexesBeyond0x7FFEUseThirtyTwoBitTags) {
  // The count is chosen so that the last of these objects gets index 0x7FFF: one class plus 0x7FFE
  // objects. The next index no longer fits below the word tag 0x7FFF, which announces a 32-bit
  // tag.
  std::vector<std::unique_ptr<CEmptyInfo>> many(0x7FFE);
  for (auto& p : many) p = std::make_unique<CEmptyInfo>();
  CLineInfo late;
  std::string bytes = Store([&](CArchive& ar) {
    for (auto& p : many) ar << p.get();  // class 1, objects 2..0x7FFF
    ar << &late << &late;                // class 0x8000, object 0x8001, then a reference to it
    CLineInfo again;
    ar << &again;                        // a later object of class 0x8000
  });
  // The reference to late is 7FFF plus its index 0x8001. The class reference is 7FFF plus 0x8000
  // with bit 31 set, giving 0x80008000, and the 52 zero bytes are the fields of again.
  std::string tail = Word(0x7FFF) + Dword(0x8001) + Word(0x7FFF) + Dword(0x80008000) + std::string(52, '\0');
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

  Loader in(bytes);
  std::vector<std::unique_ptr<CObject>> read;
  for (size_t i = 0; i < many.size() + 1; ++i) read.emplace_back(in.ar.ReadObject(nullptr));
  // This tag is a reference, so the pointer returned is one that read already owns. Storing it in
  // a second unique_ptr would delete the object twice.
  EXPECT_EQ(in.ar.ReadObject(nullptr), read.back().get());
  read.emplace_back(in.ar.ReadObject(RUNTIME_CLASS(CLineInfo)));
  EXPECT_TRUE(read.back()->IsKindOf(RUNTIME_CLASS(CLineInfo)));
}

TEST(ArchiveFormat, VersionableClassReadsAnOlderSchema) {
  // The bytes end after the class introduction with schema 1. Contrast the "wrong schema" case in
  // the next test, where a class refuses a schema that differs from its own.
  Loader in(NewClass(1, "CVersionedInfo"));
  std::unique_ptr<CObject> object(in.ar.ReadObject(RUNTIME_CLASS(CVersionedInfo)));
  EXPECT_EQ(static_cast<CVersionedInfo*>(object.get())->m_nLoadedSchema, 1u);
}

TEST(ArchiveReading, RefusesWhatTheFileMayNotHoldWithoutLeaking) {
  // A call body up to but not including the activity count; the cases that use it append the count
  // themselves.
  const std::string call = Word(1) + std::string(315, '\0') + "\x00"s + Word(1);
  struct Case { const char* what; std::string bytes; int cause; };
  // The indexes follow from the bytes: in the last case the call class is 1, the call 2, the
  // activity class 3 and its first activity 4, so 03 80 names a known class and the failure comes
  // from the data running out. The big tag holding 1 lacks bit 31 and therefore names an object,
  // not a class.
  const Case cases[] = {
      {"activity where a call belongs", NewClass(1, "CCLogActivityInfo") + Word(1) + std::string(24, '\0'),
       CArchiveException::badClass},
      {"class outside the allowed ones", NewClass(0, "CLineInfo") + std::string(52, '\0'), CArchiveException::badClass},
      {"unknown class", NewClass(1, "CNoSuchInfo"), CArchiveException::badClass},
      {"class name too long", NewClass(1, std::string(65, 'C')), CArchiveException::badClass},
      {"wrong schema", NewClass(2, "CCLogInfo") + call + Word(0), CArchiveException::badSchema},
      {"class index never defined", "\x05\x80"s, CArchiveException::badIndex},
      {"class index 0", "\x00\x80"s, CArchiveException::badIndex},
      {"null tag", Word(0), CArchiveException::badIndex},
      {"reference to an earlier object", Word(1), CArchiveException::badIndex},
      {"big tag naming an object", Word(0x7FFF) + Dword(1), CArchiveException::badIndex},
      {"truncated tag", "\xFF"s, CArchiveException::endOfFile},
      {"truncated class name", Word(0xFFFF) + Word(1) + Word(9) + "CCLog", CArchiveException::endOfFile},
      {"truncated record", NewClass(1, "CCLogInfo") + Word(1) + std::string(100, '\0'), CArchiveException::endOfFile},
      {"string longer than the file", NewClass(1, "CCLogInfo") + Word(1) + std::string(315, '\0') + "\xFF"s +
                                          Word(0xFFFF) + Dword(0x7FFFFFFF),
       CArchiveException::endOfFile},
      {"activity of the wrong class inside a call",
       NewClass(1, "CCLogInfo") + call + Word(1) + "\x01\x80"s, CArchiveException::badClass},
      {"activity truncated inside a call",
       NewClass(1, "CCLogInfo") + call + Word(2) + NewClass(1, "CCLogActivityInfo") + Word(1) + std::string(24, '\0') +
           "\x03\x80"s + Word(1),
       CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    // A fresh archive per case restarts the class and object numbering, so no case sees indexes
    // defined by an earlier one.
    Loader in(c.bytes);
    in.ar.SetAllowedClasses({RUNTIME_CLASS(CCLogInfo), RUNTIME_CLASS(CCLogActivityInfo)});
    // This is why the zero word and the word 1 end in badIndex here, while an archive with the
    // default setting accepts both, as ObjectsWrittenTwiceComeBackAsOnePointer shows.
    in.ar.SetObjectReferencesAllowed(FALSE);
    // The delete matters if a case unexpectedly loads: the object is then freed, and the live
    // count below does not report a second, misleading failure.
    EXPECT_EQ(ArchiveCause([&] { delete in.ar.ReadObject(RUNTIME_CLASS(CCLogInfo)); }), c.cause) << c.what;
    // A failure deep inside a call must also destroy the call itself and the activities already
    // attached to it.
    EXPECT_EQ(g_liveArchiveObjects, 0) << c.what;
  }
}

TEST(ArchiveReading, RequestedClassIsCheckedBeforeAnythingIsCreated) {
  // The bytes describe a complete object, and no allowed list is set, so the refusal can come only
  // from the class passed to ReadObject.
  Loader in(NewClass(0, "CLineInfo") + std::string(52, '\0'));
  int created_before = g_liveArchiveObjects;
  EXPECT_EQ(ArchiveCause([&] { delete in.ar.ReadObject(RUNTIME_CLASS(CCLogInfo)); }), CArchiveException::badClass);
  EXPECT_EQ(g_liveArchiveObjects, created_before);
}

TEST(ArchiveReading, CallLogCutInsideTheSecondCallKeepsTheFirst) {
  auto first = MakeCall(1, 1);
  auto second = MakeCall(2, 1);
  std::string bytes = Store([&](CArchive& ar) { StoreCallLog(ar, {first.get(), second.get()}); });
  // The second call ends with its activity's 24-byte record, so dropping 10 bytes cuts into that
  // record after the call itself has been read.
  Loader in(bytes.substr(0, bytes.size() - 10));
  std::vector<std::unique_ptr<CCLogInfo>> calls;
  EXPECT_EQ(ArchiveCause([&] { LoadCallLog(in.ar, calls); }), CArchiveException::endOfFile);
  // LoadCallLog must append each call as soon as it is complete; collecting them all first would
  // lose the good one when the second throws.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->m_activities.size(), 1u);
}

TEST(ArchiveReading, WrongDirectionAndDetachedArchivesThrow) {
  CMemFile file;
  CArchive storing(&file, CArchive::store);
  BYTE b;
  EXPECT_EQ(ArchiveCause([&] { storing >> b; }), CArchiveException::writeOnly);
  // One readable byte is supplied so that the last check gets generic because the archive is
  // detached, and not endOfFile.
  Loader in("\x01"s);
  EXPECT_EQ(ArchiveCause([&] { in.ar << b; }), CArchiveException::readOnly);
  // Has to follow the readOnly check, since an aborted archive no longer reports its direction.
  in.ar.Abort();
  EXPECT_EQ(ArchiveCause([&] { in.ar >> b; }), CArchiveException::generic);
}

TEST(ArchiveReading, FlushPutsTheFileBackWhereReadingStopped) {
  Loader in("\x01\x02\x03\x04"s);
  BYTE b;
  in.ar >> b;
  // The archive has buffered all four bytes although one was taken. Close moves the file back over
  // the unread three, so other code can go on reading at position 1.
  in.ar.Close();
  EXPECT_EQ(in.file.GetPosition(), 1u);
}

TEST(ArchiveReading, SerializeClassChecksTheClass) {
  // Writes just the class introduction without any object, and loading it compares the stored
  // class with the one passed in.
  std::string bytes = Store([](CArchive& ar) { ar.SerializeClass(RUNTIME_CLASS(CLineInfo)); });
  EXPECT_EQ(bytes, NewClass(0, "CLineInfo"));
  Loader in(bytes);
  EXPECT_EQ(ArchiveCause([&] { in.ar.SerializeClass(RUNTIME_CLASS(CCLogInfo)); }), CArchiveException::badClass);
}
