// The sorted pair list: order by the second text ignoring case, then the first with case, stable.
#include "contactbook/sorted_pair_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(SortedPairList, OrdersBySecondThenFirstAndKeepsInsertionOrder) {
  struct Case {
    std::vector<std::vector<std::string>> inserts;  // first, second
    std::vector<std::string> order;
  } cases[] = {
      {{{"x", "smith"}, {"x", "Adams"}, {"x", "adams"}}, {"Adams/x/1", "adams/x/2", "smith/x/0"}},
      {{{"b", "Lee"}, {"B", "lee"}, {"a", "LEE"}}, {"LEE/a/2", "Lee/b/0", "lee/B/1"}},
      {{{"m", "m"}, {"z", "z"}, {"a", "a"}}, {"a/a/2", "m/m/0", "z/z/1"}},
  };
  for (const Case& c : cases) {
    CSortedPairList list;
    DWORD n = 0;
    for (const auto& in : c.inserts) ASSERT_TRUE(list.InsertSorted(in[0].c_str(), in[1].c_str(), n++, 0));
    EXPECT_EQ(Walk(list), c.order);
  }
}

}  // namespace
