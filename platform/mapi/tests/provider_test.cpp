// The provider through the MAPI interfaces: containers and their hierarchy, contents tables with
// columns and restrictions, entries opened by entry ID, distribution lists, changes and lookups.
#include <cstring>

#include "mapi_fixture.h"

namespace qv::mapi::test {
namespace {

using Names = std::vector<std::string>;

// The property only borrows the text: lpszA keeps the caller's pointer, so the text must stay
// alive until the last call that is handed the property. The cast is needed because lpszA is not
// const, and v{} clears the members that are not set here.
SPropValue string_prop(ULONG tag, const char* text) {
  SPropValue v{};
  v.ulPropTag = tag;
  v.Value.lpszA = const_cast<LPSTR>(text);
  return v;
}

// Every test starts from the sample book written anew, so fixed numbers such as 10 for Carol Clark
// or 30 for Dan Dealer hold whatever another test has changed. A test that needs other content
// writes the file again after this logon.
class MapiProvider : public MapiTest {
 protected:
  void SetUp() override {
    write(kSampleBook);
    logon();
  }

  // The entry ID of a table row (PR_ENTRYID at column 1 of the default columns).
  static std::vector<BYTE> row_entry_id(const SRow& row) {
    // Index 1 is the entry ID only while the table has its default columns; after SetColumns
    // another property may stand there. The bytes are copied, so the result outlives the row set.
    const SBinary& b = row.lpProps[1].Value.bin;
    return {b.lpb, b.lpb + b.cb};
  }

