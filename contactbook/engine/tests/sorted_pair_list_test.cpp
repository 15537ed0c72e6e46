// The sorted pair list: order by the second text ignoring case, then the first with case, stable.
#include "contactbook/sorted_pair_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/locale.h"
#include "text/strings.h"

namespace {

std::vector<std::string> Walk(CSortedPairList& list) {
  std::vector<std::string> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CSortedPairItem*>(list.GetNext(pos));
    out.push_back(std::string(item->m_strSecond) + "/" + std::string(item->m_strFirst) + "/" +
                  std::to_string(item->m_dwValue1));
  }
  return out;
}

// The same texts through CSortedPairOrder, which orders them at once: pair numbers are the values.
std::vector<std::string> OrderAtOnce(const std::vector<std::vector<std::string>>& inserts,
                                     const std::function<bool(std::uint32_t, std::uint32_t)>& arrivesBefore) {
  CSortedPairOrder order;
  for (const auto& in : inserts) order.Add(in[0], in[1]);
  std::vector<std::string> out;
  for (std::uint32_t at : order.Order(arrivesBefore)) {
    EXPECT_EQ(order.First(at), inserts[at][0]);
    out.push_back(inserts[at][1] + "/" + inserts[at][0] + "/" + std::to_string(at));
  }
  return out;
}

bool InOrder(std::uint32_t a, std::uint32_t b) { return a < b; }

// The system's comparison of two pairs: the second texts ignoring case, then the first with it.
int SystemOrder(const std::string& aFirst, const std::string& aSecond, const std::string& bFirst,
                const std::string& bSecond) {
  const int second = CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH,
                                    aSecond.c_str(), -1, bSecond.c_str(), -1);
  if (second != CSTR_EQUAL) return second;
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH, aFirst.c_str(), -1,
                        bFirst.c_str(), -1);
}

TEST(SortedPairList, OrdersBySecondThenFirstAndKeepsInsertionOrder) {
  struct Case {
    std::vector<std::vector<std::string>> inserts;  // first, second
    std::vector<std::string> order;
  } cases[] = {
      {{{"x", "smith"}, {"x", "Adams"}, {"x", "adams"}}, {"Adams/x/1", "adams/x/2", "smith/x/0"}},
      {{{"b", "Lee"}, {"B", "lee"}, {"a", "LEE"}}, {"LEE/a/2", "Lee/b/0", "lee/B/1"}},
      {{{"m", "m"}, {"z", "z"}, {"a", "a"}}, {"a/a/2", "m/m/0", "z/z/1"}},
      // Case does not count in the second text: equal keys keep their insertion order.
      {{{"x", "ADAMS"}, {"x", "Adams"}, {"x", "adams"}}, {"ADAMS/x/0", "Adams/x/1", "adams/x/2"}},
      // It counts in the first text: lower case sorts before upper case, whatever came first.
      {{{"B", "k"}, {"b", "k"}}, {"k/b/1", "k/B/0"}},
      {{{"Bo", "k"}, {"bo", "K"}, {"BO", "k"}}, {"K/bo/1", "k/Bo/0", "k/BO/2"}},
  };
  for (const Case& c : cases) {
    CSortedPairList list;
    DWORD n = 0;
    for (const auto& in : c.inserts) ASSERT_TRUE(list.InsertSorted(in[0].c_str(), in[1].c_str(), n++, 0));
    EXPECT_EQ(Walk(list), c.order);
    EXPECT_EQ(OrderAtOnce(c.inserts, InOrder), c.order);
  }
}

// Ordered at once, pairs equal in both texts stand as the caller says they arrived; the others
// whatever it says.
TEST(SortedPairList, OrderAtOnceTakesTheArrivalOfTies) {
  const std::vector<std::vector<std::string>> inserts = {
      {"x", "ADAMS"}, {"x", "smith"}, {"x", "Adams"}, {"B", "k"}, {"x", "adams"}, {"b", "k"}, {"B", "K"}};
  const auto lastFirst = [](std::uint32_t a, std::uint32_t b) { return a > b; };
  EXPECT_EQ(OrderAtOnce(inserts, lastFirst),
            (std::vector<std::string>{"adams/x/4", "Adams/x/2", "ADAMS/x/0", "k/b/5", "K/B/6", "k/B/3", "smith/x/1"}));
}

