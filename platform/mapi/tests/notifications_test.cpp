// Table notifications: what each change reports to the sinks of the tables it touches, and
// when they are delivered.
#include "mapi_fixture.h"

namespace qv::mapi::test {
namespace {

class MapiNotifications : public MapiTest {
 protected:
  void SetUp() override {
    write(kSampleBook);
    logon();
  }

  // Opens the container's (or list's) contents table and advises the sink on it.
  void watch(ULONG type, ULONG id, Ref<IMAPITable>& table, RecordingSink& sink, ULONG_PTR* connection) {
    Ref<IMAPIContainer> container;
    ASSERT_EQ(open(type, id, container), S_OK);
    ASSERT_EQ(container->GetContentsTable(0, table.out()), S_OK);
    ASSERT_EQ(table->Advise(fnevTableModified, &sink, connection), S_OK);
  }

  static SBinary bin(std::vector<BYTE>& b) { return SBinary{static_cast<ULONG>(b.size()), b.data()}; }
};

SPropValue text_value(ULONG tag, const char* text) {
  SPropValue v{};
  v.ulPropTag = tag;
  v.Value.lpszA = const_cast<LPSTR>(text);
  return v;
}

TEST_F(MapiNotifications, ChangesReportTheirRowsToEveryTableTheyTouch) {
  RecordingSink contacts_sink, friends_sink, suppliers_sink;
  Ref<IMAPITable> contacts, friends, suppliers;
  ULONG_PTR c1 = 0, c2 = 0, c3 = 0;
  watch(MAPI_ABCONT, 1, contacts, contacts_sink, &c1);
  watch(MAPI_DISTLIST, 20, friends, friends_sink, &c2);
  watch(MAPI_ABCONT, 2, suppliers, suppliers_sink, &c3);
  EXPECT_EQ(contacts_sink.refs, 1u);  // the table holds the sink

  // Contacts sorted: ann Archer 11, Bob Baker 12, Carol Clark 10, Family 21, Friends 20.
  // 1. A new mail user lands between Bob and Carol.
  Ref<IABContainer> container;
  ASSERT_EQ(open(MAPI_ABCONT, 1, container), S_OK);
  std::vector<BYTE> tmpl = template_entry_id(MAPI_MAILUSER);
  Ref<IMAPIProp> made;
  ASSERT_EQ(container->CreateEntry(static_cast<ULONG>(tmpl.size()), reinterpret_cast<LPENTRYID>(tmpl.data()), 0,
                                   made.out()),
            S_OK);
  SPropValue name = text_value(PR_DISPLAY_NAME, "Bruce Brown");
  ASSERT_EQ(made->SetProps(1, &name, nullptr), S_OK);
  ASSERT_EQ(made->SaveChanges(0), S_OK);
  // 2. A renamed member of Friends changes its row in both tables and moves in Contacts.
  Ref<IMailUser> carol;
  ASSERT_EQ(open(MAPI_MAILUSER, 10, carol, MAPI_MODIFY), S_OK);
  SPropValue rename = text_value(PR_DISPLAY_NAME, "Abby Clark");
  ASSERT_EQ(carol->SetProps(1, &rename, nullptr), S_OK);
  ASSERT_EQ(carol->SaveChanges(0), S_OK);
  // 3. A property that is no column changes no row.
  SPropValue phone = text_value(PR_HOME_TELEPHONE_NUMBER, "555 0199");
  ASSERT_EQ(carol->SetProps(1, &phone, nullptr), S_OK);
  ASSERT_EQ(carol->SaveChanges(0), S_OK);
  // 4. Deleting ann from Contacts deletes her row there and in Friends.
  std::vector<BYTE> ann = entry_id(MAPI_MAILUSER, 11);
  SBinary ann_bin = bin(ann);
  ENTRYLIST list{1, &ann_bin};
  ASSERT_EQ(container->DeleteEntries(&list, 0), S_OK);

  // Nothing reaches a sink inside the calls that made the changes.
  EXPECT_TRUE(contacts_sink.seen.empty());
  pump();

  EXPECT_EQ(contacts_sink.seen, (std::vector<Seen>{
                                    {TABLE_ROW_ADDED, 31, 12, "Bruce Brown"},
                                    {TABLE_ROW_MODIFIED, 10, 0, "Abby Clark"},
                                    {TABLE_ROW_DELETED, 11, 0, ""},
                                }));
  EXPECT_EQ(friends_sink.seen, (std::vector<Seen>{
                                   {TABLE_ROW_MODIFIED, 10, 0, "Abby Clark"},
                                   {TABLE_ROW_DELETED, 11, 0, ""},
                               }));
  EXPECT_TRUE(suppliers_sink.seen.empty());

  EXPECT_EQ(contacts->Unadvise(c1), S_OK);
  EXPECT_EQ(contacts_sink.refs, 0u);
  EXPECT_EQ(contacts->Unadvise(c1), MAPI_E_NOT_FOUND);
  friends.reset();  // releasing a table ends its connections
  EXPECT_EQ(friends_sink.refs, 0u);
}

TEST_F(MapiNotifications, ARenamedRowThatMovesIsTheOnlyRowReported) {
  RecordingSink sink;
  Ref<IMAPITable> contacts;
  ULONG_PTR connection = 0;
  watch(MAPI_ABCONT, 1, contacts, sink, &connection);
  // Contacts sorted: ann Archer 11, Bob Baker 12, Carol Clark 10, Family 21, Friends 20.
  const struct {
    ULONG type, id;
    const char* name;
    Seen expected;
  } cases[] = {
      {MAPI_MAILUSER, 12, "Zack Baker", {TABLE_ROW_MODIFIED, 12, 20, "Zack Baker"}},  // to the end
      {MAPI_DISTLIST, 20, "Aaron's", {TABLE_ROW_MODIFIED, 20, 0, "Aaron's"}},        // to the top
      {MAPI_MAILUSER, 10, "Carol Clarke", {TABLE_ROW_MODIFIED, 10, 11, "Carol Clarke"}},  // stays
  };
  for (const auto& c : cases) {
    Ref<IMAPIProp> entry;
    ASSERT_EQ(open(c.type, c.id, entry, MAPI_MODIFY), S_OK);
    SPropValue name = text_value(PR_DISPLAY_NAME, c.name);
    ASSERT_EQ(entry->SetProps(1, &name, nullptr), S_OK);
    ASSERT_EQ(entry->SaveChanges(0), S_OK);
    sink.seen.clear();
    deliver_notifications();
    EXPECT_EQ(sink.seen, std::vector<Seen>{c.expected}) << c.name;
  }
}

TEST_F(MapiNotifications, MembershipChangesReportToTheListTable) {
  RecordingSink sink;
  Ref<IMAPITable> family;
  ULONG_PTR connection = 0;
  watch(MAPI_DISTLIST, 21, family, sink, &connection);
  Ref<IDistList> list;
  ASSERT_EQ(open(MAPI_DISTLIST, 21, list), S_OK);
  std::vector<BYTE> dan = entry_id(MAPI_MAILUSER, 30), bob = entry_id(MAPI_MAILUSER, 12);
  SBinary add = bin(dan), remove = bin(bob);
  ENTRYLIST add_list{1, &add}, remove_list{1, &remove};
  ASSERT_EQ(list->CopyEntries(&add_list, 0, nullptr, CREATE_CHECK_DUP_STRICT), S_OK);
  ASSERT_EQ(list->DeleteEntries(&remove_list, 0), S_OK);
  deliver_notifications();
  EXPECT_EQ(sink.seen, (std::vector<Seen>{{TABLE_ROW_ADDED, 30, 12, "Dan Dealer"}, {TABLE_ROW_DELETED, 12, 0, ""}}));
  ULONG count = 0;
  ASSERT_EQ(family->GetRowCount(0, &count), S_OK);
  EXPECT_EQ(count, 1u);
}

// A sink that ends its own connection while it is told, as an entry deleted with its tree item
// does.
class UnadvisingSink final : public IMAPIAdviseSink {
 public:
  STDMETHODIMP QueryInterface(REFIID, LPVOID* ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP_(ULONG) OnNotify(ULONG, LPNOTIFICATION) override {
    ++(*calls);
    table->Unadvise(connection);
    table->Release();
    return 0;
  }
  ULONG refs = 0;
  IMAPITable* table = nullptr;
  ULONG_PTR connection = 0;
  int* calls = nullptr;
};

TEST_F(MapiNotifications, ASinkMayEndItsConnectionAndTableWhileItRuns) {
  Ref<IABContainer> suppliers;
  ASSERT_EQ(open(MAPI_ABCONT, 2, suppliers), S_OK);
  IMAPITable* table = nullptr;
  ASSERT_EQ(suppliers->GetContentsTable(0, &table), S_OK);
  int calls = 0;
  auto* sink = new UnadvisingSink;
  sink->table = table;
  sink->calls = &calls;
  ASSERT_EQ(table->Advise(fnevTableModified, sink, &sink->connection), S_OK);
  std::vector<BYTE> carol = entry_id(MAPI_MAILUSER, 10), bob = entry_id(MAPI_MAILUSER, 12);
  SBinary bins[2] = {bin(carol), bin(bob)};
  ENTRYLIST list{2, bins};
  ASSERT_EQ(suppliers->CopyEntries(&list, 0, nullptr, 0), S_OK);  // two rows added
  pump();
  EXPECT_EQ(calls, 1);  // the second notification went with the connection
}

TEST_F(MapiNotifications, AnotherWriterOfTheFileIsReportedAsTableChanged) {
  RecordingSink sink;
  Ref<IMAPITable> suppliers;
  ULONG_PTR connection = 0;
  watch(MAPI_ABCONT, 2, suppliers, sink, &connection);
  write(std::string(kSampleBook) + "mailuser\t40\t2\tZed Zero\n");
  ULONG count = 0;
  ASSERT_EQ(suppliers->GetRowCount(0, &count), S_OK);
  EXPECT_EQ(count, 2u);
  pump();
  EXPECT_EQ(sink.seen, (std::vector<Seen>{{TABLE_CHANGED, 0, 0, ""}}));
  // A rewrite that changes nothing this table shows reports nothing.
  write(std::string(kSampleBook) + "mailuser\t40\t2\tZed Zero\nmailuser\t41\t1\tYves\n");
  ASSERT_EQ(suppliers->GetRowCount(0, &count), S_OK);
  pump();
  EXPECT_EQ(sink.seen.size(), 1u);
}

}  // namespace
}  // namespace qv::mapi::test
