// The plain lookups: persons by key, group members, e-mail address, speed-dial number, full and
// display name, each answering in the caller's record and a chain behind it.
#include <cstring>
#include <string>
#include <vector>

#include "contactbook/lookups.h"
#include "service_fixture.h"

namespace contactbook::test {
namespace {

// Collects the keys of an answer in chain order. A key of -1 ends the walk just as a null link
// does, so a head that a lookup cleared gives an empty list.
std::vector<LONG> ChainIDs(const tagADDR_RECORD& head) {
  std::vector<LONG> ids;
  for (const tagADDR_RECORD* r = &head; r && r->PERSON_ID != -1; r = r->lpNext) ids.push_back(r->PERSON_ID);
  return ids;
}

// The data is built so that each lookup has something to leave out: persons 1, 2 and 3 share one
// e-mail address, 4 is deleted and 5 has an address of her own. Changing a row here changes the
// expected ids in the tests below.
class PlainLookups : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    Person shared{0, "", "", "", {}, "team@example.com", "Work"};
    auto with = [&](int id, const char* first, const char* last, std::string email = "team@example.com") {
      Person p = shared;
      p.id = id;
      p.first = first;
      p.last = last;
      p.email1 = email;
      return p;
    };
    AddPeople({
        {with(1, "Ada", "Lovelace")},
        {with(2, "Pat", "O'Brien")},
        {with(3, "Carl", "Marsh")},
        {with(4, "Dora", "Gone"), "", 0, true},
        {with(5, "Eve", "Else", "eve@example.com")},
    });
    // Number 7 belongs to two live persons, so the order of the answer matters; number 9 belongs
    // to the deleted person alone, so it must find nobody.
    SpeedDial(2, 7);
    SpeedDial(3, 7);
    SpeedDial(4, 9);
    // Of the five memberships, 1 and 5 are left once the deleted person, the deleted membership
    // and the missing person drop out.
    AddGroup(10, "Friends");
    AddMember(10, 1);
    AddMember(10, 4);        // a deleted person
    AddMember(10, 3, true);  // a deleted membership
    AddMember(10, 5);
    AddMember(10, 99);       // a person that is not there
    AddGroup(11, "Empty");
  }

  // Edits the row that AddPeople wrote, found through the person key tag. The number itself goes
  // into BAUD_RATE, while SPEED_DIAL is just set to 1. The edit is flushed before the lock is
  // given up. A failed seek ends this helper, not the calling test.
  void SpeedDial(LONG id, LONG number) {
    ADDRESS& t = *book_.GetAddressTable(Tables());
    t.data.select_tag(t.TAG_PERSON_ID);
    ASSERT_EQ(t.data.seek(static_cast<double>(id)), 0);
    t.SPEED_DIAL.assign_long(1);
    t.BAUD_RATE.assign_long(number);
    t.data.flush();
    t.data.unlock();
  }

  // The whole record is zeroed first, so fields that a case doesn't fill hold no stack garbage.
  // Both texts must fit their fields, as strcpy does not check.
  static tagEMAIL_ADDRESS EMail(const char* address, const char* description = "") {
    tagEMAIL_ADDRESS e;
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.EMAIL_ADR, address);
    std::strcpy(e.EMAIL_DES, description);
    return e;
  }
};

