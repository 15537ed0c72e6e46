// The address book file: what the reader accepts, what it refuses, and the writer's round trip.
#include <gtest/gtest.h>

#include "book.h"

namespace qv::mapi {
namespace {

// Runs the address book reader and writer on text held in memory. The reader's tests hand
// parse_book a literal and check either the resulting Book or the exact error message, so a change
// of wording or of line counting shows here. The writer's test builds a Book by hand, sends it
// through serialize_book and parse_book, and compares the two books. The tests share no state, and
// none of them touches the disk.
TEST(BookFile, ReadsEntriesPropertiesAndMembers) {
  std::string error;
  // A comment ahead of the header, a blank line and mixed CR LF and LF endings must all be
  // accepted.
  auto book = parse_book(
      "# comment\r\n"
      "QVMAPIAB\t1\r\n"
      "\n"
      "container\t1\t0\tContacts\n"
      "mailuser\t5\t1\tAnn\\tTab \\\\ \\x01\n"
      "prop\t5\t3A08001E\t+1 555\n"
      "prop\t5\t39000003\t-6\n"
      "prop\t5\t80010102\t00ff10\n"
      "distlist\t7\t1\t\n"
      "member\t7\t5\n",
      &error);
  ASSERT_TRUE(book) << error;
  const Entry* ann = book->find(5);
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->object_type, MAPI_MAILUSER);
  EXPECT_EQ(ann->parent, 1u);
  EXPECT_EQ(ann->name, "Ann\tTab \\ \x01");
  // The tag 3A08001E splits into the id 0x3A08, which is the key in props, and the type 0x001E,
  // PT_STRING8.
  EXPECT_EQ(ann->props.at(0x3A08).bytes, "+1 555");
  EXPECT_EQ(ann->props.at(0x3900).number, -6);
  // The length is explicit because the value starts with a zero byte, at which a plain C string
  // would end.
  EXPECT_EQ(ann->props.at(0x8001).bytes, std::string("\x00\xff\x10", 3));
  EXPECT_EQ(book->find(7)->name, "");
  EXPECT_EQ(book->find(7)->members, std::vector<ULONG>{5});
  // The text has no next record, so the number follows from the highest id, 7.
  EXPECT_EQ(book->next_id, 8u);
}

// The header may be absent as long as nothing but blank lines and comments is there; a record
// without it is refused in the next test. Numbering then starts at 1, as 0 is no valid id.
TEST(BookFile, EmptyAndCommentOnlyFilesAreEmptyBooks) {
  for (const char* text : {"", "\n\n", "# nothing yet\n"}) {
    auto book = parse_book(text);
    ASSERT_TRUE(book) << text;
    EXPECT_TRUE(book->entries.empty());
    EXPECT_EQ(book->next_id, 1u);
  }
}

TEST(BookFile, RefusesDamagedFilesNamingTheLine) {
  const std::string head = "QVMAPIAB\t1\ncontainer\t1\t0\tC\nmailuser\t2\t1\tU\ndistlist\t3\t1\tL\n";
  // Two limits are told apart by the long names: 4097 bytes fail as a name, while 21000 fail
  // earlier, as a line.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"container\t1\t0\tC\n", "line 1: not an address book file (header)"},
      {"QVMAPIAB\t3\n", "line 1: not an address book file (header)"},
      {head + "mailuser\t2\t1\tTwice\n", "line 5: entry: duplicate id"},
      {head + "mailuser\t0\t1\tZero\n", "line 5: entry: bad id"},
      {head + "mailuser\t2147483648\t1\tHuge\n", "line 5: entry: bad id"},
      {head + "mailuser\t-4\t1\tNegative\n", "line 5: entry: bad id"},
      {head + "mailuser\t9\t0\tAt the root\n", "line 5: entry: container not defined above"},
      {head + "mailuser\t9\t2\tInside a user\n", "line 5: entry: container not defined above"},
      {head + "container\t9\t12\tForward\n", "line 5: entry: container not defined above"},
      {head + "mailuser\t9\t1\n", "line 5: entry: wrong field count"},
      {head + "mailuser\t9\t1\tA\tB\n", "line 5: entry: wrong field count"},
      {head + "mailuser\t9\t1\tbad \\q escape\n", "line 5: entry: bad name"},
      {head + "mailuser\t9\t1\tnul \\x00\n", "line 5: entry: bad name"},
      {head + "mailuser\t9\t1\tcut \\x4\n", "line 5: entry: bad name"},
      {head + "mailuser\t9\t1\ttrailing \\\n", "line 5: entry: bad name"},
      {head + "mailuser\t9\t1\t" + std::string(4097, 'n') + "\n", "line 5: entry: bad name"},
      {head + "mailuser\t9\t1\t" + std::string(21000, 'n') + "\n", "line 5: line too long"},
      {head + "prop\t8\t3003001E\tx\n", "line 5: prop: entry not defined above"},
      {head + "prop\t2\t3001001E\tname\n", "line 5: prop: bad tag"},
      {head + "prop\t2\t0FFF0102\t00\n", "line 5: prop: bad tag"},
      {head + "prop\t2\t3003001\tx\n", "line 5: prop: bad tag"},
      {head + "prop\t2\t30030040\tx\n", "line 5: prop: unsupported type"},
      {head + "prop\t2\t39000003\tsix\n", "line 5: prop: bad number"},
      {head + "prop\t2\t39000003\t99999999999\n", "line 5: prop: bad number"},
      {head + "prop\t2\t80010102\t0\n", "line 5: prop: bad binary"},
      {head + "prop\t2\t80010102\tzz\n", "line 5: prop: bad binary"},
      {head + "prop\t2\t3003001E\ta\nprop\t2\t3003001E\tb\n", "line 6: prop: duplicate property"},
      {head + "member\t2\t2\n", "line 5: member: list not defined above"},
      {head + "member\t3\t1\n", "line 5: member: entry not defined above"},
      {head + "member\t3\t2\nmember\t3\t2\n", "line 6: member: duplicate member"},
      {head + "member\t3\t3\n", "line 5: member: list would contain itself"},
      {head + "distlist\t4\t1\tM\nmember\t3\t4\nmember\t4\t3\n", "line 7: member: list would contain itself"},
      {head + "next\t0\n", "line 5: next: bad number"},
      {head + "person\t9\t1\tX\n", "line 5: unknown record"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_book(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::string error;
  EXPECT_FALSE(parse_book(std::string(kMaxFileSize + 1, '#'), &error));
  EXPECT_EQ(error, "line 0: file too large");
}

TEST(BookFile, WriterOutputReadsBackAsTheSameBook) {
  Book book;
  // emplace leaves an existing entry alone, so each id must be new; otherwise the reference
  // returned is to the older entry.
  auto add = [&](ULONG type, ULONG id, ULONG parent, std::string name) -> Entry& {
    Entry e;
    e.object_type = type;
    e.id = id;
    e.parent = parent;
    e.name = std::move(name);
    return book.entries.emplace(id, std::move(e)).first->second;
  };
  // The child container has the lower number: the writer still puts its parent first.
  add(MAPI_ABCONT, 9, 0, "Top");
  add(MAPI_ABCONT, 2, 9, "Child");
  // A raw line break or tab would split the record or its fields, so this name survives only if
  // the writer escapes them.
  Entry& user = add(MAPI_MAILUSER, 4, 2, "Line\nbreak\r\ttab\\ \x7f \xe9");
  user.props[0x3003] = {PT_STRING8, 0, "a@b"};
  // The lowest 32-bit number, spelled as a subtraction because 2147483648 does not fit an int.
  user.props[0x3900] = {PT_LONG, -2147483647 - 1, {}};
  user.props[0x8002] = {PT_BINARY, 0, std::string("\0\x01\xfe", 3)};
  // List 5 holds list 6, which has the higher number. The reader wants a member defined above its
  // member record, so writing lists and members together in id order would fail.
  add(MAPI_DISTLIST, 5, 9, "List").members = {4, 6};
  add(MAPI_DISTLIST, 6, 2, "Inner").members = {4};
  // The longest lines the writer can make: every byte of the longest name and value escaped.
  Entry& widest = add(MAPI_MAILUSER, 2147483647, 2, std::string(kMaxValueBytes, '\x01'));
  widest.props[0x3004] = {PT_STRING8, 0, std::string(kMaxValueBytes, '\x02')};
  widest.props[0x8003] = {PT_BINARY, 0, std::string(kMaxValueBytes, '\xff')};
  // This is 2147483648, one above the highest id, which the widest entry holds. It must read back
  // although it would be refused as an id.
  book.next_id = 0x80000000;  // every number used

  std::string text = serialize_book(book);
  std::string error;
  auto back = parse_book(text, &error);
  ASSERT_TRUE(back) << error << "\n" << text;
  EXPECT_EQ(*back, book);
  // Covers both the line ends and the carriage return inside the user's name, which has to be
  // escaped.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_LT(text.find("container\t9\t0\tTop"), text.find("container\t2\t9\tChild"));
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(text.rfind("QVMAPIAB\t2\n", 0), 0u) << text;
  // The end mark is 21 characters, 22 with its line feed.
  EXPECT_EQ(text.substr(text.size() - 22), "# end of address book\n");
}

// A file of version 2 ends with its end mark: cut at a line end or inside a line, it is damaged,
// never a shorter book ("Grace H" for "Grace Hopper"). A version 1 file, as written before the
// mark, reads by its lines alone.
TEST(BookFile, AMarkedFileCutAnywhereIsDamagedAndAnUnmarkedOneStillReads) {
  const std::string body = "container\t1\t0\tContacts\nmailuser\t2\t1\tGrace Hopper\nmailuser\t3\t1\tAlan Turing\n";
  const std::string whole = "QVMAPIAB\t2\n" + body + "# end of address book\n";
  const std::string cut_short = "cut short: the end mark \"# end of address book\" that its header promises is missing";
  const struct {
    const char* name;
    std::string text;
    std::string error;  // "" for a book of 3 entries
  } cases[] = {
      {"whole", whole, ""},
      {"whole, CR LF", "QVMAPIAB\t2\r\ncontainer\t1\t0\tContacts\r\nmailuser\t2\t1\tGrace Hopper\r\n"
                       "mailuser\t3\t1\tAlan Turing\r\n# end of address book\r\n", ""},
      {"whole, blank lines after the end mark", whole + "\n\r\n", ""},
      {"version 1 without a mark", "QVMAPIAB\t1\n" + body, ""},
      {"cut inside a name", whole.substr(0, whole.find("Grace H") + 7), cut_short},
      {"cut at a line end", "QVMAPIAB\t2\n" + body, cut_short},
      {"cut inside the end mark", whole.substr(0, whole.size() - 5), cut_short},
      {"cut inside the header", whole.substr(0, 9), "line 1: not an address book file (header)"},
      {"first half twice", whole.substr(0, whole.size() / 2) + whole.substr(0, whole.size() / 2),
       "line 3: entry: wrong field count"},
      {"records after the end mark", whole + "mailuser\t4\t1\tLate\n",
       "line 6: text after the end mark \"# end of address book\""},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto book = parse_book(c.text, &error);
    if (c.error.empty()) {
      ASSERT_TRUE(book) << c.name << ": " << error;
      EXPECT_EQ(book->entries.size(), 3u) << c.name;
      EXPECT_EQ(book->find(2)->name, "Grace Hopper") << c.name;
    } else {
      EXPECT_FALSE(book) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

// The lists nest as 2 > 3 > 4, so a search that looked only at direct members would miss the first
// case.
TEST(BookFile, DistributionListCyclesAreFoundThroughNesting) {
  auto book = parse_book(
      "QVMAPIAB\t1\ncontainer\t1\t0\tC\ndistlist\t2\t1\tA\ndistlist\t3\t1\tB\n"
      "distlist\t4\t1\tC\nmember\t2\t3\nmember\t3\t4\n");
  ASSERT_TRUE(book);
  // Putting 2 into 4 would close the ring 4 > 2 > 3 > 4.
  EXPECT_TRUE(book->would_cycle(4, 2));
  EXPECT_TRUE(book->would_cycle(2, 2));
  // Putting 4 into 2 as well only adds a second way to it. Swapping the arguments changes the
  // answer: the list comes first, the new member second.
  EXPECT_FALSE(book->would_cycle(2, 4));
}

}  // namespace
}  // namespace qv::mapi
