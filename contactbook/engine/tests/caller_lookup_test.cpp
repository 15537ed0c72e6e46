// Caller identification over the eight phone slots and a caller added from the host.
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "contactbook/entries.h"
#include "contactbook/lookups.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "crash_child.h"
#include "kernel/files.h"
#include "lookup_support.h"
#include "qvhelp/qvhelp.h"
#include "service_fixture.h"
#include "user/commctrl.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

tagPHONE_CONNECTION Connection(const char* number, const char* country = "", const char* area = "",
                               const char* description = "", DWORD type = 0) {
  tagPHONE_CONNECTION c;
  std::memset(&c, 0, sizeof c);
  std::strncpy(c.NUM, number, sizeof c.NUM - 1);
  std::strncpy(c.NUM_CTRY, country, sizeof c.NUM_CTRY - 1);
  std::strncpy(c.NUM_AREA, area, sizeof c.NUM_AREA - 1);
  std::strncpy(c.NUM_DES, description, sizeof c.NUM_DES - 1);
  c.NUM_TYPE = type;
  return c;
}

std::vector<LONG> ChainIDs(const tagADDR_RECORD& head) {
  std::vector<LONG> ids;
  for (const tagADDR_RECORD* r = &head; r && r->PERSON_ID != -1; r = r->lpNext) ids.push_back(r->PERSON_ID);
  return ids;
}

// Traced, a lookup builds and parses its query each time so that the trace shows it; untraced, it
// runs the query compiled before with the new texts. Both must answer alike.
class CallerLookup : public ServiceTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Traced() const { return GetParam(); }

  void SetUp() override {
    if (!Traced()) DebugTerminateApp();
    ASSERT_TRUE(Start());
    AddPeople({
        {{1, "Ada", "Lovelace", "", {{0, "1", "800", "(800) FLOWERS", "Work"}}}},
        {{2, "Bob", "Stone", "", {{3, "1", "800", "800-356-9377", "Mobile"}, {4, "1", "", "555 0100", "Home"}}}},
        {{3, "Carl", "Marsh", "", {{7, "44", "800", "8003569377", "O'Brien's line"}}}},
        {{4, "Dora", "Gone", "", {{0, "1", "800", "8003569377", "Work"}}}, "", 0, true},
        {{5, "Eve", "Else", "", {{1, "1", "206", "555-0199", "Home"}}}},
    });
  }

  size_t Registrations() { return static_cast<size_t>(book_.m_mapRegistrations.GetCount()); }
};

TEST_P(CallerLookup, EveryPersonWithTheNumberInAnySlotIsChainedAndDeletedRowsAreSkipped) {
  struct Case {
    const char* name;
    tagPHONE_CONNECTION connection;
    std::vector<LONG> ids;
  } cases[] = {
      {"number alone, three slots", Connection("800-FLOWERS"), {1, 2, 3}},
      {"with country code", Connection("8003569377", "1"), {1, 2}},
      {"with country and area", Connection("8003569377", "44", "800"), {3}},
      {"description with an apostrophe, any case", Connection("8003569377", "", "", "o'brien's LINE"), {3}},
      {"second number of a person", Connection("5550100"), {2}},
      {"nobody", Connection("999"), {}},
  };
  // Twice over: the second round runs what the first one left for each set of parts.
  for (int round = 0; round < 2; ++round) {
    for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      tagADDR_RECORD head;
      std::memset(&head, 0x5A, sizeof head);  // a used record: cleared, nothing it held is freed
      EXPECT_EQ(book_.FindPersonByPhone(&c.connection, &head), 1);
      EXPECT_EQ(ChainIDs(head), c.ids);
      if (c.ids.empty()) {
        EXPECT_EQ(head.PERSON_ID, -1);
        EXPECT_EQ(+head.lpNext, nullptr);
      }
      FreeRecordChain(head);
    }
  }
  if (Traced()) {
    EXPECT_EQ(TracesWith("FoundPersonByPhone::Ada Lovelace").size(), 4u);  // two of the cases find her
    EXPECT_FALSE(TracesWith("FindPersonByPhone - returning true").empty());
  }
}