  // A new mail user saved in the container, through CreateEntry, SetProps and SaveChanges.
  HRESULT create_user(IABContainer* container, const char* name, ULONG flags = 0) {
    std::vector<BYTE> tmpl = template_entry_id(MAPI_MAILUSER);
    Ref<IMAPIProp> entry;
    // CreateEntry is not told the name, so with CREATE_CHECK_DUP_STRICT a duplicate can be refused
    // only by a later step. The helper returns the first failing result without telling which step
    // it came from.
    HRESULT hr = container->CreateEntry(static_cast<ULONG>(tmpl.size()), reinterpret_cast<LPENTRYID>(tmpl.data()),
                                        flags, entry.out());
    if (FAILED(hr)) return hr;
    SPropValue v = string_prop(PR_DISPLAY_NAME, name);
    // With null for the problem array, a single refused property would go unnoticed here, because
    // SetProps can return S_OK all the same.
    hr = entry->SetProps(1, &v, nullptr);
    if (FAILED(hr)) return hr;
    return entry->SaveChanges(KEEP_OPEN_READWRITE);
  }
};

// Number 0 is the root, and true asks for the hierarchy instead of the contents. A hierarchy lists
// direct children only: Archive shows under Contacts and not at the root.
TEST_F(MapiProvider, RootAndContainersShowTheirHierarchy) {
  EXPECT_EQ(contents(MAPI_ABCONT, 0, true), (Names{"Contacts", "Suppliers"}));
  EXPECT_EQ(contents(MAPI_ABCONT, 1, true), (Names{"Archive"}));
  EXPECT_EQ(contents(MAPI_ABCONT, 3, true), Names{});

  Ref<IABContainer> root;
  ASSERT_EQ(open(MAPI_ABCONT, 0, root), S_OK);
  Ref<IMAPITable> table;
  // The root refuses a contents table outright, whereas a container without entries, such as
  // number 3, gives an empty one.
  EXPECT_EQ(root->GetContentsTable(0, table.out()), MAPI_E_NO_SUPPORT);
  ASSERT_EQ(root->GetHierarchyTable(0, table.out()), S_OK);
  ULONG count = 0;
  ASSERT_EQ(table->GetRowCount(1, &count), S_OK);
  EXPECT_EQ(count, 2u);
  Rows rows;
  ASSERT_EQ(table->QueryRows(1, 0, rows.out()), S_OK);
  ASSERT_EQ(rows.set->cRows, 1u);
  const SRow& row = rows.set->aRow[0];
  // Other tests count on this order of the default columns: they read the name at 0, the entry ID
  // at 1, the object type at 2, the display type at 3 and the instance key at 4.
  ASSERT_EQ(row.cValues, 5u);
  EXPECT_EQ(row.lpProps[0].ulPropTag, PR_DISPLAY_NAME);
  EXPECT_EQ(row.lpProps[1].ulPropTag, PR_ENTRYID);
  EXPECT_EQ(row.lpProps[2].ulPropTag, PR_OBJECT_TYPE);
  EXPECT_EQ(row.lpProps[2].Value.l, static_cast<LONG>(MAPI_ABCONT));
  EXPECT_EQ(row.lpProps[3].ulPropTag, PR_DISPLAY_TYPE);
  EXPECT_EQ(row.lpProps[3].Value.l, static_cast<LONG>(DT_MODIFIABLE));
  EXPECT_EQ(key_number(row.lpProps[4]), 1u);
}

TEST_F(MapiProvider, ContentsAreSortedByNameAndListsShowTheirMembers) {
  // The sort ignores case. Comparing bytes would put "ann Archer" last, since 'a' (0x61) comes
  // after 'F' (0x46).
  EXPECT_EQ(contents(MAPI_ABCONT, 1), (Names{"ann Archer", "Bob Baker", "Carol Clark", "Family", "Friends"}));
  EXPECT_EQ(contents(MAPI_ABCONT, 2), (Names{"Dan Dealer"}));
  EXPECT_EQ(contents(MAPI_ABCONT, 3), Names{});
  // Members keep their order; a list may hold a list.
  EXPECT_EQ(contents(MAPI_DISTLIST, 20), (Names{"Carol Clark", "ann Archer", "Family"}));
  EXPECT_EQ(contents(MAPI_DISTLIST, 21), (Names{"Bob Baker"}));
  Ref<IDistList> list;
  ASSERT_EQ(open(MAPI_DISTLIST, 20, list), S_OK);
  Ref<IMAPITable> table;
  // A list is the reverse of the root: it has contents but no hierarchy. Family inside Friends is
  // therefore an ordinary row, not a child container.
  EXPECT_EQ(list->GetHierarchyTable(0, table.out()), MAPI_E_NO_SUPPORT);
}

TEST_F(MapiProvider, ColumnsSeekAndMissingProperties) {
  Ref<IABContainer> contacts;
  ASSERT_EQ(open(MAPI_ABCONT, 1, contacts), S_OK);
  Ref<IMAPITable> table;
  ASSERT_EQ(contacts->GetContentsTable(0, table.out()), S_OK);
  // The macro declares a struct of its own with room for three tags, laid out like SPropTagArray,
  // hence the cast. From here on index 0 is the email address, 1 the name and 2 the display type.
  SizedSPropTagArray(3, cols) = {3, {PR_EMAIL_ADDRESS, PR_DISPLAY_NAME, PR_DISPLAY_TYPE}};
  ASSERT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
  LONG sought = 0;
  // Seeking one row from the beginning passes ann Archer, so the next two rows read are Bob and
  // Carol.
  ASSERT_EQ(table->SeekRow(BOOKMARK_BEGINNING, 1, &sought), S_OK);
  EXPECT_EQ(sought, 1);
  Rows rows;
  ASSERT_EQ(table->QueryRows(2, 0, rows.out()), S_OK);
  ASSERT_EQ(rows.set->cRows, 2u);
  const SRow& bob = rows.set->aRow[0];
  EXPECT_EQ(text_of(bob.lpProps[1]), "Bob Baker");
  // A property the entry lacks keeps its place in the row: the tag keeps its ID 0x3003, its type
  // becomes PT_ERROR and the value holds the error code. Indexes thus stay valid in every row, but
  // a reader must check the type before using the string.
  EXPECT_EQ(bob.lpProps[0].ulPropTag, PROP_TAG(PT_ERROR, 0x3003));
  EXPECT_EQ(bob.lpProps[0].Value.err, MAPI_E_NOT_FOUND);
  // The display type does not follow from a missing email address: ann Archer has none either, yet
  // the bitmask case in RestrictionsSelectRows leaves her out as a DT_MAILUSER.
  EXPECT_EQ(bob.lpProps[2].Value.l, static_cast<LONG>(DT_REMOTE_MAILUSER));
  const SRow& carol = rows.set->aRow[1];
  EXPECT_EQ(text_of(carol.lpProps[0]), "carol@example.com");
  EXPECT_EQ(carol.lpProps[2].Value.l, static_cast<LONG>(DT_MAILUSER));

  // Past the end: no rows; seeking is clamped; backwards reads the rows before the cursor.
  ASSERT_EQ(table->SeekRow(BOOKMARK_END, 3, &sought), S_OK);
  // The count is the rows really moved, not those asked for: the cursor was already at the end, so
  // a request for 3 moves it by 0.
  EXPECT_EQ(sought, 0);
  ASSERT_EQ(table->QueryRows(1, 0, rows.out()), S_OK);
  EXPECT_EQ(rows.set->cRows, 0u);
  ASSERT_EQ(table->QueryRows(-2, 0, rows.out()), S_OK);
  ASSERT_EQ(rows.set->cRows, 2u);
  // Rows read backwards still come in table order, so the last two rows arrive as Family, then
  // Friends.
  EXPECT_EQ(text_of(rows.set->aRow[0].lpProps[1]), "Family");
  // 7 is neither a predefined bookmark nor one this table has handed out.
  EXPECT_EQ(table->SeekRow(7, 0, nullptr), MAPI_E_INVALID_BOOKMARK);
  LPSPropTagArray asked = nullptr;
  ASSERT_EQ(table->QueryColumns(0, &asked), S_OK);
  ASSERT_EQ(asked->cValues, 3u);
  EXPECT_EQ(asked->aulPropTag[0], PR_EMAIL_ADDRESS);
  MAPIFreeBuffer(asked);
}

TEST_F(MapiProvider, RestrictionsSelectRows) {
  SPropValue prefix = string_prop(PR_DISPLAY_NAME, "b");
  SPropValue mailuser{};
  mailuser.ulPropTag = PR_OBJECT_TYPE;
  mailuser.Value.l = MAPI_MAILUSER;
  SPropValue name = string_prop(PR_DISPLAY_NAME, "carol clark");
  // Restrictions refer to their parts by pointer, so these parts and the values they compare with
  // must live as long as the cases that use them. Each case is matched with expected by its index.
  SRestriction parts[2]{};
  parts[0].rt = RES_PROPERTY;
  parts[0].res.resProperty = {RELOP_EQ, PR_OBJECT_TYPE, &mailuser};
  parts[1].rt = RES_EXIST;
  parts[1].res.resExist = {0, PR_EMAIL_ADDRESS, 0};
  SRestriction not_email{};
  not_email.rt = RES_NOT;
  // The same part serves both here and in the AND below, once negated and once plain.
  not_email.res.resNot = {0, &parts[1]};

  SRestriction cases_r[5]{};
  cases_r[0].rt = RES_CONTENT;
  // Without FL_IGNORECASE the lower-case "b" would not match "Bob Baker".
  cases_r[0].res.resContent = {FL_PREFIX | FL_IGNORECASE, PR_DISPLAY_NAME, &prefix};
  cases_r[1].rt = RES_AND;
  cases_r[1].res.resAnd = {2, parts};
  cases_r[2].rt = RES_PROPERTY;
  cases_r[2].res.resProperty = {RELOP_EQ, PR_DISPLAY_NAME, &name};  // ignores case
  cases_r[3].rt = RES_AND;
  // An AND of one part gives what that part gives. The lists have no email address either, so all
  // rows but Carol's remain.
  cases_r[3].res.resAnd = {1, &not_email};
  cases_r[4].rt = RES_BITMASK;
  // DT_MAILUSER is 0 and shares no bit with the mask, so ann and Carol drop out; Bob's
  // DT_REMOTE_MAILUSER is 6, and 6 & 7 is not zero.
  cases_r[4].res.resBitMask = {BMR_NEZ, PR_DISPLAY_TYPE, 7};  // any display type but DT_MAILUSER
  const Names expected[] = {
      {"Bob Baker"},
      {"Carol Clark"},
      {"Carol Clark"},
      {"ann Archer", "Bob Baker", "Family", "Friends"},
      {"Bob Baker", "Family", "Friends"},
  };

  Ref<IABContainer> contacts;
  ASSERT_EQ(open(MAPI_ABCONT, 1, contacts), S_OK);
  Ref<IMAPITable> table;
  ASSERT_EQ(contacts->GetContentsTable(0, table.out()), S_OK);
  // Each restriction replaces the one before instead of narrowing it: the first leaves only Bob,
  // yet the second finds Carol.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(table->Restrict(&cases_r[i], 0), S_OK) << i;
    EXPECT_EQ(names(table.get()), expected[i]) << i;
  }
  ASSERT_EQ(table->Restrict(nullptr, 0), S_OK);
  ULONG count = 0;
  ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
  EXPECT_EQ(count, 5u);