// A group split off by the first letter whose texts agree far past it, differ only near their
// ends and repeat, stands in the system's order, repeats as the caller says they arrived (here the
// later first). Expected: the second texts' ends and pair numbers, top to bottom.
TEST(SortedPairList, OrderAtOnceOrdersAGroupAgreeingFarPastItsFirstLetter) {
  const char* ends[] = {"3", "1", "2", "10", "1", "20", "02", "0", "9", "11",
                        "3", "1b", "1a", "", "5", "4", "6", "7", "8", "99"};
  std::vector<std::vector<std::string>> inserts;
  for (const char* end : ends) inserts.push_back({"f", std::string("Maaaaaaaaaaaa") + end});
  for (int i = 9; i >= 0; --i) inserts.push_back({"f", "N" + std::to_string(i)});
  std::vector<std::string> got;
  for (const std::string& line : OrderAtOnce(inserts, [](std::uint32_t a, std::uint32_t b) { return a > b; })) {
    const std::size_t letters = line[0] == 'M' ? 13 : 1;
    got.push_back(line.substr(letters, line.find('/') - letters) + "/" + line.substr(line.rfind('/') + 1));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"/13",  "0/7",   "02/6",  "1/4",  "1/1",  "10/3", "11/9", "1a/12",
                                           "1b/11", "2/2",   "20/5",  "3/10", "3/0",  "4/15", "5/14", "6/16",
                                           "7/17",  "8/18",  "9/8",   "99/19", "0/29", "1/28", "2/27", "3/26",
                                           "4/25",  "5/24",  "6/23",  "7/22",  "8/21", "9/20"}));
}

// The order the system's comparison gives the pairs, pairs equal in both texts the later first,
// as OrderAtOnce writes it.
std::vector<std::string> SystemOrderLaterFirst(const std::vector<std::vector<std::string>>& inserts) {
  std::vector<std::uint32_t> numbers(inserts.size());
  for (std::uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = i;
  std::sort(numbers.begin(), numbers.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int order = SystemOrder(inserts[a][0], inserts[a][1], inserts[b][0], inserts[b][1]);
    return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : a > b;
  });
  std::vector<std::string> lines;
  for (std::uint32_t at : numbers) lines.push_back(inserts[at][1] + "/" + inserts[at][0] + "/" + std::to_string(at));
  return lines;
}

// Groups of texts that agree for 11 to 18 or 31 to 33 characters and then differ (one character, a longer or
// shorter end, case only, repeats), few or many in a group, alone and all groups mixed, stand as
// the system's comparison orders them, repeats as the caller says they arrived (the later first).
TEST(SortedPairList, OrderAtOnceOrdersGroupsThatAgreeForManyCharactersThenDiffer) {
  const char* ends[] = {"b", "a", "", "ab", "B", "aa", "c", "a", "zz", "A", "b1", "0", "", "bb"};
  struct Case {
    std::size_t agreeing;  // characters every text of the group begins with
    int repeats;           // how many times each end is given
  } cases[] = {{11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1},
               {11, 3}, {12, 3}, {13, 3}, {15, 3}, {16, 3}, {17, 3}, {31, 3}, {32, 3}, {33, 3}};
  const auto laterFirst = [](std::uint32_t a, std::uint32_t b) { return a > b; };
  std::vector<std::vector<std::string>> all;
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> group;
    const std::string begin = std::string(c.agreeing - 1, 'k') + static_cast<char>('a' + c.agreeing % 26);
    for (int r = 0; r < c.repeats; ++r)
      for (const char* end : ends) group.push_back({r % 2 ? "F" : "f", begin + end});
    EXPECT_EQ(OrderAtOnce(group, laterFirst), SystemOrderLaterFirst(group))
        << c.agreeing << " characters agreeing, each end " << c.repeats << " times";
    all.insert(all.end(), group.begin(), group.end());
  }
  std::mt19937 random(5);
  std::shuffle(all.begin(), all.end(), random);
  EXPECT_EQ(OrderAtOnce(all, laterFirst), SystemOrderLaterFirst(all)) << "all groups mixed";
}

// A sort keeps its working room for the next: one after a sort of many more pairs, and one made
// while another's ties are being ordered, order their pairs as a first sort does.
TEST(SortedPairList, OrderAtOnceAfterALargerOneOrInsideAnotherOrdersAsAFirst) {
  const std::vector<std::vector<std::string>> few = {
      {"x", "ADAMS"}, {"x", "smith"}, {"x", "Adams"}, {"B", "k"}, {"x", "adams"}, {"b", "k"}, {"B", "K"}};
  const std::vector<std::string> fewOrdered = {"adams/x/4", "Adams/x/2", "ADAMS/x/0", "k/b/5",
                                               "K/B/6",     "k/B/3",     "smith/x/1"};
  const auto lastFirst = [](std::uint32_t a, std::uint32_t b) { return a > b; };
  std::vector<std::vector<std::string>> many;
  for (int i = 2999; i >= 0; --i) many.push_back({"f", "name" + std::to_string(i)});
  const std::vector<std::string> manyOrdered = OrderAtOnce(many, InOrder);
  ASSERT_EQ(manyOrdered.size(), 3000u);
  EXPECT_EQ(std::vector<std::string>(manyOrdered.begin(), manyOrdered.begin() + 4),
            (std::vector<std::string>{"name0/f/2999", "name1/f/2998", "name10/f/2989", "name100/f/2899"}));
  EXPECT_EQ(manyOrdered.back(), "name999/f/2000");
  EXPECT_EQ(OrderAtOnce(few, lastFirst), fewOrdered);
  int inside = 0;
  EXPECT_EQ(OrderAtOnce(few,
                        [&](std::uint32_t a, std::uint32_t b) {
                          ++inside;
                          EXPECT_EQ(OrderAtOnce(few, lastFirst), fewOrdered);
                          return a > b;
                        }),
            fewOrdered);
  EXPECT_GT(inside, 0);
  EXPECT_EQ(OrderAtOnce(many, InOrder), manyOrdered);
}