TEST_P(CallerLookup, OnlyThePartsGivenMakeTermsAndNothingOutlivesTheCall) {
  const size_t before = Registrations();
  ADDRESS& table = *book_.GetAddressTable(Tables());
  ASSERT_EQ(table.data.go(3), 0);
  traces_.clear();
  tagPHONE_CONNECTION number = Connection("555-0199");
  tagADDR_RECORD head;
  ASSERT_EQ(book_.FindPersonByPhone(&number, &head), 1);
  EXPECT_EQ(ChainIDs(head), std::vector<LONG>{5});
  FreeRecordChain(head);
  if (Traced()) {
    const auto terms = TracesWith("Parsing Expressing");
    ASSERT_EQ(terms.size(), 8u);
    EXPECT_NE(terms[0].find("HNUM_1) = '5550199'"), std::string::npos) << terms[0];
    for (const auto& t : terms) EXPECT_EQ(t.find("NUM_CTRY"), std::string::npos) << t;
    EXPECT_EQ(TracesWith("freeing EXPR4").size(), 8u);
  }
  EXPECT_EQ(GetDatabaseApp()->m_context.find_calc("ISNUM0"), nullptr);
  EXPECT_EQ(Registrations(), before);
  EXPECT_EQ(table.data.recno(), 3u);  // the windows' positions are not disturbed
  // Keys are reused past the top of the range, so a long-running host never runs out.
  book_.m_wNextKey = 0xFFFF;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(book_.FindPersonByPhone(&number, &head), 1) << i;
    EXPECT_EQ(head.PERSON_ID, 5);
    FreeRecordChain(head);
  }
}

TEST_P(CallerLookup, MissingArgumentsAndALockedTableAnswerZero) {
  tagPHONE_CONNECTION number = Connection("8003569377");
  tagADDR_RECORD record;
  std::memset(&record, 0x5A, sizeof record);
  EXPECT_EQ(book_.FindPersonByPhone(nullptr, &record), 0);
  EXPECT_EQ(book_.FindPersonByPhone(&number, nullptr), 0);
  EXPECT_EQ(record.PERSON_ID, 0x5A5A5A5A);  // untouched

  const size_t before = Registrations();
  ADDRESS& other = *book_.GetAddressTable(Tables());
  ASSERT_EQ(other.data.lock_file(), 0);
  EXPECT_EQ(book_.FindPersonByPhone(&number, &record), 0);
  EXPECT_EQ(record.PERSON_ID, -1);
  EXPECT_EQ(+record.lpNext, nullptr);
  if (Traced()) {
    EXPECT_EQ(TracesWith("could not lock master in FindPersonByPhone").size(), 1u);
  }
  EXPECT_EQ(Registrations(), before);
  EXPECT_EQ(GetDatabaseApp()->m_context.find_calc("ISNUM7"), nullptr);
  other.data.unlock();
  EXPECT_EQ(book_.FindPersonByPhone(&number, &record), 1);
  FreeRecordChain(record);
}