  SRestriction size{};
  size.rt = RES_SIZE;
  // The two refusals differ: a kind of restriction the table does not evaluate is too complex,
  // while a property comparison without a value is an invalid parameter.
  EXPECT_EQ(table->Restrict(&size, 0), MAPI_E_TOO_COMPLEX);
  SRestriction broken{};
  broken.rt = RES_PROPERTY;
  broken.res.resProperty = {RELOP_EQ, PR_DISPLAY_NAME, nullptr};
  EXPECT_EQ(table->Restrict(&broken, 0), MAPI_E_INVALID_PARAMETER);
}

TEST_F(MapiProvider, FindRowByInstanceKeyPositionsTheCursor) {
  Ref<IABContainer> contacts;
  ASSERT_EQ(open(MAPI_ABCONT, 1, contacts), S_OK);
  Ref<IMAPITable> table;
  ASSERT_EQ(contacts->GetContentsTable(0, table.out()), S_OK);
  // The instance key is the entry's number in four bytes, lowest first, so these bytes stand for
  // 10, Carol Clark.
  BYTE key[4] = {10, 0, 0, 0};
  SPropValue v{};
  v.ulPropTag = PR_INSTANCE_KEY;
  v.Value.bin = {4, key};
  SRestriction r{};
  r.rt = RES_PROPERTY;
  r.res.resProperty = {RELOP_EQ, PR_INSTANCE_KEY, &v};
  // A match leaves the cursor on the found row, so the QueryRows below reads Carol herself and
  // then moves on to the row after her.
  ASSERT_EQ(table->FindRow(&r, BOOKMARK_BEGINNING, 0), S_OK);
  Rows rows;
  ASSERT_EQ(table->QueryRows(1, 0, rows.out()), S_OK);
  ASSERT_EQ(rows.set->cRows, 1u);
  EXPECT_EQ(text_of(rows.set->aRow[0].lpProps[0]), "Carol Clark");
  // Searching on from after it finds nothing, and the cursor stays.
  EXPECT_EQ(table->FindRow(&r, BOOKMARK_CURRENT, 0), MAPI_E_NOT_FOUND);
  // The cursor is at row 3, Family, and backwards it meets Carol at row 2. Had the failed search
  // moved it to the beginning, this one would find nothing.
  EXPECT_EQ(table->FindRow(&r, BOOKMARK_CURRENT, DIR_BACKWARD), S_OK);
}

TEST_F(MapiProvider, OpensEntriesByTheEntryIdOfTheirRow) {
  Ref<IABContainer> contacts;
  ASSERT_EQ(open(MAPI_ABCONT, 1, contacts), S_OK);
  Ref<IMAPITable> table;
  ASSERT_EQ(contacts->GetContentsTable(0, table.out()), S_OK);
  Rows rows;
  ASSERT_EQ(table->QueryRows(5, 0, rows.out()), S_OK);
  ASSERT_EQ(rows.set->cRows, 5u);
  for (ULONG i = 0; i < rows.set->cRows; ++i) {
    const SRow& row = rows.set->aRow[i];
    std::vector<BYTE> eid = row_entry_id(row);
    ULONG type = 0;
    Ref<IMAPIProp> entry;
    // Null for the interface leaves the choice to the provider, which reports what it opened in
    // type. The five rows cover both mail users and lists.
    ASSERT_EQ(book->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()), nullptr, 0,
                              &type, entry.out_unknown()),
              S_OK);
    EXPECT_EQ(static_cast<LONG>(type), row.lpProps[2].Value.l);
    // The object's own columns equal its row, instance key included.
    SizedSPropTagArray(5, cols) = {5, {PR_DISPLAY_NAME, PR_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_TYPE, PR_INSTANCE_KEY}};
    ULONG count = 0;
    LPSPropValue props = nullptr;
    ASSERT_EQ(entry->GetProps(reinterpret_cast<LPSPropTagArray>(&cols), 0, &count, &props), S_OK);
    ASSERT_EQ(count, 5u);
    EXPECT_STREQ(props[0].Value.lpszA, row.lpProps[0].Value.lpszA);
    EXPECT_EQ(props[1].Value.bin.cb, row.lpProps[1].Value.bin.cb);
    EXPECT_EQ(0, std::memcmp(props[1].Value.bin.lpb, row.lpProps[1].Value.bin.lpb, props[1].Value.bin.cb));
    EXPECT_EQ(props[3].Value.l, row.lpProps[3].Value.l);
    EXPECT_EQ(key_number(props[4]), key_number(row.lpProps[4]));
    MAPIFreeBuffer(props);
    // The object answers the interfaces of its type only.
    void* asked = nullptr;
    HRESULT as_list = entry->QueryInterface(IID_IDistList, &asked);
    EXPECT_EQ(as_list == S_OK, type == MAPI_DISTLIST);
    // A successful QueryInterface hands over a reference of its own, which entry does not release.
    if (asked) static_cast<IUnknown*>(asked)->Release();
  }
}