// Many items of random pieces (both cases, accents, digits, hyphens, apostrophes, blanks, repeats)
// in random order stand as the system's comparison of their texts orders them one pair at a time.
TEST(SortedPairList, OrdersManyItemsAsTheirTextsCompareOneByOne) {
  const char* pieces[] = {"Anna", "anna", "\xC5", "\xC9", "e", "Zo\xEB", "o'", "-", " ", "10", "2", "\xDF",
                          "ss", "M\xFC", "Mu", ",", "\xE6", "ae", "\xD8", ""};
  std::mt19937 random(7);
  struct Item {
    std::string first, second;
    DWORD value;
  };
  std::vector<Item> items;
  std::vector<std::vector<std::string>> inserts;
  CSortedPairList list;
  for (DWORD n = 0; n < 1500; ++n) {
    Item item{"", "", n};
    for (int k = 0; k < 2; ++k) item.first += pieces[random() % std::size(pieces)];
    for (int k = 0; k < 2; ++k) item.second += pieces[random() % std::size(pieces)];
    ASSERT_TRUE(list.InsertSorted(item.first.c_str(), item.second.c_str(), item.value, 0));
    items.push_back(item);
    inserts.push_back({item.first, item.second});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return SystemOrder(a.first, a.second, b.first, b.second) == CSTR_LESS_THAN;
  });
  std::vector<std::string> expected;
  for (const Item& item : items) expected.push_back(item.second + "/" + item.first + "/" + std::to_string(item.value));
  EXPECT_EQ(Walk(list), expected);
  EXPECT_EQ(OrderAtOnce(inserts, InOrder), expected);
}

// Many texts that share long beginnings, end where others go on, repeat in runs longer than a
// few dozen and run past a hundred and sixty characters stand as the system's comparison orders
// them; pairs equal in both texts stand as the caller says they arrived (here the later first).
TEST(SortedPairList, OrderAtOnceSortsManyTextsSharingLongBeginnings) {
  const char* names[] = {"Smith", "smith", "SMITH", "Smithson", "Smith-Jones", "Smit", "Sm\xEFth"};
  const char* numbers[] = {"", "1", "12", "123", "1234", "12345", "1235"};
  const char* givens[] = {"", ", Jo", ", jo", ", Joe", ", Jo Ann"};
  const char* firsts[] = {"a", "A", "b"};
  const std::string tail(170, 'x');
  std::mt19937 random(11);
  struct Item {
    std::string first, second;
    std::uint32_t at;
  };
  std::vector<Item> items;
  std::vector<std::vector<std::string>> inserts;
  for (std::uint32_t n = 0; n < 3000; ++n) {
    Item item{firsts[random() % std::size(firsts)], "", n};
    item.second = std::string(names[random() % std::size(names)]) + numbers[random() % std::size(numbers)] +
                  givens[random() % std::size(givens)];
    if (random() % 8 == 0) item.second += tail;
    items.push_back(item);
    inserts.push_back({item.first, item.second});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    const int order = SystemOrder(a.first, a.second, b.first, b.second);
    return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : a.at > b.at;
  });
  std::vector<std::string> expected;
  for (const Item& item : items) expected.push_back(item.second + "/" + item.first + "/" + std::to_string(item.at));
  EXPECT_EQ(OrderAtOnce(inserts, [](std::uint32_t a, std::uint32_t b) { return a > b; }), expected);
}

// Full-width and half-width forms, hiragana and katakana, of one second text are one key: the
// items stand in the order of their first texts (Shift-JIS).
TEST(SortedPairList, WidthAndKanaFormsAreOneKey) {
  ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis));
  struct Case {
    std::vector<std::vector<std::string>> inserts;  // first, second
    std::vector<std::string> firsts;
  } cases[] = {
      // hiragana A, katakana A, half-width katakana A
      {{{"c", "\x82\xA0"}, {"b", "\x83\x41"}, {"a", "\xB1"}}, {"a", "b", "c"}},
      // full-width and half-width Latin A, either case
      {{{"z", "\x82\x60"}, {"y", "a"}, {"x", "A"}}, {"x", "y", "z"}},
  };
  for (const Case& c : cases) {
    CSortedPairList list;
    for (const auto& in : c.inserts) ASSERT_TRUE(list.InsertSorted(in[0].c_str(), in[1].c_str(), 0, 0));
    std::vector<std::string> firsts;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
      firsts.push_back(static_cast<LPCSTR>(static_cast<CSortedPairItem*>(list.GetNext(pos))->m_strFirst));
    EXPECT_EQ(firsts, c.firsts);
    CSortedPairOrder order;
    for (const auto& in : c.inserts) order.Add(in[0], in[1]);
    std::vector<std::string> atOnce;
    for (std::uint32_t at : order.Order(InOrder)) atOnce.push_back(order.First(at));
    EXPECT_EQ(atOnce, c.firsts);
  }
  qv::text::set_code_page(qv::text::kWindowsLatin1);
}

}  // namespace