// Lookups keep their tables open between calls; what they answer still follows the table: rows
// another program adds, a new location of the table and a table made anew in its place.
TEST_P(CallerLookup, LookupsFollowTheTableTheLocationNamesNow) {
  tagPHONE_CONNECTION number = Connection("555-0199");
  auto found = [&] {
    tagADDR_RECORD head;
    EXPECT_EQ(book_.FindPersonByPhone(&number, &head), 1);
    std::vector<LONG> ids = ChainIDs(head);
    FreeRecordChain(head);
    return ids;
  };
  auto add = [](const std::string& path, int id) {
    qv::xbase::Context other;  // as another program: its own files and locks
    ADDRESS table;
    ASSERT_EQ(table.OpenAt(other, path), 0);
    AppendPerson(table, {id, "New", "Row", "", {{0, "1", "206", "555 0199", "Home"}}});
    table.data.unlock();
    table.Close();
  };
  ASSERT_EQ(found(), std::vector<LONG>{5});
  const std::string here = qv::contactbook::TablePath("Address Database", "ADDRESS");
  add(here, 6);
  EXPECT_EQ(found(), (std::vector<LONG>{5, 6}));

  ASSERT_TRUE(CreateDirectoryA("C:\\MOVED", nullptr));
  add("C:\\MOVED\\ADDRESS", 9);
  ASSERT_TRUE(qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", "C:\\MOVED\\ADDRESS.DBF"));
  EXPECT_EQ(found(), std::vector<LONG>{9});
  ASSERT_TRUE(qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", ""));
  EXPECT_EQ(found(), (std::vector<LONG>{5, 6}));

  // The table removed and made anew at its path (the service's own registration still holds the
  // old file).
  for (const char* ext : {".DBF", ".DBT", ".MDX"}) ASSERT_TRUE(DeleteFileA((here + ext).c_str())) << ext;
  add(here, 11);
  EXPECT_EQ(found(), std::vector<LONG>{11});
  EXPECT_EQ(found(), std::vector<LONG>{11});
}

INSTANTIATE_TEST_SUITE_P(, CallerLookup, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Traced" : "Untraced"; });

// A query is compiled once only from templates that take each text as a literal of its own; then
// each number given to it finds what the query built for that number finds.
class PreparedPhoneQuery : public ServiceTest {};

TEST_F(PreparedPhoneQuery, FindsWhatTheQueryBuiltForEachNumberFinds) {
  ASSERT_TRUE(Start());
  AddPeople({
      {{1, "Ada", "Lovelace", "", {{0, "1", "800", "8003569377", "Work"}}}},
      {{2, "Bob", "Stone", "", {{5, "44", "20", "5550100", "O'Brien's"}}}},
      {{3, "Cy", "Blank", "", {{2, "", "", "", ""}}}},
  });
  ADDRESS& table = *book_.GetAddressTable(Tables());
  auto ids = [&](qv::xbase::Relation& relation) {
    std::vector<LONG> out;
    EXPECT_EQ(relation.lock(), 0);
    for (int rc = relation.top(); rc == 0; rc = relation.skip(1))
      if (!table.data.deleted()) out.push_back(table.PERSON_ID.as_long());
    relation.unlock();
    return out;
  };
  PhoneTemplates all;
  all.strNumber = "(TRIM(HNUM_%d) = '%s')";
  all.strCountry = "(TRIM(NUM_CTRY%d) = '%s')";
  all.strArea = "(TRIM(NUM_AREA%d) = '%s')";
  all.strDescription = "(UPPER(TRIM(NUM_DES%d)) = UPPER('%s'))";
  auto prepared = qv::contactbook::PreparedPhoneLookup::Make(all, table);
  ASSERT_TRUE(prepared->Usable());
  EXPECT_EQ(GetDatabaseApp()->m_context.find_calc("ISNUM0"), nullptr);
  EXPECT_TRUE(prepared->Serves(all));
  for (const auto& c : {Connection("800-356-9377", "1", "800", "work"), Connection("5550100", "44", "20", "o'brien's"),
                        Connection("5550100", "44", "20", "Work"), Connection("-", "", "", "")}) {
    CPtrList calcs;
    qv::xbase::Relation built;
    ASSERT_EQ(built.init(table.data), 0);
    PhoneTemplates t = all;
    CString query;
    for (int k = 0; k < 8; ++k) query += CString(k ? " .OR. " : "") + BuildPhoneSlotCalc(t, table, k, &c, calcs);
    ASSERT_EQ(built.set_query(static_cast<LPCSTR>("(" + query + ")")), 0);
    const std::vector<LONG> expected = ids(built);
    built.free();
    DeleteCalculations(GetDatabaseApp()->m_context, calcs);
    EXPECT_EQ(ids(prepared->Bind(c)), expected) << c.NUM << " " << c.NUM_DES;
  }
  // Not compiled once: a text that is part of a literal, or outside any literal.
  for (const char* number : {"(TRIM(HNUM_%d) = '+%s')", "(TRIM(HNUM_%d) = %s)"}) {
    PhoneTemplates odd;
    odd.strNumber = number;
    auto refused = qv::contactbook::PreparedPhoneLookup::Make(odd, table);
    EXPECT_FALSE(refused->Usable()) << number;
    EXPECT_EQ(GetDatabaseApp()->m_context.find_calc("ISNUM0"), nullptr) << number;
  }
}

// A registration finds its compiled lookup again by the resource module and the parts of the
// connection, without loading the templates; a lookup that could not be compiled is never found.
TEST_F(PreparedPhoneQuery, KeptLookupsAreFoundOnlyForTheirResourceModuleAndParts) {
  ASSERT_TRUE(Start());
  ADDRESS& table = *book_.GetAddressTable(Tables());
  EXPECT_EQ(qv::contactbook::PhoneParts(Connection("5550100")), 4u);
  EXPECT_EQ(qv::contactbook::PhoneParts(Connection("5550100", "44", "20", "Home")), 15u);
  EXPECT_EQ(qv::contactbook::PhoneParts(Connection("", "1", "", "Home")), 9u);
  std::vector<std::unique_ptr<qv::contactbook::PreparedPhoneLookup>> kept;
  const auto first = reinterpret_cast<HINSTANCE>(0x1000), second = reinterpret_cast<HINSTANCE>(0x2000);
  EXPECT_EQ(qv::contactbook::KeptPhoneLookup(kept, first, 4), nullptr);
  PhoneTemplates number;
  number.strNumber = "(TRIM(HNUM_%d) = '%s')";
  qv::contactbook::PreparedPhoneLookup* made = qv::contactbook::PreparedPhoneLookupFor(kept, number, table);
  ASSERT_NE(made, nullptr);
  made->MadeFor(first, 4);
  EXPECT_EQ(qv::contactbook::KeptPhoneLookup(kept, first, 4), made);
  EXPECT_EQ(qv::contactbook::KeptPhoneLookup(kept, second, 4), nullptr);
  EXPECT_EQ(qv::contactbook::KeptPhoneLookup(kept, first, 5), nullptr);
  PhoneTemplates odd;
  odd.strNumber = "(TRIM(HNUM_%d) = '+%s')";
  EXPECT_EQ(qv::contactbook::PreparedPhoneLookupFor(kept, odd, table), nullptr);
  kept.back()->MadeFor(second, 4);
  EXPECT_EQ(qv::contactbook::KeptPhoneLookup(kept, second, 4), nullptr);
}

// What the sinks of a tree and of a window registration hear.
struct Heard {
  static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
    auto* self = static_cast<Heard*>(object);
    ADDR_ENTRY* entry = notif->pEntry;
    self->events.push_back(notif->ulEvent);
    auto* person = dynamic_cast<CPersonEntry*>(entry);
    self->ids.push_back(person ? person->m_lID : 0);
    TV_INSERTSTRUCT is;
    std::memcpy(&is, &notif->TreeItem, sizeof is);
    self->inserts.push_back(is);
    if (self->tree && is.item.lParam) {
      is.item.hItem = TreeView_InsertItem(self->tree, &is);
      self->book->BeginNotification(self->key, is.item.lParam, reinterpret_cast<LPARAM>(&is));
    }
    return 0;
  }
  CAddressBook* book = nullptr;
  HWND tree = nullptr;
  WORD key = 0;
  std::vector<ULONG> events;
  std::vector<LONG> ids;
  std::vector<TV_INSERTSTRUCT> inserts;
};

class AddCaller : public ServiceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }

  static tagADDR_RECORD Caller(const char* first, const char* last, const tagPHONE_CONNECTION& number) {
    tagADDR_RECORD r;
    InitAddressRecord(&r);
    std::strcpy(r.FIRST_NAME, first);
    std::strcpy(r.LAST_NAME, last);
    r.Number[0] = number;
    r.Number[1] = Connection("999", "9", "9", "not used");
    std::strcpy(r.EMail[0].EMAIL_ADR, "not@used");
    return r;
  }

  ADDRESS& Row(LONG id) {
    ADDRESS& t = *book_.GetAddressTable(Tables());
    t.data.select_tag(t.TAG_PERSON_ID);
    EXPECT_EQ(t.data.seek(static_cast<double>(id)), 0) << id;
    return t;
  }
};