// The error tells how far an entry ID got. One that is well formed but names no entry is not
// found, and type and number must both fit: 10 exists, but not as a list. A foreign UID is
// unknown, while a wrong length or a template ID is invalid.
TEST_F(MapiProvider, RefusesEntryIdsThatNameNothingOfItsOwn) {
  std::vector<BYTE> other = entry_id(MAPI_MAILUSER, 10);
  other[5] ^= 0xFF;  // another provider's UID
  std::vector<BYTE> shorter = entry_id(MAPI_MAILUSER, 10);
  shorter.pop_back();
  const struct {
    std::vector<BYTE> eid;
    HRESULT result;
  } cases[] = {
      {entry_id(MAPI_MAILUSER, 99), MAPI_E_NOT_FOUND},
      {entry_id(MAPI_DISTLIST, 10), MAPI_E_NOT_FOUND},  // number of a mail user
      {other, MAPI_E_UNKNOWN_ENTRYID},
      {shorter, MAPI_E_INVALID_ENTRYID},
      {{1, 2, 3}, MAPI_E_INVALID_ENTRYID},
      {template_entry_id(MAPI_MAILUSER), MAPI_E_INVALID_ENTRYID},
  };
  for (const auto& c : cases) {
    Ref<IUnknown> entry;
    // The cases are const and OpenEntry takes a pointer that is not, so it gets a copy.
    std::vector<BYTE> eid = c.eid;
    EXPECT_EQ(book->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()), nullptr, 0,
                              nullptr, entry.out()),
              c.result);
    EXPECT_EQ(entry.get(), nullptr);
  }
  Ref<IUnknown> entry;
  std::vector<BYTE> eid = entry_id(MAPI_MAILUSER, 10);
  // Here the entry ID is good and the entry exists; only the interface is wrong, since a mail user
  // is no container. That has an error of its own.
  EXPECT_EQ(book->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()), &IID_IABContainer,
                            0, nullptr, entry.out()),
            MAPI_E_INTERFACE_NOT_SUPPORTED);
}

