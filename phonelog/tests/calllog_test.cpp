// CCallLog: identifiers assigned and written back, callbacks in order, reload, settings.
#include <gtest/gtest.h>

#include <cstring>

#include "log_fixture.h"
#include "registry/registry.h"

namespace phonelog_test {
namespace {

// What the callbacks heard, in order.
struct Heard {
  std::string who;
  // Compared with null later but not read through, since the call may have been deleted by then.
  CCLogInfo* call;
  DWORD reason;
  // Copied while the callback runs; 0 when there is no call, as on a clear.
  LONG id;
  bool file_had_it;  // the log file already held the change when the callback ran
};

// The context pointer handed to Register, so it must live as long as its registration. LeavingSink
// needs log; with test left null, Sink does not look at the log file.
struct Listener {
  std::vector<Heard>* heard;
  std::string name;
  CCallLog* log = nullptr;
  CallLogTest* test = nullptr;
};

class CallLogService : public CallLogTest {
 protected:
  // Being static, it finds its listener through the context and the fixture through the listener.
  // It compares the file's present bytes with those kept by Remember, so that flag means something
  // only if Remember ran just before the operation.
  static int WINAPI Sink(CCLogInfo* call, DWORD reason, void* context) {
    auto* listener = static_cast<Listener*>(context);
    auto* self = static_cast<CallLogService*>(listener->test);
    listener->heard->push_back(
        {listener->name, call, reason, call ? call->GetID() : 0, self && self->LogBytes() != self->before_});
    return 0;
  }
  // Records the event first, then removes itself while the log is still walking its callbacks.
  static int WINAPI LeavingSink(CCLogInfo* call, DWORD reason, void* context) {
    Sink(call, reason, context);
    static_cast<Listener*>(context)->log->UnRegister(AsCallback(LeavingSink));
    return 0;
  }
  void Remember() { before_ = LogBytes(); }