TEST_F(AddCaller, NewPersonsTakeTheNextKeyByTheTagAndTheSlotByTheNumberType) {
  tagADDR_RECORD voice = Caller("Ann", "Example", Connection("(206) 555-0199", "1", "206", "Desk", 0));
  ASSERT_EQ(book_.AddToPhoneBook(nullptr, &voice), 1);
  EXPECT_STREQ(voice.FIRST_NAME, "Ann");  // the record is left as it was
  EXPECT_EQ(voice.PERSON_ID, -1);
  {
    ADDRESS& t = Row(1);
    EXPECT_EQ(t.FIRST_NAME.text(), "Ann");
    EXPECT_EQ(t.LAST_NAME.text(), "Example");
    EXPECT_EQ(t.NUM_1.text(), "(206) 555-0199");
    EXPECT_EQ(t.HNUM_1.text(), "2065550199");
    EXPECT_EQ(t.NUM_CTRY1.text(), "1");
    EXPECT_EQ(t.NUM_AREA1.text(), "206");
    EXPECT_EQ(t.HNUM_ARA1.text(), "206");
    EXPECT_EQ(t.NUM_DES1.text(), "Home");  // slot 1 keeps the new person's description
    EXPECT_EQ(t.NT_STR1.text(), "0");
    EXPECT_EQ(t.DEF_NUM.as_long(), 0);
    EXPECT_EQ(t.DEFNT_STR.text(), "0");
    EXPECT_EQ(t.NUM_2.text(), "");  // nothing but the first connection is taken
    EXPECT_EQ(t.EMAIL_ADR1.text(), "");
  }
  // Keys come from the PERSON_ID tag, not from the row last in the file.
  AddPeople({{{41, "High", "Key", "", {}}}, {{7, "Low", "Key", "", {}}}});
  tagADDR_RECORD fax = Caller("Fay", "Fax", Connection("555 0123", "44", "20", "Office fax", 1));
  ASSERT_EQ(book_.AddToPhoneBook(nullptr, &fax), 1);
  {
    ADDRESS& t = Row(42);
    EXPECT_EQ(t.FIRST_NAME.text(), "Fay");
    EXPECT_EQ(t.NUM_DES2.text(), "Office fax");
    EXPECT_EQ(t.NUM_2.text(), "555 0123");
    EXPECT_EQ(t.HNUM_2.text(), "5550123");
    EXPECT_EQ(t.NUM_CTRY2.text(), "44");
    EXPECT_EQ(t.NUM_TYPE2.as_long(), 1);
    EXPECT_EQ(t.NT_STR2.text(), "1");
    EXPECT_EQ(t.DEF_NUM.as_long(), 1);
    EXPECT_EQ(t.DEF_TYPE.as_long(), 1);
    EXPECT_EQ(t.DEFNT_STR.text(), "1");
  }
  // Every call adds a person.
  ASSERT_EQ(book_.AddToPhoneBook(nullptr, &fax), 1);
  EXPECT_EQ(Row(43).FIRST_NAME.text(), "Fay");
  // The caller is found by its number at once.
  tagPHONE_CONNECTION number = Connection("206-555-0199");
  tagADDR_RECORD found;
  ASSERT_EQ(book_.FindPersonByPhone(&number, &found), 1);
  EXPECT_EQ(ChainIDs(found), std::vector<LONG>{1});
  FreeRecordChain(found);
}