TEST_F(MapiProvider, ChangesAreSavedToTheFileAndSeenByANewSession) {
  Ref<IABContainer> suppliers;
  ASSERT_EQ(open(MAPI_ABCONT, 2, suppliers), S_OK);
  ASSERT_EQ(create_user(suppliers.get(), "Eve Evans"), S_OK);
  // The duplicate check ignores case, as the sort does. Without the flag the same name would be
  // accepted, which ResolveNameFindsOneEntryOrChangesNothing uses to make a second Carol Clark.
  EXPECT_EQ(create_user(suppliers.get(), "eve evans", CREATE_CHECK_DUP_STRICT), MAPI_E_COLLISION);

  Ref<IMailUser> dan;
  ASSERT_EQ(open(MAPI_MAILUSER, 30, dan, MAPI_MODIFY), S_OK);
  SPropValue values[2] = {string_prop(PR_DISPLAY_NAME, "Dan Dealer Jr"), string_prop(PR_COMPANY_NAME, "Tabs\tInc")};
  ASSERT_EQ(dan->SetProps(2, values, nullptr), S_OK);
  // Tables show the change once it is saved.
  EXPECT_EQ(contents(MAPI_ABCONT, 2), (Names{"Dan Dealer", "Eve Evans"}));
  ASSERT_EQ(dan->SaveChanges(0), S_OK);
  EXPECT_EQ(contents(MAPI_ABCONT, 2), (Names{"Dan Dealer Jr", "Eve Evans"}));

  std::string text = qv::test::read_file(file());
  // The fields are the kind, the entry's own number, the number of its container and the name.
  EXPECT_NE(text.find("mailuser\t31\t2\tEve Evans\n"), std::string::npos) << text;
  // Tabs separate the fields, so the tab inside the company name is written as a backslash and a
  // "t". The tag is in hexadecimal: 3A16 is the property and 001E its 8-bit string type.
  EXPECT_NE(text.find("prop\t30\t3A16001E\tTabs\\tInc\n"), std::string::npos) << text;
  // Eve took 31 and the next number is 32, so the refused "eve evans" used up none.
  EXPECT_NE(text.find("next\t32\n"), std::string::npos) << text;

  // Everything held from the old session is released before the new logon, so the names below must
  // come from the file and not from objects still alive.
  dan.reset();
  suppliers.reset();
  book.reset();
  session.reset();
  logon();
  EXPECT_EQ(contents(MAPI_ABCONT, 2), (Names{"Dan Dealer Jr", "Eve Evans"}));
}