  std::string before_;
};

TEST_F(CallLogService, AssignsIdentifiersAndWritesThemBack) {
  auto log = MakeLog();
  tagCLOGINFO first = SampleCall("first"), second = SampleCall("second");
  tagCLOGACTIVITYINFO activity = SampleActivity();
  ASSERT_EQ(log->Update(&first, &activity), 1);
  // Update writes the identifiers into the caller's records, which is how first and activity name
  // the stored entries in later updates.
  EXPECT_EQ(+first.CallId, 1);
  EXPECT_EQ(+activity.ActivityId, 1);
  ASSERT_EQ(log->Update(&second, nullptr), 1);
  EXPECT_EQ(+second.CallId, 2);

  // An identifier the log does not know appends a new call under the next identifier.
  tagCLOGINFO stranger = SampleCall("stranger");
  // Calls 1 and 2 exist, so 7 is unknown; it is not kept but replaced by the next identifier, 3.
  stranger.CallId = 7;
  ASSERT_EQ(log->Update(&stranger, nullptr), 1);
  EXPECT_EQ(+stranger.CallId, 3);

  // An existing call: a new activity is appended, a known one overwritten, the record copied.
  tagCLOGACTIVITYINFO more = SampleActivity();
  // Changes the caller's record alone; the stored call shows 42 after the next Update copies it.
  first.Duration = 42;
  ASSERT_EQ(log->Update(&first, &more), 1);
  EXPECT_EQ(+more.ActivityId, 2);
  // The record now carries identifier 2, so this Update overwrites that activity instead of
  // appending one.
  more.Duration = 7;
  ASSERT_EQ(log->Update(&first, &more), 1);
  EXPECT_EQ(+more.ActivityId, 2);
  // An activity identifier that matches none of the call's is appended under a new one.
  tagCLOGACTIVITYINFO unknown = SampleActivity();
  unknown.ActivityId = 9;
  ASSERT_EQ(log->Update(&first, &unknown), 1);
  EXPECT_EQ(+unknown.ActivityId, 3);

  auto calls = Calls(*log);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(+calls[0]->GetInfo()->Duration, 42);
  EXPECT_STREQ(calls[0]->GetInfo()->TextB, "first");
  ASSERT_EQ(calls[0]->GetNumbActivities(), 3);
  CObList& activities = calls[0]->GetActivityList();
  POSITION pos = activities.GetHeadPosition();
  // GetNext returns the current entry and moves on, so this call skips activity 1 and the next one
  // reads activity 2.
  activities.GetNext(pos);
  EXPECT_EQ(+static_cast<CCLogActivityInfo*>(activities.GetNext(pos))->GetActivityInfo()->Duration, 7);
  EXPECT_EQ(calls[1]->GetNumbActivities(), 0);
  EXPECT_EQ(log->GetNumbItems(), 3);
  EXPECT_EQ(log->GetNumbDataElements(), 11);
}

// Each reason is a bit of its own, and the expected numbers are literals so that a changed
// constant fails here.
TEST(CallLogReasons, HaveTheirDocumentedValues) {
  const struct {
    const char* name;
    unsigned value, expected;
  } reasons[] = {
      {"CLOG_NOTIFY_DELETED", CLOG_NOTIFY_DELETED, 1},
      {"CLOG_NOTIFY_UPDATED", CLOG_NOTIFY_UPDATED, 2},
      {"CLOG_NOTIFY_ADDED", CLOG_NOTIFY_ADDED, 4},
      {"CLOG_NOTIFY_CLEARED", CLOG_NOTIFY_CLEARED, 8},
  };
  for (const auto& r : reasons) EXPECT_EQ(r.value, r.expected) << r.name;
}

TEST_F(CallLogService, TellsCallbacksInOrderBeforeSaving) {
  auto log = MakeLog();
  std::vector<Heard> heard;
  // Both listeners share one function and differ in context, so the names in heard show the order
  // of registration.
  Listener a{&heard, "a", log.get(), this}, b{&heard, "b", log.get(), this};
  // A null callback is refused with 0 and takes no place in the list.
  EXPECT_EQ(log->Register(nullptr, &a), 0);
  EXPECT_EQ(log->Register(AsCallback(Sink), &a), 1);
  EXPECT_EQ(log->Register(AsCallback(Sink), &b), 1);

  tagCLOGINFO call = SampleCall();
  Remember();
  log->Update(&call, nullptr);
  // The previous Update has saved by now, so the bytes are taken afresh; with the old ones
  // file_had_it would be true for a change that was already finished.
  Remember();
  log->Update(&call, nullptr);
  Remember();
  tagCLOGINFO nobody = SampleCall();
  nobody.CallId = 99;
  EXPECT_EQ(log->Delete(&nobody), 1);  // saved, nobody told
  // No Remember is needed in between: saving for the unknown identifier 99 leaves the bytes as
  // they were, or file_had_it would come out true for this delete.
  log->Delete(&call);
  Remember();
  log->Clear();

  const struct {
    const char* who;
    DWORD reason;
    LONG id;
  } expected[] = {
      {"a", CLOG_NOTIFY_ADDED, 1},   {"b", CLOG_NOTIFY_ADDED, 1},   {"a", CLOG_NOTIFY_UPDATED, 1},
      {"b", CLOG_NOTIFY_UPDATED, 1}, {"a", CLOG_NOTIFY_DELETED, 1}, {"b", CLOG_NOTIFY_DELETED, 1},
      {"a", CLOG_NOTIFY_CLEARED, 0}, {"b", CLOG_NOTIFY_CLEARED, 0},
  };
  // Stops the test on a different count, because the loop below indexes expected by the size of
  // heard.
  ASSERT_EQ(heard.size(), std::size(expected));
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].who, expected[i].who) << i;
    EXPECT_EQ(heard[i].reason, expected[i].reason) << i;
    EXPECT_EQ(heard[i].id, expected[i].id) << i;
    EXPECT_EQ(heard[i].call == nullptr, expected[i].reason == CLOG_NOTIFY_CLEARED) << i;
    EXPECT_FALSE(heard[i].file_had_it) << i;
  }
}

TEST_F(CallLogService, CallbackMayUnregisterItselfDuringTheWalk) {
  auto log = MakeLog();
  std::vector<Heard> heard;
  Listener leaving{&heard, "leaving", log.get()}, a{&heard, "a", log.get()}, b{&heard, "b", log.get()};
  log->Register(AsCallback(Sink), &a);
  // Registered between the other two, so that b shows whether the walk goes on past an entry
  // removed during it.
  log->Register(AsCallback(LeavingSink), &leaving);
  log->Register(AsCallback(Sink), &b);
  tagCLOGINFO call = SampleCall();
  log->Update(&call, nullptr);
  log->Update(&call, nullptr);
  std::vector<std::string> order;
  for (const Heard& h : heard) order.push_back(h.who);
  // Three hear the first update and two the second, and b is not skipped in the walk in which its
  // neighbour left.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "leaving", "b", "a", "b"}));
  EXPECT_EQ(log->UnRegister(AsCallback(LeavingSink)), 0);
}