TEST_F(AddCaller, EveryRegistrationHearsTheNewPersonAndATreeInsertsItSortedUnderItsRoot) {
  HWND tree = MakeTree();
  Heard inTree, inWindow;
  inTree.book = &book_;
  inTree.tree = tree;
  inTree.key = book_.Register(tree, TREEVIEW_TYPE, Heard::Sink, &inTree);
  ASSERT_NE(inTree.key, 0);
  ASSERT_TRUE(book_.InsertQVRoot(inTree.key, 0));
  ASSERT_NE(book_.Register(nullptr, WINDOW_TYPE, Heard::Sink, &inWindow), 0);
  tagADDR_RECORD caller = Caller("Ann", "Example", Connection("5550199"));
  ASSERT_EQ(book_.AddToPhoneBook(nullptr, &caller), 1);
  ASSERT_EQ(inTree.events, std::vector<ULONG>{AB_ENTRY_ADDED});
  EXPECT_EQ(inTree.ids, std::vector<LONG>{1});
  EXPECT_EQ(+inTree.inserts[0].hInsertAfter, TVI_SORT);
  EXPECT_EQ(+inTree.inserts[0].hParent, book_.GetQuorvaneRoot(inTree.key));
  EXPECT_EQ(inWindow.events, std::vector<ULONG>{AB_ENTRY_ADDED});
  EXPECT_EQ(inWindow.ids, std::vector<LONG>{1});
  EXPECT_NE(Dump(tree).find("  Example"), std::string::npos) << Dump(tree);
  book_.DeleteEntries(inTree.key, FALSE);  // the items own their entries
}

TEST_F(AddCaller, AFailureAddsNothingAnnouncesNothingAndClearsTheRecord) {
  Heard heard;
  ASSERT_NE(book_.Register(nullptr, WINDOW_TYPE, Heard::Sink, &heard), 0);
  EXPECT_EQ(book_.AddToPhoneBook(nullptr, nullptr), 0);
  ADDRESS& other = *book_.GetAddressTable(Tables());
  ASSERT_EQ(other.data.lock_append(), 0);  // another program is appending
  tagADDR_RECORD caller = Caller("Ann", "Example", Connection("5550199"));
  EXPECT_EQ(book_.AddToPhoneBook(nullptr, &caller), 0);
  EXPECT_EQ(caller.PERSON_ID, -1);
  EXPECT_STREQ(caller.FIRST_NAME, "");
  other.data.unlock();
  EXPECT_EQ(other.data.record_count(), 0u);
  EXPECT_TRUE(heard.events.empty());
}