TEST_F(MapiProvider, ReadOnlyEntriesAndComputedPropertiesRefuseChanges) {
  Ref<IMailUser> carol;
  ASSERT_EQ(open(MAPI_MAILUSER, 10, carol), S_OK);
  SPropValue name = string_prop(PR_DISPLAY_NAME, "X");
  // Without MAPI_MODIFY the entry opens but refuses changes, at SetProps already and not only on
  // saving.
  EXPECT_EQ(carol->SetProps(1, &name, nullptr), MAPI_E_NO_ACCESS);
  EXPECT_EQ(carol->SaveChanges(0), MAPI_E_NO_ACCESS);

  ASSERT_EQ(open(MAPI_MAILUSER, 10, carol, MAPI_BEST_ACCESS), S_OK);
  SPropValue values[4] = {};
  values[0].ulPropTag = PR_ENTRYID;
  values[1].ulPropTag = PR_OBJECT_TYPE;
  values[2].ulPropTag = PROP_TAG(PT_SYSTIME, 0x8005);
  std::string huge(5000, 'h');
  values[3] = string_prop(PR_COMMENT, huge.c_str());
  LPSPropProblemArray problems = nullptr;
  // The call succeeds although all four values are refused; only the problem array shows it. Each
  // problem names its value by ulIndex, the place in the array passed in, and the caller frees the
  // array.
  ASSERT_EQ(carol->SetProps(4, values, &problems), S_OK);
  ASSERT_NE(problems, nullptr);
  ASSERT_EQ(problems->cProblem, 4u);
  EXPECT_EQ(problems->aProblem[0].scode, MAPI_E_COMPUTED);
  EXPECT_EQ(problems->aProblem[1].scode, MAPI_E_COMPUTED);
  EXPECT_EQ(problems->aProblem[2].scode, MAPI_E_INVALID_TYPE);
  EXPECT_EQ(problems->aProblem[3].scode, MAPI_E_STRING_TOO_LONG);
  EXPECT_EQ(problems->aProblem[3].ulIndex, 3u);
  MAPIFreeBuffer(problems);

  Ref<IABContainer> root;
  ASSERT_EQ(open(MAPI_ABCONT, 0, root, MAPI_MODIFY), S_OK);
  // MAPI_MODIFY does not help with the root: it opens, but still refuses new properties and new
  // entries, each with its own error.
  EXPECT_EQ(root->SetProps(1, &name, nullptr), MAPI_E_NO_ACCESS);
  EXPECT_EQ(create_user(root.get(), "Nobody"), MAPI_E_NO_SUPPORT);
}

TEST_F(MapiProvider, CopyAndDeleteEntriesInContainersAndLists) {
  std::vector<BYTE> dan = entry_id(MAPI_MAILUSER, 30), carol = entry_id(MAPI_MAILUSER, 10),
                    friends = entry_id(MAPI_DISTLIST, 20), missing = entry_id(MAPI_MAILUSER, 77);
  // The lists only point at the vectors, and each SBinary at the bytes of its ID. The vectors must
  // stay alive and unresized while a list is in use.
  auto list_of = [](std::vector<SBinary>& bins) { return ENTRYLIST{static_cast<ULONG>(bins.size()), bins.data()}; };
  auto bin = [](std::vector<BYTE>& b) { return SBinary{static_cast<ULONG>(b.size()), b.data()}; };

  Ref<IDistList> family;
  ASSERT_EQ(open(MAPI_DISTLIST, 21, family), S_OK);
  // Opened read-only, as the address book opens containers: membership still changes.
  std::vector<SBinary> add = {bin(dan), bin(carol), bin(missing)};
  ENTRYLIST add_list = list_of(add);
  // The unknown number 77 does not stop the others: Dan and Carol join at the end in the order
  // given, and the warning reports the one left out.
  EXPECT_EQ(family->CopyEntries(&add_list, 0, nullptr, CREATE_CHECK_DUP_STRICT), MAPI_W_PARTIAL_COMPLETION);
  EXPECT_EQ(contents(MAPI_DISTLIST, 21), (Names{"Bob Baker", "Dan Dealer", "Carol Clark"}));
  // Friends holds Family: Family cannot hold Friends.
  std::vector<SBinary> loop = {bin(friends)};
  ENTRYLIST loop_list = list_of(loop);
  // Even when nothing could be added the result is this warning. It is a success code, so a caller
  // that tests only with FAILED() would miss it.
  EXPECT_EQ(family->CopyEntries(&loop_list, 0, nullptr, 0), MAPI_W_PARTIAL_COMPLETION);
  EXPECT_EQ(contents(MAPI_DISTLIST, 21), (Names{"Bob Baker", "Dan Dealer", "Carol Clark"}));

  std::vector<SBinary> remove = {bin(carol)};
  ENTRYLIST remove_list = list_of(remove);
  EXPECT_EQ(family->DeleteEntries(&remove_list, 0), S_OK);
  EXPECT_EQ(contents(MAPI_DISTLIST, 21), (Names{"Bob Baker", "Dan Dealer"}));
  EXPECT_EQ(contents(MAPI_ABCONT, 1).size(), 5u);  // still in its container

  // Copying into a container makes a new entry; a duplicate name is skipped when asked.
  Ref<IABContainer> contacts;
  ASSERT_EQ(open(MAPI_ABCONT, 1, contacts), S_OK);
  std::vector<SBinary> copy = {bin(dan), bin(carol)};
  ENTRYLIST copy_list = list_of(copy);
  // Carol is skipped as a duplicate, yet the result is S_OK: a skipped name does not count as a
  // failure, unlike the missing entry above.
  EXPECT_EQ(contacts->CopyEntries(&copy_list, 0, nullptr, CREATE_CHECK_DUP_STRICT), S_OK);
  EXPECT_EQ(contents(MAPI_ABCONT, 1), (Names{"ann Archer", "Bob Baker", "Carol Clark", "Dan Dealer", "Family", "Friends"}));
  EXPECT_EQ(contents(MAPI_ABCONT, 2), (Names{"Dan Dealer"}));

  // Deleting from a container deletes the entry and its memberships; another container's entry
  // is not this container's to delete.
  std::vector<SBinary> gone = {bin(carol), bin(dan)};
  ENTRYLIST gone_list = list_of(gone);
  // dan still names number 30 in Suppliers, not the copy made in Contacts, which has a number of
  // its own. So Carol is deleted, Dan is refused and the result is partial.
  EXPECT_EQ(contacts->DeleteEntries(&gone_list, 0), MAPI_W_PARTIAL_COMPLETION);
  EXPECT_EQ(contents(MAPI_DISTLIST, 20), (Names{"ann Archer", "Family"}));
  EXPECT_EQ(contents(MAPI_ABCONT, 2), (Names{"Dan Dealer"}));
  Ref<IMailUser> deleted;
  // The deletion removes the entry itself, so an entry ID kept from before no longer opens.
  EXPECT_EQ(open(MAPI_MAILUSER, 10, deleted), MAPI_E_NOT_FOUND);
}

