// Records from rows, the default connection, notes blocks and the entry-ID tests.
#include "contactbook/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "contactbook/tables.h"
#include "engine_fixture.h"
#include "kernel/memory.h"
#include "person_rows.h"
#include "service_fixture.h"

namespace contactbook::test {
namespace {

// Packed members are read by value: gtest binds references, which packed fields cannot give.
template <typename T>
T V(T value) {
  return value;
}

// gtest builds a new fixture object for each test, so each one works with its own context and
// table object. A failed open is fatal in SetUp, and gtest then skips the test body.
class Records : public EngineTest {
 protected:
  void SetUp() override { ASSERT_EQ(table_.Open(context_), 0); }
  // Declared before table_ because members are destroyed in reverse order: the table goes first
  // and cannot outlive the context it was opened with.
  qv::xbase::Context context_;
  ADDRESS table_;
};

TEST_F(Records, CopiesRowWithNotesAndDefaultConnection) {
  // 128 characters are the longest text COMPANY can hold: the member is 129 bytes wide and the
  // last is the terminator. A copy that cut one character too early would show in the strlen
  // check.
  Person p{.id = 5, .first = "Ann", .last = "Lee", .company = std::string(128, 'C')};
  p.phones = {{2, "49", "30", "555-1234", "Office          annex", 1}};  // blanks inside stay
  p.email1 = "ann@example.org";
  p.def_num = 2;
  p.notes = "first line\r\nsecond  ";
  AppendPerson(table_, p);
  // Slot numbers run through the phones first and then the e-mails, so 12 means 12 - 8 = 4, the
  // last of the five EMail entries.
  AppendPerson(table_, Person{.id = 6, .first = "Bo", .email1 = "bo@example.org", .def_num = 12});
  ASSERT_EQ(table_.data.top(), 0);

  tagADDR_RECORD r;
  // Has to come before the first copy: CopyToAddressRecord looks at the old lpszNotes to decide
  // whether there is a block to free, and an uninitialised record would give it an arbitrary
  // pointer.
  InitAddressRecord(&r);
  CopyToAddressRecord(&r, table_);
  EXPECT_EQ(V(r.PERSON_ID), 5);
  EXPECT_STREQ(r.FIRST_NAME, "Ann");
  EXPECT_EQ(std::strlen(r.COMPANY), 128u);
  EXPECT_STREQ(r.Number[2].NUM, "555-1234");
  EXPECT_STREQ(r.Number[2].NUM_CTRY, "49");
  EXPECT_STREQ(r.Number[2].NUM_DES, "Office          annex");
  EXPECT_EQ(V(r.Number[2].NUM_TYPE), 1u);
  EXPECT_STREQ(r.EMail[0].EMAIL_ADR, "ann@example.org");
  EXPECT_FALSE(V(r.Default.bEMail));
  EXPECT_EQ(V(r.Default.lpConnection), &r.Number[2]);
  ASSERT_NE(V(r.lpszNotes), nullptr);
  EXPECT_STREQ(V(r.lpszNotes), "first line\r\nsecond  ");
  // The handle is kept aside because the record loses its pointer in the next copy; it is what
  // lets GlobalFlags be asked about the block afterwards.
  HGLOBAL first_notes = GlobalHandle(r.lpszNotes);
  ASSERT_NE(first_notes, nullptr);

  // The second copy frees the first notes block; an e-mail default points into EMail.
  ASSERT_EQ(table_.data.skip(1), 0);
  CopyToAddressRecord(&r, table_);
  // The second row has no notes, which gives a null pointer and not a block with an empty text.
  EXPECT_EQ(V(r.lpszNotes), nullptr);
  EXPECT_EQ(GlobalFlags(first_notes), static_cast<UINT>(GMEM_INVALID_HANDLE));
  EXPECT_TRUE(V(r.Default.bEMail));
  // With 4-byte pointers the expected distance is 1415 + 4 * 279 = 2531; with 8-byte pointers
  // lpEntryID, which lies before EMail, moves it to 2535.
  EXPECT_EQ(reinterpret_cast<BYTE*>(r.Default.lpConnection) - reinterpret_cast<BYTE*>(&r),
            static_cast<std::ptrdiff_t>(offsetof(tagADDR_RECORD, EMail) + 4 * sizeof(tagEMAIL_ADDRESS)));
}

// An ADDRESS table whose descriptor lacks fields (COMPANY and TITLE here) still opens; its open
// names each missing field, to the trace and, with the file, to the host, and a record reads
// those fields as empty.
class DamagedAddressTable : public ServiceTest {};

TEST_F(DamagedAddressTable, AFieldTheTableLacksReadsEmptyAndIsNamed) {
  std::vector<qv::xbase::FieldSpec> fields;
  for (const auto& f : qv::contactbook::AddressFieldSpecs()) {
    if (f.name != "COMPANY" && f.name != "TITLE") fields.push_back(f);
  }
  // The tag list stays whole, so the two missing fields are the one difference from the layout the
  // address book expects.
  std::vector<qv::xbase::TagSpec> tags(qv::contactbook::AddressTagSpecs().begin(),
                                       qv::contactbook::AddressTagSpecs().end());
  qv::xbase::Context context;
  {
    // The inner scope ends the creating table, already closed, before ADDRESS opens the same file
    // under the same context.
    qv::xbase::Table made;
    ASSERT_EQ(made.create(context, "C:\\QVDATA\\ADDRESS", fields, tags), 0);
    made.close();
  }
  ADDRESS table;
  ASSERT_EQ(table.Open(context), 0);
  EXPECT_FALSE(table.COMPANY.valid());
  EXPECT_EQ(TracesWith("has no field COMPANY").size(), 1u);
  EXPECT_EQ(TracesWith("has no field TITLE").size(), 1u);
  // One line for COMPANY and one for TITLE make the total of 2, so no field that is present was
  // reported. The host's message is worded "names no field" and does not add to this count.
  EXPECT_EQ(TracesWith("has no field").size(), 2u);
  // The host hears of it too, once, with the file named.
  EXPECT_EQ(TracesWith("C:\\QVDATA\\ADDRESS.DBF: its header names no field COMPANY of the address book's layout")
                .size(),
            1u);
  AppendPerson(table, Person{.id = 7, .first = "Ann", .last = "Lee"});
  ASSERT_EQ(table.data.top(), 0);
  tagADDR_RECORD r;
  InitAddressRecord(&r);
  // The buffer is filled without a terminator, so the empty text expected below must come from the
  // copy itself and not from what InitAddressRecord left there.
  std::memset(r.COMPANY, 'x', sizeof r.COMPANY);
  CopyToAddressRecord(&r, table);
  EXPECT_EQ(V(r.PERSON_ID), 7);
  EXPECT_STREQ(r.FIRST_NAME, "Ann");
  EXPECT_STREQ(r.COMPANY, "");
  EXPECT_STREQ(r.TITLE, "");
}

TEST_F(Records, DefaultBeyondTheSlotsPointsNowhere) {
  tagADDR_RECORD r;
  InitAddressRecord(&r);
  // The number is split at 8, the count of phone slots: 0 to 7 select Number[def], 8 to 12 select
  // EMail[def - 8]. From 13 on there is no slot, so the pointer is null, yet bEMail stays TRUE
  // because the number is still past the phones.
  struct Case {
    BYTE def;
    BOOL email;
    const void* connection;
  } cases[] = {{0, FALSE, &r.Number[0]}, {7, FALSE, &r.Number[7]}, {8, TRUE, &r.EMail[0]},
               {12, TRUE, &r.EMail[4]},  {13, TRUE, nullptr},      {255, TRUE, nullptr}};
  for (const Case& c : cases) {
    // One record serves all the cases in turn. When 13 comes up, lpConnection still points to
    // EMail[4] from case 12, so the null has to be written and cannot just be left over.
    r.Default.DEF_NUM = c.def;
    PointDefaultConnection(&r);
    EXPECT_EQ(V(r.Default.bEMail), c.email) << int(c.def);
    EXPECT_EQ(V(r.Default.lpConnection), c.connection) << int(c.def);
  }
}

TEST_F(Records, LeavesForeignNotesPointerAlone) {
  AppendPerson(table_, Person{.id = 1, .first = "A", .last = "B"});
  ASSERT_EQ(table_.data.top(), 0);
  tagADDR_RECORD r;
  InitAddressRecord(&r);
  // An array on the stack, which no global memory handle stands for. The copy has to drop the
  // pointer without freeing it, and the row has no notes to put in its place.
  char host_text[] = "host";
  r.lpszNotes = host_text;  // not a block of ours: never freed
  CopyToAddressRecord(&r, table_);
  EXPECT_EQ(V(r.lpszNotes), nullptr);
  EXPECT_STREQ(host_text, "host");
}

TEST_F(Records, CopiesGroupRow) {
  GROUPINF groups;
  ASSERT_EQ(groups.Open(context_), 0);
  groups.data.append_start();
  groups.GROUP_ID.assign_long(42);
  groups.GROUP_NAME.assign("Friends");
  ASSERT_EQ(groups.data.append(), 0);
  tagGROUP_RECORD g;
  InitGroupRecord(&g);
  EXPECT_EQ(V(g.GROUP_ID), -1);
  // Reads the table's current row, which after append() is the one just added; that is why no
  // top() is needed here.
  CopyToGroupRecord(&g, groups);
  EXPECT_EQ(V(g.GROUP_ID), 42);
  EXPECT_STREQ(g.GROUP_NAME, "Friends");
}

// Builds the 24-byte entry ID: 16 bytes of provider UID, 4 of type and 4 of record number. With
// own set to false one UID byte is inverted, which is enough to make the ID another provider's
// while type and record number stay plausible.
tagADDR_ENTRYID MakeID(DWORD type, LONG id, bool own = true) {
  tagADDR_ENTRYID e{};
  std::memcpy(e.ProviderUID, kAddressBookProviderUID, 16);
  if (!own) e.ProviderUID[0] ^= 0xFF;
  e.EntryType = type;
  e.RecordID = id;
  return e;
}

TEST(EntryIDs, TestsByProviderTypeAndSize) {
  tagADDR_ENTRYID person = MakeID(ENTRY_TYPE_PERSON, 7), group = MakeID(ENTRY_TYPE_GROUP, 8),
                  company = MakeID(ENTRY_TYPE_COMPANY, -1), root = MakeID(ENTRY_TYPE_ROOT, -1),
                  foreign = MakeID(ENTRY_TYPE_PERSON, 9, false);
  // The two lookups fall back differently. GetQVPersonID returns the record's PERSON_ID just for
  // an absent entry ID and -1 for one that names no person; GetQVGroupID returns GROUP_ID in both
  // situations. A company ID passes as person and as group, so both lookups return its RecordID,
  // -1.
  struct Case {
    const char* what;
    ULONG size;
    tagADDR_ENTRYID* id;
    BOOL entry;
    // These are compared as numbers, not as truth values: a match is 1 from IsQVPersonID and 2
    // from IsQVGroupID.
    DWORD is_person, is_group;
    LONG person_id, group_id;  // with PERSON_ID 100 and GROUP_ID 200 in the records
  } cases[] = {
      {"none", 0, nullptr, TRUE, 0, 0, 100, 200},
      {"person", 24, &person, TRUE, 1, 0, 7, 200},
      {"group", 24, &group, TRUE, 0, 2, -1, 8},
      {"company", 24, &company, TRUE, 1, 2, -1, -1},
      {"root", 24, &root, TRUE, 0, 0, -1, 200},
      {"foreign", 24, &foreign, FALSE, 0, 0, -1, 200},
      {"short", 23, &person, FALSE, 0, 0, -1, 200},
  };
  for (const Case& c : cases) {
    // The "short" case points at a complete person ID but states 23 bytes, one too few. It is
    // refused on the stated size alone.
    tagENTRYID_PAIR pair{c.size, reinterpret_cast<LPBYTE>(c.id)};
    EXPECT_EQ(IsQVEntry(&pair), c.entry) << c.what;
    EXPECT_EQ(IsQVPersonID(&pair), c.is_person) << c.what;
    EXPECT_EQ(IsQVGroupID(&pair), c.is_group) << c.what;
    tagADDR_RECORD r;
    InitAddressRecord(&r);
    r.PERSON_ID = 100;
    r.ulEntryIDSize = c.size;
    r.lpEntryID = pair.lpEntryID;
    EXPECT_EQ(V(GetQVPersonID(&r)), c.person_id) << c.what;
    tagGROUP_RECORD g;
    InitGroupRecord(&g);
    g.GROUP_ID = 200;
    g.ulEntryIDSize = c.size;
    g.lpEntryID = pair.lpEntryID;
    EXPECT_EQ(GetQVGroupID(&g), c.group_id) << c.what;
  }
}

// Every member at its offset and width as the boundary format gives them for 4-byte pointers;
// on 64-bit every pointer before or inside a member adds 4 bytes.
TEST(RecordLayout, MembersAtTheirOffsets) {
  // Holds the real offset and size beside those for 4-byte pointers, with the pointer counts
  // needed to turn one into the other. A member added or widened in a record shifts the ones after
  // it and shows up here by name.
  struct Member {
    const char* name;
    std::size_t offset, size;  // as compiled
    std::size_t offset32, size32;
    int pointers_before, pointers_inside;
  };
// The member access through a null pointer stands inside sizeof, which does not evaluate its
// operand, so nothing is dereferenced.
#define MEMBER(record, m, offset32, size32, before, inside) \
  {#m, offsetof(record, m), sizeof(static_cast<record*>(nullptr)->m), offset32, size32, before, inside}
  const Member members[] = {
      MEMBER(tagADDR_RECORD, PERSON_ID, 0, 4, 0, 0),        MEMBER(tagADDR_RECORD, ulEntryIDSize, 4, 4, 0, 0),
      MEMBER(tagADDR_RECORD, lpEntryID, 8, 4, 0, 1),        MEMBER(tagADDR_RECORD, ADDR1, 12, 65, 1, 0),
      MEMBER(tagADDR_RECORD, ADDR2, 77, 65, 1, 0),          MEMBER(tagADDR_RECORD, CITY, 142, 65, 1, 0),
      MEMBER(tagADDR_RECORD, COMPANY, 207, 129, 1, 0),      MEMBER(tagADDR_RECORD, FIRST_NAME, 336, 65, 1, 0),
      MEMBER(tagADDR_RECORD, LAST_NAME, 401, 65, 1, 0),     MEMBER(tagADDR_RECORD, COUNTRY, 466, 65, 1, 0),
      MEMBER(tagADDR_RECORD, STATE, 531, 65, 1, 0),         MEMBER(tagADDR_RECORD, ZIP, 596, 17, 1, 0),
      MEMBER(tagADDR_RECORD, DONOT_RING, 613, 4, 1, 0),     MEMBER(tagADDR_RECORD, DIFF_GREET, 617, 255, 1, 0),
      MEMBER(tagADDR_RECORD, USE_DIFFG, 872, 4, 1, 0),      MEMBER(tagADDR_RECORD, OTHER_RING, 876, 255, 1, 0),
      MEMBER(tagADDR_RECORD, USE_OTHER, 1131, 4, 1, 0),     MEMBER(tagADDR_RECORD, DONOT_ANSR, 1135, 4, 1, 0),
      MEMBER(tagADDR_RECORD, ANS_HANGUP, 1139, 4, 1, 0),    MEMBER(tagADDR_RECORD, DATA_DESCR, 1143, 255, 1, 0),
      MEMBER(tagADDR_RECORD, TERM_EMUL, 1398, 1, 1, 0),     MEMBER(tagADDR_RECORD, TRAN_PROTO, 1399, 1, 1, 0),
      MEMBER(tagADDR_RECORD, BAUD_RATE, 1400, 1, 1, 0),     MEMBER(tagADDR_RECORD, PARITY, 1401, 1, 1, 0),
      MEMBER(tagADDR_RECORD, FLOW_CTRL, 1402, 1, 1, 0),     MEMBER(tagADDR_RECORD, SEVEN_DATB, 1403, 4, 1, 0),
      MEMBER(tagADDR_RECORD, ONE_STOPB, 1407, 4, 1, 0),     MEMBER(tagADDR_RECORD, SPEED_DIAL, 1411, 4, 1, 0),
      MEMBER(tagADDR_RECORD, EMail, 1415, 5 * 279, 1, 0),   MEMBER(tagADDR_RECORD, Number, 2810, 8 * 104, 1, 0),
      MEMBER(tagADDR_RECORD, Default, 3642, 9, 1, 1),       MEMBER(tagADDR_RECORD, lpszNotes, 3651, 4, 2, 1),
      MEMBER(tagADDR_RECORD, lpNext, 3655, 4, 3, 1),        MEMBER(tagADDR_RECORD, TITLE, 3659, 65, 4, 0),
      MEMBER(tagADDR_RECORD, SORT, 3724, 65, 4, 0),
      MEMBER(tagEMAIL_ADDRESS, EMAIL_ADR, 0, 129, 0, 0),    MEMBER(tagEMAIL_ADDRESS, EMAIL_DES, 129, 129, 0, 0),
      MEMBER(tagPHONE_CONNECTION, NUM_CTRY, 0, 6, 0, 0),    MEMBER(tagPHONE_CONNECTION, NUM_AREA, 6, 7, 0, 0),
      MEMBER(tagPHONE_CONNECTION, NUM, 13, 22, 0, 0),       MEMBER(tagPHONE_CONNECTION, NUM_DES, 35, 65, 0, 0),
      MEMBER(tagPHONE_CONNECTION, NUM_TYPE, 100, 4, 0, 0),
      MEMBER(tagDEFAULT_CONNECTION, bEMail, 0, 4, 0, 0),    MEMBER(tagDEFAULT_CONNECTION, DEF_NUM, 4, 1, 0, 0),
      MEMBER(tagDEFAULT_CONNECTION, lpConnection, 5, 4, 0, 1),
      MEMBER(tagGROUP_RECORD, GROUP_NAME, 0, 36, 0, 0),     MEMBER(tagGROUP_RECORD, ulEntryIDSize, 36, 4, 0, 0),
      MEMBER(tagGROUP_RECORD, lpEntryID, 40, 4, 0, 1),      MEMBER(tagGROUP_RECORD, GROUP_ID, 44, 4, 1, 0),
      MEMBER(tagADDR_ENTRYID, ProviderUID, 0, 16, 0, 0),    MEMBER(tagADDR_ENTRYID, EntryType, 16, 4, 0, 0),
      MEMBER(tagADDR_ENTRYID, RecordID, 20, 4, 0, 0),
  };
#undef MEMBER
  // 0 on a 32-bit build and 4 on a 64-bit one. Example for 64-bit: lpszNotes has two pointers
  // before it, lpEntryID and the one inside Default, so it lies at 3651 + 2 * 4 = 3659 and is 4 +
  // 4 = 8 bytes wide.
  const std::size_t extra = sizeof(void*) - 4;
  for (const Member& m : members) {
    EXPECT_EQ(m.offset, m.offset32 + extra * m.pointers_before) << m.name;
    EXPECT_EQ(m.size, m.size32 + extra * m.pointers_inside) << m.name;
  }
}

TEST(EntryIDs, OwnProviderUIDAsBytes) {
  // {80EAA2C0-F296-11CE-BB4B-00C0F0090163} with its first three groups little-endian, a person, 42.
  BYTE bytes[24] = {0xC0, 0xA2, 0xEA, 0x80, 0x96, 0xF2, 0xCE, 0x11, 0xBB, 0x4B, 0x00, 0xC0,
                    0xF0, 0x09, 0x01, 0x63, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00};
  // The bytes are written out rather than built from kAddressBookProviderUID, so a wrong constant
  // cannot confirm itself. Type 1 starts at byte 16 and record number 0x2A, which is 42, at byte
  // 20, both little-endian.
  tagENTRYID_PAIR pair{24, bytes};
  EXPECT_TRUE(IsQVEntry(&pair));
  EXPECT_EQ(IsQVPersonID(&pair), 1u);
  tagADDR_RECORD r;
  InitAddressRecord(&r);
  r.ulEntryIDSize = 24;
  r.lpEntryID = bytes;
  EXPECT_EQ(V(GetQVPersonID(&r)), 42);
  // Changes one bit of one UID byte and restores it before the next round, so exactly one byte is
  // wrong each time. A comparison that skipped any of the 16 would accept the ID in that round.
  for (int i = 0; i < 16; ++i) {
    bytes[i] ^= 0x01;
    EXPECT_FALSE(IsQVEntry(&pair)) << i;
    bytes[i] ^= 0x01;
  }
}

TEST(GlobalBlocks, AllocatesZeroedAndFrees) {
  LPVOID block = reinterpret_cast<LPVOID>(1);
  ASSERT_EQ(AllocGlobalZeroed(sizeof(tagADDR_ENTRYID), &block), 0u);
  ASSERT_NE(block, nullptr);
  // Index 23 is the last byte of the 24-byte entry ID, so the zeroing has to reach the end of the
  // requested size.
  EXPECT_EQ(static_cast<BYTE*>(block)[23], 0);
  EXPECT_EQ(FreeGlobal(block), 0u);
}

}  // namespace
}  // namespace contactbook::test