TEST_F(PlainLookups, QueriesAnswerWithChainsOfTheLivePersonsTheyMatch) {
  // The address is stored in lower case, so the three matches also show that case is ignored.
  tagEMAIL_ADDRESS team = EMail("TEAM@example.com"), nobody = EMail("nobody@example.com");
  tagGROUP_RECORD friends, empty;
  InitGroupRecord(&friends);
  friends.GROUP_ID = 10;
  InitGroupRecord(&empty);
  empty.GROUP_ID = 11;
  struct Case {
    const char* name;
    BOOL (*lookup)(PlainLookups*, tagADDR_RECORD*);
    // The result is not the same as "found": an e-mail address or a group without matches answers
    // TRUE with an empty chain, while a name or a speed-dial number without a match answers FALSE.
    BOOL result;
    std::vector<LONG> ids;
  };
  // Lambdas convert to the plain function pointer in Case only without captures, so they reach the
  // local query records through these statics. The pointers are set again on each run and are
  // valid only while this test runs.
  static tagEMAIL_ADDRESS* teamPtr;
  static tagEMAIL_ADDRESS* nobodyPtr;
  static tagGROUP_RECORD* friendsPtr;
  static tagGROUP_RECORD* emptyPtr;
  teamPtr = &team;
  nobodyPtr = &nobody;
  friendsPtr = &friends;
  emptyPtr = &empty;
  const Case cases[] = {
      {"e-mail, three match", [](PlainLookups*, tagADDR_RECORD* r) { return FindPersonByEMail(teamPtr, r); }, TRUE,
       {1, 2, 3}},
      {"e-mail, nobody", [](PlainLookups*, tagADDR_RECORD* r) { return FindPersonByEMail(nobodyPtr, r); }, TRUE, {}},
      {"group members", [](PlainLookups*, tagADDR_RECORD* r) { return GetGroupMembers(0, friendsPtr, r); }, TRUE,
       {1, 5}},
      {"group without members", [](PlainLookups*, tagADDR_RECORD* r) { return GetGroupMembers(0, emptyPtr, r); },
       TRUE, {}},
      {"speed dial shared by two: the first, no chain",
       [](PlainLookups*, tagADDR_RECORD* r) { return FindPersonBySpeedDialNumber(7, r); }, TRUE, {2}},
      {"speed dial of a deleted person", [](PlainLookups*, tagADDR_RECORD* r) { return FindPersonBySpeedDialNumber(9, r); },
       FALSE, {}},
      {"full name", [](PlainLookups*, tagADDR_RECORD* r) { return FindPeopleWithFullName("PatO'Brien", r); }, TRUE, {2}},
      {"full name, nobody", [](PlainLookups*, tagADDR_RECORD* r) { return FindPeopleWithFullName("Nobody", r); }, FALSE,
       {}},
      {"empty full name: everybody alive",
       [](PlainLookups*, tagADDR_RECORD* r) { return FindPeopleWithFullName("", r); }, TRUE, {1, 2, 3, 5}},
      {"display name without its question mark",
       [](PlainLookups*, tagADDR_RECORD* r) { return FindPeopleWithDisplayName("?Lovelace, Ada", r); }, TRUE, {1}},
      {"display name with an apostrophe",
       [](PlainLookups*, tagADDR_RECORD* r) { return FindPeopleWithDisplayName("O'Brien, Pat", r); }, TRUE, {2}},
      {"display name that ends the literal",
       [](PlainLookups*, tagADDR_RECORD* r) { return FindPeopleWithDisplayName("x' .OR. 'a' = 'a", r); }, FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tagADDR_RECORD head;
    // Garbage in the head shows that a lookup fills or clears it by itself; a leftover lpNext
    // would send ChainIDs into wild memory.
    std::memset(&head, 0x5A, sizeof head);
    EXPECT_EQ(c.lookup(this, &head), c.result);
    EXPECT_EQ(ChainIDs(head), c.ids);
    if (c.ids.empty()) {
      EXPECT_EQ(head.PERSON_ID, -1);
    }
    // The head lives on the stack, so what there is to release is the chain behind it. A head
    // without matches goes through the same call.
    FreeRecordChain(head);
  }
}

TEST_F(PlainLookups, GetPersonTakesTheEntryIDElseTheKey) {
  tagADDR_RECORD r;
  InitAddressRecord(&r);
  // InitAddressRecord leaves no entry ID in the record, so the key decides here.
  r.PERSON_ID = 5;
  ASSERT_TRUE(GetPerson(nullptr, &r));
  EXPECT_STREQ(r.FIRST_NAME, "Eve");
  FreeRecordChain(r);

  // An own person entry ID wins over the record's key.
  tagADDR_ENTRYID id{};
  // An own entry ID is told by the provider UID and the entry type together; RecordID then takes
  // the place of the key. The record asks for 5 by key and 2 by entry ID, and Pat, person 2, must
  // come back.
  std::memcpy(id.ProviderUID, kAddressBookProviderUID, sizeof id.ProviderUID);
  id.EntryType = ENTRY_TYPE_PERSON;
  id.RecordID = 2;
  InitAddressRecord(&r);
  r.PERSON_ID = 5;
  r.ulEntryIDSize = sizeof id;
  r.lpEntryID = reinterpret_cast<LPBYTE>(&id);
  ASSERT_TRUE(GetPerson(nullptr, &r));
  EXPECT_STREQ(r.FIRST_NAME, "Pat");
  FreeRecordChain(r);

  // A group's entry ID and a foreign one: FALSE, the record as it was.
  BYTE foreign[24] = {1, 2, 3};
  id.EntryType = ENTRY_TYPE_GROUP;
  // Both carry the size of a valid ID, so the refusal must come from their contents. The record
  // isn't freed afterwards, because lpEntryID still points to the test's own stack memory.
  for (LPBYTE bytes : {reinterpret_cast<LPBYTE>(&id), foreign}) {
    InitAddressRecord(&r);
    std::strcpy(r.FIRST_NAME, "kept");
    r.ulEntryIDSize = sizeof id;
    r.lpEntryID = bytes;
    EXPECT_FALSE(GetPerson(nullptr, &r));
    EXPECT_STREQ(r.FIRST_NAME, "kept");
    // The record is packed, and EXPECT_EQ takes its arguments by reference; the unary plus makes
    // an aligned copy of the pointer.
    EXPECT_EQ(+r.lpEntryID, bytes);
  }
  // A key nobody has, and a deleted person: FALSE, the record cleared.
  for (LONG key : {77, 4}) {
    InitAddressRecord(&r);
    r.PERSON_ID = key;
    std::strcpy(r.FIRST_NAME, "dropped");
    EXPECT_FALSE(GetPerson(nullptr, &r)) << key;
    EXPECT_EQ(r.PERSON_ID, -1);
    EXPECT_STREQ(r.FIRST_NAME, "");
  }
}

TEST_F(PlainLookups, MissingArgumentsChangeNothingAndALockedTableAnswersFalse) {
  tagADDR_RECORD r;
  // This pattern makes PERSON_ID read 0x5A5A5A5A, so the check after the calls shows that those
  // given a null query did not touch the record.
  std::memset(&r, 0x5A, sizeof r);
  tagEMAIL_ADDRESS team = EMail("team@example.com");
  tagGROUP_RECORD group;
  InitGroupRecord(&group);
  EXPECT_FALSE(GetPerson(nullptr, nullptr));
  EXPECT_FALSE(FindPersonByEMail(nullptr, &r));
  EXPECT_FALSE(GetGroupMembers(0, nullptr, &r));
  EXPECT_FALSE(FindPeopleWithFullName(nullptr, &r));
  EXPECT_FALSE(FindPeopleWithDisplayName(nullptr, &r));
  EXPECT_FALSE(FindPersonBySpeedDialNumber(7, nullptr));
  EXPECT_FALSE(GetGroupMembers(0, &group, nullptr));
  EXPECT_EQ(r.PERSON_ID, 0x5A5A5A5A);

  ADDRESS& other = *book_.GetAddressTable(Tables());
  // Holding the file lock here makes the lookup's own lock fail. Unlike a missing argument, this
  // failure comes after the record was cleared: PERSON_ID is -1, and one trace is written.
  ASSERT_EQ(other.data.lock_file(), 0);
  EXPECT_FALSE(FindPersonByEMail(&team, &r));
  EXPECT_EQ(r.PERSON_ID, -1);
  EXPECT_EQ(TracesWith("Could not lock master in FindPersonByEmail").size(), 1u);
  other.data.unlock();
  // An empty message is not consumed, and the idle call just has to return.
  MSG msg{};
  EXPECT_FALSE(FilterDllMsg(&msg));
  ProcessDllIdle();
}

TEST_F(PlainLookups, AMemberFilterKeepsTheMembersWhoseDefaultOffersTheCapability) {
  // Ada's default is her e-mail address; Eve's default is her fax in slot 2.
  ADDRESS& t = *book_.GetAddressTable(Tables());
  t.data.select_tag(t.TAG_PERSON_ID);
  ASSERT_EQ(t.data.seek(1.0), 0);
  t.DEF_NUM.assign_long(DEF_NUM_FIRST_EMAIL);
  ASSERT_EQ(t.data.seek(5.0), 0);
  // The default's index counts from zero, so 1 means slot 2.
  t.DEF_NUM.assign_long(1);
  t.DEFNT_STR.assign("1");
  t.data.flush();
  t.data.unlock();
  tagGROUP_RECORD friends;
  InitGroupRecord(&friends);
  friends.GROUP_ID = 10;
  // The filter is a set of bits, and one matching bit is enough: with e-mail and fax together, Ada
  // passes by the first and Eve by the second. Voice matches neither, which still answers TRUE
  // with an empty chain.
  struct Case {
    WORD filter;
    std::vector<LONG> ids;
  } cases[] = {{CAPABILITY_FAX, {5}}, {CAPABILITY_VOICE, {}}, {CAPABILITY_EMAIL | CAPABILITY_FAX, {1, 5}}};
  for (const Case& c : cases) {
    // Left uninitialised, as the lookup has to set up the head even when the filter drops all
    // members.
    tagADDR_RECORD head;
    EXPECT_TRUE(GetGroupMembers(c.filter, &friends, &head)) << c.filter;
    EXPECT_EQ(ChainIDs(head), c.ids) << c.filter;
    FreeRecordChain(head);
  }
}

}  // namespace
}  // namespace contactbook::test