TEST_F(MapiProvider, EntriesMadeOnAListJoinIt) {
  Ref<IDistList> friends;
  ASSERT_EQ(open(MAPI_DISTLIST, 20, friends), S_OK);
  std::vector<BYTE> tmpl = template_entry_id(MAPI_DISTLIST);
  Ref<IMAPIProp> made;
  ASSERT_EQ(friends->CreateEntry(static_cast<ULONG>(tmpl.size()), reinterpret_cast<LPENTRYID>(tmpl.data()), 0, made.out()),
            S_OK);
  SPropValue name = string_prop(PR_DISPLAY_NAME, "Neighbours");
  ASSERT_EQ(made->SetProps(1, &name, nullptr), S_OK);
  ULONG count = 0;
  LPSPropValue props = nullptr;
  SizedSPropTagArray(1, eid) = {1, {PR_ENTRYID}};
  // Unsaved: no identity yet.
  EXPECT_EQ(made->GetProps(reinterpret_cast<LPSPropTagArray>(&eid), 0, &count, &props), MAPI_W_ERRORS_RETURNED);
  // The warning still comes with an allocated array, whose one value holds the error, so it must
  // be freed as after a success.
  MAPIFreeBuffer(props);
  ASSERT_EQ(made->SaveChanges(0), S_OK);
  EXPECT_EQ(contents(MAPI_DISTLIST, 20), (Names{"Carol Clark", "ann Archer", "Family", "Neighbours"}));
  // The new entry needs a container as well as its membership: it lands in Contacts, where Friends
  // itself is listed, and takes the count from 5 to 6.
  EXPECT_EQ(contents(MAPI_ABCONT, 1).size(), 6u);
}

