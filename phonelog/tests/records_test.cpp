// The call and activity objects: identifiers, accessors and the one-line comments.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "log_fixture.h"

namespace phonelog_test {
namespace {

// Expands to the first three values of a table row: the field's name as text, its offset and its
// size. The two expected numbers follow by hand in each row.
#define FIELD(record, field) #field, offsetof(record, field), sizeof(record::field)

// The records are packed, each field starting where the previous one ends: TextA at 28 is 37 bytes
// wide, so TextB starts at 65, and LineId sits at the odd offset 253. Default alignment would
// insert padding and move the fields after it.
TEST(CallRecords, HaveTheirDocumentedLayout) {
  const struct {
    const char* name;
    size_t offset, width, expected_offset, expected_width;
  } fields[] = {
      {FIELD(tagCLOGINFO, CallTime), 0, 4},          {FIELD(tagCLOGINFO, Reserved1), 4, 4},
      {FIELD(tagCLOGINFO, Duration), 8, 4},          {FIELD(tagCLOGINFO, Direction), 12, 4},
      {FIELD(tagCLOGINFO, Result), 16, 4},           {FIELD(tagCLOGINFO, Reserved2), 20, 4},
      {FIELD(tagCLOGINFO, Activities), 24, 4},       {FIELD(tagCLOGINFO, TextA), 28, 37},
      {FIELD(tagCLOGINFO, TextB), 65, 138},          {FIELD(tagCLOGINFO, TextC), 203, 50},
      {FIELD(tagCLOGINFO, LineId), 253, 4},          {FIELD(tagCLOGINFO, LineName), 257, 50},
      {FIELD(tagCLOGINFO, Reserved3), 307, 4},       {FIELD(tagCLOGINFO, CallId), 311, 4},
      {FIELD(tagCLOGACTIVITYINFO, Kind), 0, 4},      {FIELD(tagCLOGACTIVITYINFO, StartTime), 4, 4},
      {FIELD(tagCLOGACTIVITYINFO, EndTime), 8, 4},   {FIELD(tagCLOGACTIVITYINFO, Duration), 12, 4},
      {FIELD(tagCLOGACTIVITYINFO, Status), 16, 4},   {FIELD(tagCLOGACTIVITYINFO, ActivityId), 20, 4},
  };
  for (const auto& f : fields) {
    EXPECT_EQ(f.offset, f.expected_offset) << f.name;
    EXPECT_EQ(f.width, f.expected_width) << f.name;
  }
  // The last field ends at 311 + 4 = 315, so this also rules out padding at the end, which the
  // field offsets cannot show.
  EXPECT_EQ(sizeof(tagCLOGINFO), 315u);
  EXPECT_EQ(sizeof(tagCLOGACTIVITYINFO), 24u);
  // The times, durations and identifiers are signed.
  static_assert(std::is_signed_v<decltype(tagCLOGINFO::CallTime)> && std::is_signed_v<decltype(tagCLOGINFO::Duration)> &&
                std::is_signed_v<decltype(tagCLOGINFO::CallId)> &&
                std::is_signed_v<decltype(tagCLOGACTIVITYINFO::StartTime)> &&
                std::is_signed_v<decltype(tagCLOGACTIVITYINFO::EndTime)> &&
                std::is_signed_v<decltype(tagCLOGACTIVITYINFO::Duration)> &&
                std::is_signed_v<decltype(tagCLOGACTIVITYINFO::ActivityId)>);
}

#undef FIELD

TEST(CallRecords, PersistentClassesAreFoundByName) {
  for (CRuntimeClass* cls : {RUNTIME_CLASS(CCLogInfo), RUNTIME_CLASS(CCLogActivityInfo), RUNTIME_CLASS(CCLogObList),
                             RUNTIME_CLASS(CCLogActivityObList)}) {
    // Compares pointers: the lookup by name must return the very same class object, not just one
    // with an equal name.
    EXPECT_EQ(CRuntimeClass::FromName(cls->m_lpszClassName), cls) << cls->m_lpszClassName;
    EXPECT_EQ(cls->m_wSchema, 1u);
    // CreateObject hands back a heap object that the caller owns, so the unique_ptr deletes it.
    // The assertion guards the dereference that follows.
    std::unique_ptr<CObject> made(cls->CreateObject());
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsKindOf(cls));
  }
}

TEST(CallRecords, FreshCallIsEmpty) {
  CCLogInfo call;
  EXPECT_EQ(call.GetID(), 0);
  EXPECT_EQ(call.GetNumbActivities(), 0);
  EXPECT_STREQ(*call.GetComments(), "");
  const tagCLOGINFO zero{};
  // Comparing raw bytes is valid because the fields fill all 315 bytes, leaving no padding with
  // undefined content.
  EXPECT_EQ(std::memcmp(call.GetInfo(), &zero, sizeof zero), 0);
}

TEST(CallRecords, CompareByIdentifierOnly) {
  tagCLOGINFO a = SampleCall("A"), b = SampleCall("B");
  // The two calls now differ in text and duration but share identifier 4, and must still compare
  // equal.
  b.Duration = 1;
  a.CallId = b.CallId = 4;
  CCLogInfo call;
  call = a;
  EXPECT_TRUE(call == b);
  // The reverse case: everything matches except the identifier, 5 against 4, and the calls must
  // differ.
  b = a;
  b.CallId = 5;
  EXPECT_FALSE(call == b);

  // Here y is all zero apart from its identifier, so equality with the sample activity can rest on
  // nothing else.
  tagCLOGACTIVITYINFO x = SampleActivity(), y{};
  x.ActivityId = y.ActivityId = 2;
  CCLogActivityInfo activity;
  activity = x;
  EXPECT_TRUE(activity == y);
  y.ActivityId = 3;
  EXPECT_FALSE(activity == y);
}

TEST(CallRecords, AccessorsReadTheRecord) {
  CCLogInfo call;
  tagCLOGINFO record = SampleCall();
  // The argument of HasActivity is expected to act as a bit mask, not an index: 0x21 & 0x20 is
  // 0x20, while 0x21 & 6 is 0.
  record.Activities = 0x21;
  record.Direction = 0;
  call = record;
  EXPECT_NE(call.HasActivity(0x20), 0u);
  EXPECT_EQ(call.HasActivity(6), 0u);
  // Direction 0 must count as sent, and Direction 2 below must not.
  EXPECT_TRUE(call.SentByQuorvane());
  // The line number 3 comes from SampleCall, as this test never sets it.
  EXPECT_EQ(call.GetLineID(), 3u);
  record.Direction = 2;
  call = record;
  EXPECT_FALSE(call.SentByQuorvane());
  EXPECT_EQ(call.Dial(nullptr), 0);
}

class OneLineComments : public CallLogTest {};

// Only a CR directly followed by LF is replaced. In "A\r\r\nB" the first CR stays and the pair
// becomes a blank, giving "A\r B"; two pairs in a row give two blanks, and a lone CR or LF is
// kept.
TEST_F(OneLineComments, TurnEachCrLfPairIntoOneBlank) {
  const struct {
    const char* comments;
    const char* one_line;
  } cases[] = {
      {"A\r\nB", "A B"},         {"A\r\n", "A "},     {"A\rB", "A\rB"},     {"A\nB", "A\nB"},
      {"A\r\r\nB", "A\r B"},     {"\r\n\r\n", "  "},  {"A\n\rB", "A\n\rB"}, {"plain", "plain"},
  };
  std::vector<StoredCall> calls;
  // One stored call per case, alike except for the comments, so position i in the loaded list
  // matches cases[i].
  for (const auto& c : cases) calls.push_back({SampleCall(), c.comments, {}});
  PutLog(LogFileBytes(calls));
  auto log = MakeLog();
  auto loaded = Calls(*log);
  // Must stop the test on a mismatch, because the loop uses the loaded index to read cases.
  ASSERT_EQ(loaded.size(), std::size(cases));
  for (size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_STREQ(*loaded[i]->GetComments(), cases[i].one_line) << i;
    // A second read must give the same text, which would fail if the conversion appended to its
    // earlier result.
    EXPECT_STREQ(*loaded[i]->GetComments(), cases[i].one_line) << "rebuilt the same " << i;
  }
}

}  // namespace
}  // namespace phonelog_test