// A host killed at any write while it adds callers: every caller it was told was added is there
// once, whole, and no two persons share a key.
TEST_F(AddCaller, AHostKilledAtAnyWriteKeepsEveryAcknowledgedCallerWhole) {
  constexpr int kCallers = 3;
  bool finished = false;
  int rounds = 0;
  for (int kill_at = 1; kill_at < 200 && !finished; ++kill_at, ++rounds) {
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(acks[0]);
      GetDatabaseApp()->m_context.set_write_hook([kill_at, writes = 0]() mutable {
        if (++writes == kill_at) raise(SIGKILL);
        return 0;
      });
      for (int i = 0; i < kCallers; ++i) {
        const std::string first = "R" + std::to_string(kill_at) + "P" + std::to_string(i);
        tagADDR_RECORD caller = Caller(first.c_str(), "Caller", Connection("555-0199", "1", "206", "Desk"));
        if (book_.AddToPhoneBook(nullptr, &caller) != 1) _exit(2);
        if (write(acks[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(3);
      }
      _exit(0);
    }
    close(acks[1]);
    std::vector<int> acknowledged;
    for (int i = 0; read(acks[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i);) acknowledged.push_back(i);
    close(acks[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    finished = WIFEXITED(status);
    if (finished) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << kill_at;
    }
    for (int i : acknowledged) {
      const std::string name = "R" + std::to_string(kill_at) + "P" + std::to_string(i) + "Caller";
      tagADDR_RECORD found;
      ASSERT_TRUE(FindPeopleWithFullName(name.c_str(), &found)) << name;
      EXPECT_EQ(+found.lpNext, nullptr) << name;
      EXPECT_STREQ(found.Number[0].NUM, "555-0199") << name;
      EXPECT_EQ(found.Default.DEF_NUM, 0) << name;
      FreeRecordChain(found);
    }
    const WORD key = book_.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
    ASSERT_NE(key, 0) << kill_at;
    ADDRESS& t = *book_.GetAddressTable(key);
    std::set<LONG> ids;
    std::uint32_t rows = 0;
    for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1), ++rows) ids.insert(t.PERSON_ID.as_long());
    EXPECT_EQ(ids.size(), rows) << kill_at;
    book_.UnRegister(key);
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(rounds, kCallers);  // each add writes more than once: the kills fell inside them
}


// Hosts adding callers at once never give two persons one key, and every caller a host was told
// it added is there once. Each host opens the tables itself: the descriptors a child inherits
// share their locks with the parent's and each other's.
TEST_F(AddCaller, HostsAddingAtOnceTakeDistinctKeys) {
  constexpr int kHosts = 3, kEach = 20;
  struct Added {
    int host, i;
  };
  std::set<std::pair<int, int>> told;
  const std::vector<int> ends = qv::test::run_hosts<Added>(
      kHosts,
      [&](int h, const std::function<void(const Added&)>& tell, qv::test::HostSide& side) {
        GetDatabaseApp()->m_context.close_all();
        GetDatabaseApp()->m_context.settings().lock_attempts = 200;
        GetDatabaseApp()->m_context.settings().lock_retry_ms = 1;
        side.wait_for_start();
        for (int i = 0; i < kEach; ++i) {
          tagADDR_RECORD caller = Caller(("H" + std::to_string(h)).c_str(), ("N" + std::to_string(i)).c_str(),
                                         Connection("5550199"));
          if (book_.AddToPhoneBook(nullptr, &caller) != 1) _exit(2);
          tell({h, i});
        }
      },
      [&](int, const Added& added) { told.insert({added.host, added.i}); });
  for (int end : ends) EXPECT_TRUE(qv::test::host_ended_well(end, false));
  EXPECT_EQ(told.size(), static_cast<std::size_t>(kHosts * kEach));
  ADDRESS& t = *book_.GetAddressTable(Tables());
  std::set<LONG> ids;
  std::map<std::string, int> names;
  std::uint32_t rows = 0;
  for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1), ++rows) {
    ids.insert(t.PERSON_ID.as_long());
    ++names[t.FIRST_NAME.text() + " " + t.LAST_NAME.text()];
  }
  EXPECT_EQ(rows, static_cast<std::uint32_t>(kHosts * kEach));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kHosts * kEach)) << "two persons share a key";
  for (const auto& [host, i] : told)
    EXPECT_EQ(names["H" + std::to_string(host) + " N" + std::to_string(i)], 1) << host << "/" << i;
}

}  // namespace
}  // namespace contactbook::test