TEST_F(MapiProvider, ResolveNameFindsOneEntryOrChangesNothing) {
  // Builds the address list the way FreePadrlist expects it: one buffer for the list and a
  // separate one for the properties of each entry, so ResolveName can replace an entry's
  // properties on their own.
  auto resolve = [&](std::vector<const char*> names, LPADRLIST* out) {
    void* block = nullptr;
    EXPECT_EQ(MAPIAllocateBuffer(static_cast<ULONG>(CbNewADRLIST(names.size())), &block), S_OK);
    auto* list = static_cast<LPADRLIST>(block);
    list->cEntries = static_cast<ULONG>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      void* props = nullptr;
      EXPECT_EQ(MAPIAllocateBuffer(sizeof(SPropValue), &props), S_OK);
      void* text = nullptr;
      // The text is tied to the property buffer and goes when that is freed; the extra byte holds
      // the terminator.
      EXPECT_EQ(MAPIAllocateMore(static_cast<ULONG>(std::strlen(names[i]) + 1), props, &text), S_OK);
      std::strcpy(static_cast<char*>(text), names[i]);
      list->aEntries[i].cValues = 1;
      list->aEntries[i].rgPropVals = static_cast<LPSPropValue>(props);
      list->aEntries[i].rgPropVals[0] = string_prop(0x3001001E, static_cast<char*>(text));
    }
    *out = list;
    // The list is handed out before this call, so the caller can free it whatever the result.
    return book->ResolveName(0, 0, nullptr, list);
  };
  LPADRLIST list = nullptr;
  ASSERT_EQ(resolve({"CAROL CLARK", "Family"}, &list), S_OK);
  const ADRENTRY& carol = list->aEntries[0];
  // A resolved entry no longer has the single property it came with but at least the five default
  // columns, in the same order as in a table row. The name is now spelled as in the book, not as
  // it was typed.
  ASSERT_GE(carol.cValues, 5u);
  EXPECT_EQ(text_of(carol.rgPropVals[0]), "Carol Clark");
  EXPECT_EQ(carol.rgPropVals[1].ulPropTag, PR_ENTRYID);
  EXPECT_EQ(std::vector<BYTE>(carol.rgPropVals[1].Value.bin.lpb, carol.rgPropVals[1].Value.bin.lpb + 28),
            entry_id(MAPI_MAILUSER, 10));
  EXPECT_EQ(list->aEntries[1].rgPropVals[2].Value.l, static_cast<LONG>(MAPI_DISTLIST));
  FreePadrlist(list);

  Ref<IABContainer> suppliers;
  ASSERT_EQ(open(MAPI_ABCONT, 2, suppliers), S_OK);
  // The second Carol Clark is in another container, so she makes the name ambiguous only because
  // the lookup covers more than Contacts.
  ASSERT_EQ(create_user(suppliers.get(), "Carol Clark"), S_OK);
  const struct {
    std::vector<const char*> names;
    HRESULT result;
  } failing[] = {{{"Bob Baker", "Carol Clark"}, MAPI_E_AMBIGUOUS_RECIP}, {{"Bob Baker", "Nobody"}, MAPI_E_NOT_FOUND}};
  for (const auto& c : failing) {
    // Bob comes first and would resolve alone. That his entry still has its one property shows
    // that a later failure leaves the whole list as it was.
    ASSERT_EQ(resolve(c.names, &list), c.result);
    EXPECT_EQ(list->aEntries[0].cValues, 1u);  // untouched
    EXPECT_EQ(text_of(list->aEntries[0].rgPropVals[0]), "Bob Baker");
    FreePadrlist(list);
  }
}

TEST_F(MapiProvider, RunningOutOfNumbersRefusesTheEntryAndKeepsTheFile) {
  // 2147483648 is 2^31, one more than the largest signed 32-bit number, so no number is left for a
  // new entry.
  const std::string full = std::string(kSampleBook) + "next\t2147483648\n";
  write(full);
  Ref<IABContainer> suppliers;
  ASSERT_EQ(open(MAPI_ABCONT, 2, suppliers), S_OK);
  EXPECT_EQ(create_user(suppliers.get(), "One Too Many"), MAPI_E_NOT_ENOUGH_RESOURCES);
  // The whole text is compared: a refused entry must leave neither a line of its own nor a changed
  // next number behind.
  EXPECT_EQ(qv::test::read_file(file()), full);
}

TEST_F(MapiProvider, SessionRulesForLogonAndLogoff) {
  Ref<IMAPISession> other;
  char password[] = "secret", profile[] = "Other";
  // A password without a profile and a profile without a password both fail in the same way and
  // leave the session pointer null. The strings are arrays because MAPILogonEx takes pointers that
  // are not const.
  EXPECT_EQ(MAPILogonEx(0, nullptr, password, 0, other.out()), MAPI_E_LOGON_FAILED);
  EXPECT_EQ(MAPILogonEx(0, profile, nullptr, 0, other.out()), MAPI_E_LOGON_FAILED);
  EXPECT_EQ(other.get(), nullptr);
  // Logoff ends the session but not the object, which the Ref keeps alive, so it can still be
  // called and answers that the session is over.
  ASSERT_EQ(session->Logoff(0, 0, 0), S_OK);
  Ref<IAddrBook> again;
  EXPECT_EQ(session->OpenAddressBook(0, nullptr, 0, again.out()), MAPI_E_END_OF_SESSION);
  // The address book opened before still works.
  EXPECT_EQ(contents(MAPI_ABCONT, 2), (Names{"Dan Dealer"}));
}

}  // namespace
}  // namespace qv::mapi::test