TEST_F(CallLogService, UnRegisterRemovesOnlyTheFirstPair) {
  auto log = MakeLog();
  std::vector<Heard> heard;
  Listener first{&heard, "first"}, second{&heard, "second"};
  log->Register(AsCallback(Sink), &first);
  log->Register(AsCallback(Sink), &second);
  // UnRegister is given the function without a context, so of two entries with the same function
  // the earlier one goes.
  EXPECT_EQ(log->UnRegister(AsCallback(Sink)), 1);
  log->Clear();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].who, "second");
  EXPECT_EQ(log->UnRegister(AsCallback(Sink)), 1);
  EXPECT_EQ(log->UnRegister(AsCallback(Sink)), 0);
}

TEST_F(CallLogService, DeletedCallIsStillWholeWhenCallbacksHearOfIt) {
  auto log = MakeLog();
  tagCLOGINFO call = SampleCall("gone soon");
  tagCLOGACTIVITYINFO activity = SampleActivity();
  log->Update(&call, &activity);
  // Static, so that the lambda can use it without a capture; a capturing lambda would not convert
  // to the plain function pointer that the unary plus asks for.
  static std::string seen;
  auto sink = +[](CCLogInfo* c, DWORD reason, void*) -> int {
    // Reads the text and the activity count inside the callback, the moment at which the call must
    // still be intact; the pointer is not kept.
    if (reason == CLOG_NOTIFY_DELETED) seen = std::string(c->GetInfo()->TextB) + "/" + std::to_string(c->GetNumbActivities());
    return 0;
  };
  log->Register(AsCallback(sink), nullptr);
  EXPECT_EQ(log->Delete(&call), 1);
  EXPECT_EQ(seen, "gone soon/1");
  EXPECT_EQ(log->GetNumbItems(), 0);
}

TEST_F(CallLogService, NextLogReadsTheCallsBackRenumbered) {
  {
    // The inner scope ends this log before the next one reads the file.
    auto log = MakeLog();
    tagCLOGINFO calls[3] = {SampleCall("one"), SampleCall("two"), SampleCall("three")};
    for (auto& call : calls) {
      tagCLOGACTIVITYINFO activity = SampleActivity();
      log->Update(&call, &activity);
    }
    tagCLOGACTIVITYINFO first = SampleActivity(), second = SampleActivity();
    // With the activity from the loop, the third call now has three.
    log->Update(&calls[2], &first);
    log->Update(&calls[2], &second);
    // Deleting 2 leaves a gap while this log lives: the remaining calls keep identifiers 1 and 3.
    log->Delete(&calls[1]);
    EXPECT_EQ(Calls(*log)[1]->GetID(), 3);
  }
  auto log = MakeLog();
  auto calls = Calls(*log);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_STREQ(calls[1]->GetInfo()->TextB, "three");
  // Reading back numbers the calls by position, so former call 3 is now 2. Identifiers therefore
  // must not be kept from one log to the next.
  EXPECT_EQ(calls[1]->GetID(), 2);
  EXPECT_EQ(calls[1]->GetNumbActivities(), 3);
  EXPECT_EQ(static_cast<CCLogActivityInfo*>(calls[1]->GetActivityList().GetTail())->GetID(), 3);
}

TEST_F(CallLogService, ReadsAndWritesItsSettings) {
  HKEY key = nullptr;
  // The values are written before the log is made, so that it finds them when it reads its
  // settings.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Varnex Corporation\\Quorvane\\Phonelog", 0, nullptr, 0,
                           KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Four zero bytes stand for descending; the 3 in the value's name is the column's index from 0,
  // the one 0 in the list below.
  const BYTE descending[4] = {0, 0, 0, 0};
  RegSetValueEx(key, "Ascending3", 0, REG_BINARY, descending, 4);
  RegSetValueEx(key, "Ascending5", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);  // wrong type: default
  RegCloseKey(key);
  {
    auto log = MakeLog();
    EXPECT_STREQ(log->GetHelpFile(), "C:\\DATA\\PHONELOG.HLP");
    std::vector<BOOL> ascending;
    CObList& columns = log->GetColumnList();
    for (POSITION pos = columns.GetHeadPosition(); pos;)
      ascending.push_back(static_cast<CCLogColumn*>(columns.GetNext(pos))->IsAscending());
    EXPECT_EQ(ascending, (std::vector<BOOL>{1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}));
    // No save is called here; the change reaches the registry as this log ends, and the next log
    // reads it.
    static_cast<CCLogColumn*>(columns.GetHead())->SetAscending(FALSE);

    // The registry operations: texts of at most 199 characters of type REG_SZ, binaries that fit.
    CString text;
    EXPECT_EQ(log->SetRegText(HKEY_LOCAL_MACHINE, "\\Phonelog", "HelpFile", "C:\\HELP\\LOG.HLP"), 1);
    EXPECT_EQ(log->SetRegText(HKEY_CURRENT_USER, "\\Phonelog", "Long", CString('x', 199)), 1);
    EXPECT_EQ(log->GetRegText(HKEY_CURRENT_USER, "\\Phonelog", "Long", text), 1);
    EXPECT_EQ(text.GetLength(), 199);
    // The limit applies to reading: 200 characters are stored with success, but GetRegText then
    // reports 0.
    EXPECT_EQ(log->SetRegText(HKEY_CURRENT_USER, "\\Phonelog", "Long", CString('x', 200)), 1);
    EXPECT_EQ(log->GetRegText(HKEY_CURRENT_USER, "\\Phonelog", "Long", text), 0);
    // This value is binary, so it is not returned as text.
    EXPECT_EQ(log->GetRegText(HKEY_CURRENT_USER, "\\Phonelog", "Ascending3", text), 0);
    unsigned char bytes[4] = {9, 9, 9, 9};
    unsigned char two[2] = {1, 2};
    EXPECT_EQ(log->SetRegBinary(HKEY_CURRENT_USER, "\\Phonelog", "Two", two, 2), 1);
    EXPECT_EQ(log->GetRegBinary(HKEY_CURRENT_USER, "\\Phonelog", "Two", bytes, 4), 1);
    // Two bytes were read into a buffer of four, and the rest keeps its 9s.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{1, 2, 9, 9}));
    // One byte of room is too little for two; the read fails as a whole, and the check below shows
    // that the buffer stayed as it was.
    EXPECT_EQ(log->GetRegBinary(HKEY_CURRENT_USER, "\\Phonelog", "Two", bytes, 1), 0);
    EXPECT_EQ(log->GetRegBinary(HKEY_CURRENT_USER, "\\Phonelog", "Long", bytes, 4), 0);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{1, 2, 9, 9}));
    unsigned char twenty[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    unsigned char large[32] = {};
    EXPECT_EQ(log->SetRegBinary(HKEY_CURRENT_USER, "\\Phonelog", "Twenty", twenty, 20), 1);
    EXPECT_EQ(log->GetRegBinary(HKEY_CURRENT_USER, "\\Phonelog", "Twenty", large, 19), 0);
    EXPECT_EQ(large[0], 0);
    EXPECT_EQ(log->GetRegBinary(HKEY_CURRENT_USER, "\\Phonelog", "Twenty", large, 32), 1);
    // Compares one element beyond the twenty to see that nothing was written past the value.
    EXPECT_EQ(std::vector<int>(large, large + 21),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0}));
  }
  auto log = MakeLog();
  EXPECT_STREQ(log->GetHelpFile(), "C:\\HELP\\LOG.HLP");
  EXPECT_FALSE(static_cast<CCLogColumn*>(log->GetColumnList().GetHead())->IsAscending());
  // Every column's direction was written back, the defaults included.
  unsigned char value[4] = {};
  // Columns count from 0 to 10, so this is the last one, which the test never set.
  EXPECT_EQ(log->GetRegBinary(HKEY_CURRENT_USER, "\\Phonelog", "Ascending10", value, 4), 1);
  EXPECT_EQ(value[0], 1);
}

TEST_F(CallLogService, DataDirectoryWithoutBackslashGluesTheFileName) {
  {
    auto log = MakeLog("C:\\DATA");
    tagCLOGINFO call = SampleCall();
    EXPECT_EQ(log->Update(&call, nullptr), 1);
  }
  // The file name is appended with no separator: "C:\DATA" and "CALL.LOG" become DATACALL.LOG in
  // the root of the drive.
  EXPECT_TRUE(std::filesystem::exists(root_.drive_c() / "DATACALL.LOG"));
}

}  // namespace
}  // namespace phonelog_test
