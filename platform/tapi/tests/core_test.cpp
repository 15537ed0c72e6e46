// The core through the simulator: event delivery on the initialising thread, replies, the HCALL
// of lineMakeCall, call handles per application, and broadcasts.
#include <cstring>

#include "kernel/threads.h"
#include "tapi_fixture.h"
#include "user/windows.h"

namespace qv::tapi::test {
namespace {

using TapiCore = TapiTest;

// Drives the line API against the simulated provider and checks what an application sees: return
// codes, output handles and the events its callback receives. A test makes a request or has sim_
// raise something, calls pump() to let the thread dispatch, then take() to collect the recorded
// events; before the pump nothing is delivered. Replies can be immediate, held until release(), or
// never sent, which lets a test look at the state between a request and its reply. Some tests go
// on from the state their own earlier steps left, so the order of the steps matters.
BOOL CALLBACK count_tapi_windows(HWND hwnd, LPARAM counter) {
  char name[128] = {};
  GetClassNameA(hwnd, name, sizeof(name));
  if (std::strcmp(name, "TapiDllWinClass") == 0) ++*reinterpret_cast<int*>(counter);
  // TRUE keeps the enumeration going, so that a second window of the class would be counted too.
  return TRUE;
}

// The hidden window lives from initialisation to lineShutdown, one for the thread, and an event
// needs that thread to dispatch messages. The instance 0x77 given at open comes back with the
// event.
TEST_F(TapiCore, EventsWaitForTheHiddenWindowOfTheInitialisingThread) {
  const HLINEAPP app = line_app();
  int windows = 0;
  EnumThreadWindows(GetCurrentThreadId(), count_tapi_windows, reinterpret_cast<LPARAM>(&windows));
  EXPECT_EQ(windows, 1);
  open_line(app, 0, 0x77);
  sim_->offer_call(0, 0, "555-0199", "Ann");
  EXPECT_TRUE(take().empty()) << "nothing runs before the thread dispatches";
  pump();
  const std::vector<Event> events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, LINE_CALLSTATE);
  EXPECT_EQ(events[0].instance, 0x77u);
  EXPECT_EQ(events[0].p1, LINECALLSTATE_OFFERING);
  EXPECT_EQ(events[0].p3, LINECALLPRIVILEGE_OWNER);
  ASSERT_EQ(lineShutdown(app), 0);
  windows = 0;
  EnumThreadWindows(GetCurrentThreadId(), count_tapi_windows, reinterpret_cast<LPARAM>(&windows));
  EXPECT_EQ(windows, 0);
}

// The HCALL is in place when the LINE_REPLY runs, before any state of the call.
HCALL* g_output = nullptr;
// What the caller's HCALL held at the moment of each LINE_REPLY; reading it after pump() could not
// show which was written first.
std::vector<HCALL> g_seen_at_reply;
// g_output must point at a living HCALL whenever a reply can run. The event is then passed to the
// usual recorder, so take() still sees it.
void CALLBACK note_handle(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
  if (message == LINE_REPLY) g_seen_at_reply.push_back(*g_output);
  TapiTest::record(device, message, instance, p1, p2, p3);
}

TEST_F(TapiCore, MakeCallWritesTheHandleBeforeTheReplyAndItsStates) {
  HLINEAPP app = 0;
  DWORD devices = 0;
  ASSERT_EQ(lineInitialize(&app, nullptr, note_handle, "App", &devices), 0);
  const HLINE line = open_line(app, 0, 0x55);
  // The same checks run for both timings; the held one also shows that the handle stays 0 until
  // the reply is released.
  for (Reply reply : {Reply::immediate(), Reply::held()}) {
    SCOPED_TRACE(reply.when == Reply::When::kHeld ? "held" : "immediate");
    HCALL call = 0;
    // call is new in each round, so the pointer has to be set again before the request is made.
    g_output = &call;
    g_seen_at_reply.clear();
    sim_->set_reply(reply);
    const LONG id = lineMakeCall(line, &call, "555-0123", 0, nullptr);
    ASSERT_GT(id, 0);
    pump();
    if (reply.when == Reply::When::kHeld) {
      EXPECT_TRUE(take().empty()) << "no state of the call before its reply";
      EXPECT_EQ(call, 0u);
      sim_->release(id);
      pump();
    }
    const std::vector<Event> events = take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, LINE_REPLY);
    EXPECT_EQ(events[0].instance, 0x55u) << "the reply carries the line's instance";
    EXPECT_EQ(static_cast<LONG>(events[0].p1), id);
    EXPECT_EQ(events[0].p2, 0u);
    ASSERT_EQ(g_seen_at_reply.size(), 1u);
    // Nonzero here means the handle was written before the callback ran, not merely by the end of
    // pump().
    EXPECT_NE(g_seen_at_reply[0], 0u);
    EXPECT_EQ(events[1].message, LINE_CALLSTATE);
    EXPECT_EQ(events[1].device, call);
    EXPECT_EQ(events[1].p1, LINECALLSTATE_DIALING);
    sim_->remote_hangup(sim_->last_call());
    // Back to immediate replies, or the drop below would be held in the second round and the call
    // would not become idle in time to be deallocated.
    sim_->set_reply(Reply::immediate());
    ASSERT_GT(lineDrop(call, nullptr, 0), 0);
    pump();
    // Discards the events of the hangup and the drop, so that the next round counts its own two.
    take();
    ASSERT_EQ(lineDeallocateCall(call), 0);
  }
  g_output = nullptr;
}

// The handle is written when the request completes, long after lineMakeCall returned, so the
// caller's variable may be gone by then. Forgetting the output and closing the line must each stop
// the write, but neither cancels the LINE_REPLY.
TEST_F(TapiCore, ForgottenOrClosedOutputsAreNeverWritten) {
  const HLINEAPP app = line_app();
  for (bool close_line : {false, true}) {
    const HLINE line = open_line(app, 0);
    sim_->set_reply(Reply::held());
    HCALL call = 0;
    const LONG id = lineMakeCall(line, &call, "555-0123", 0, nullptr);
    ASSERT_GT(id, 0);
    if (close_line) {
      ASSERT_EQ(lineClose(line), 0);
    } else {
      forget_call_handle_output(&call);
    }
    sim_->release(id);
    pump();
    EXPECT_EQ(call, 0u);
    const std::vector<Event> events = take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].message, LINE_REPLY) << "the reply still comes";
    // The other round has closed its line already.
    if (!close_line) lineClose(line);
  }
}

// A request that fails later still returns a positive id; the error arrives in p2 of the reply,
// with the id in p1. The output stays 0 and the simulator keeps no call.
TEST_F(TapiCore, FailedOrUnansweredRequestsLeaveNoCall) {
  const HLINEAPP app = line_app();
  const HLINE line = open_line(app, 0, 9);
  sim_->set_reply(Reply::immediate(LINEERR_CALLUNAVAIL));
  HCALL call = 0;
  const LONG id = lineMakeCall(line, &call, "555-0123", 0, nullptr);
  pump();
  std::vector<Event> events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(static_cast<LONG>(events[0].p1), id);
  // p2 is pointer-sized. Going through DWORD keeps its low 32 bits, which then read as the
  // negative LONG of the error code.
  EXPECT_EQ(static_cast<LONG>(static_cast<DWORD>(events[0].p2)), LINEERR_CALLUNAVAIL);
  EXPECT_EQ(call, 0u);
  EXPECT_TRUE(sim_->calls(0).empty());

  sim_->set_reply(Reply::never());
  ASSERT_GT(lineMakeCall(line, &call, "555-0123", 0, nullptr), 0);
  pump();
  EXPECT_TRUE(take().empty());
  // A request that is never answered is not a held one, so there is nothing to release.
  EXPECT_TRUE(sim_->held_requests().empty());
}

// The watcher opens the line after the call was offered and so has no handle to it. The first
// query hands one out, which is why the second finds no new call.
TEST_F(TapiCore, NewCallsAreOnlyThoseWithoutAHandle) {
  const HLINEAPP owner = line_app("Owner");
  open_line(owner, 0, 1, LINECALLPRIVILEGE_OWNER);
  sim_->offer_call(0, 0, "555-0199", "");
  const HLINEAPP watcher = line_app("Watcher");
  const HLINE watching = open_line(watcher, 0, 2, LINECALLPRIVILEGE_NONE);
  alignas(4) BYTE block[64] = {};
  auto* list = reinterpret_cast<LPLINECALLLIST>(block);
  for (DWORD expected : {1u, 0u}) {
    list->dwTotalSize = sizeof(block);
    ASSERT_EQ(lineGetNewCalls(watching, 0, LINECALLSELECT_LINE, list), 0);
    EXPECT_EQ(list->dwCallsNumEntries, expected);
  }
  HCALL monitored;
  // The handle follows the fixed part of the list. It was placed by the first query, and is read
  // on the understanding that the second, empty answer left those bytes alone.
  std::memcpy(&monitored, block + sizeof(LINECALLLIST), sizeof(monitored));
  EXPECT_EQ(lineAnswer(monitored, nullptr, 0), LINEERR_NOTOWNER) << "new calls come with monitor privilege";
  // The call is still being offered, yet a monitor may give up its handle; the owner may not, as
  // the next test shows.
  EXPECT_EQ(lineDeallocateCall(monitored), 0);
}

// The owner has to bring the call to idle before letting go of it. A handle is good for one
// deallocation, and the second attempt finds it unknown.
TEST_F(TapiCore, OnlyOwnerOfALiveCallCannotDeallocateIt) {
  const HLINEAPP app = line_app();
  open_line(app, 0);
  sim_->offer_call(0, 0, "555-0199", "");
  pump();
  const HCALL call = static_cast<HCALL>(take().at(0).device);
  EXPECT_EQ(lineDeallocateCall(call), LINEERR_INVALCALLSTATE);
  ASSERT_GT(lineDrop(call, nullptr, 0), 0);
  pump();
  EXPECT_EQ(take().back().p1, LINECALLSTATE_IDLE);
  EXPECT_EQ(lineDeallocateCall(call), 0);
  EXPECT_EQ(lineDeallocateCall(call), LINEERR_INVALCALLHANDLE);
}

// Each change is announced once to each application, including the one that made it, hence two
// events a step. The steps depend on their order: the toll list edit applies to the current
// location, and +44 (20) fits the one the first step selected.
TEST_F(TapiCore, TranslateChangesReachEveryLineApplication) {
  const HLINEAPP first = line_app("First");
  const HLINEAPP second = line_app("Second");
  struct Step {
    const char* what;
    std::function<LONG()> change;
  } steps[] = {
      {"location", [&] { return lineSetCurrentLocation(first, 2); }},
      {"toll list", [&] { return lineSetTollList(second, 0, "+44 (20) 555-1234", LINETOLLLISTOPTION_ADD); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(step.change(), 0);
    pump();
    const std::vector<Event> events = take();
    ASSERT_EQ(events.size(), 2u);
    for (const Event& e : events) {
      EXPECT_EQ(e.message, LINE_LINEDEVSTATE);
      EXPECT_EQ(e.p1, LINEDEVSTATE_TRANSLATECHANGE);
    }
  }
  // "+44 (20) 555-1234" has the subscriber 5551234, whose first three digits become the entry.
  EXPECT_EQ(sim_->dialing().locations[1].toll_prefixes, "555");
  EXPECT_EQ(lineSetCurrentLocation(first, 99), LINEERR_INVALLOCATION);
}

// The states are filtered when they are raised, not when they are delivered: the first
// OUTOFSERVICE is lost although it was selected before the pump. REINIT arrives without having
// been selected.
TEST_F(TapiCore, StatusMessagesSelectTheLineStatesReported) {
  const HLINEAPP app = line_app();
  const HLINE line = open_line(app, 0);
  sim_->line_device_state(0, LINEDEVSTATE_OUTOFSERVICE);
  sim_->line_device_state(0, LINEDEVSTATE_REINIT);
  ASSERT_EQ(lineSetStatusMessages(line, LINEDEVSTATE_OUTOFSERVICE, 0), 0);
  sim_->line_device_state(0, LINEDEVSTATE_OUTOFSERVICE);
  pump();
  const std::vector<Event> events = take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].p1, LINEDEVSTATE_REINIT);
  EXPECT_EQ(events[1].p1, LINEDEVSTATE_OUTOFSERVICE);
  EXPECT_EQ(events[1].device, line);
}

TEST_F(TapiCore, AssistedTelephonyRequestsReachTheRegisteredRecipient) {
  const HLINEAPP app = line_app();
  EXPECT_EQ(tapiRequestMakeCall("555-0123", "Dialer", "Bob", ""), TAPIERR_NOREQUESTRECIPIENT);
  ASSERT_EQ(lineRegisterRequestRecipient(app, 0x42, LINEREQUESTMODE_MAKECALL, TRUE), 0);
  ASSERT_EQ(tapiRequestMakeCall("555-0123", "Dialer", "Bob", nullptr), 0);
  pump();
  const std::vector<Event> events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, LINE_REQUEST);
  EXPECT_EQ(events[0].instance, 0x42u);
  EXPECT_EQ(events[0].p1, LINEREQUESTMODE_MAKECALL);
  LINEREQMAKECALL request{};
  ASSERT_EQ(lineGetRequest(app, LINEREQUESTMODE_MAKECALL, &request), 0);
  EXPECT_STREQ(request.szDestAddress, "555-0123");
  EXPECT_STREQ(request.szCalledParty, "Bob");
  // Fetching a request removes it from the queue.
  EXPECT_EQ(lineGetRequest(app, LINEREQUESTMODE_MAKECALL, &request), LINEERR_NOREQUEST);
  EXPECT_EQ(tapiRequestMakeCall(std::string(80, '5').c_str(), nullptr, nullptr, nullptr), TAPIERR_INVALDESTADDRESS);
}

// Each call has one wrong argument, so the code returned belongs to that argument.
TEST_F(TapiCore, RefusesBadHandlesDevicesAndVersions) {
  const HLINEAPP app = line_app();
  alignas(4) BYTE block[sizeof(LINEDEVCAPS)] = {};
  auto* caps = reinterpret_cast<LPLINEDEVCAPS>(block);
  caps->dwTotalSize = sizeof(block);
  HLINE line = 0;
  EXPECT_EQ(lineGetDevCaps(app + 1, 0, TAPI_CURRENT_VERSION, 0, caps), LINEERR_INVALAPPHANDLE);
  // The simulator has two lines, 0 and 1, so 2 is the first bad device id.
  EXPECT_EQ(lineGetDevCaps(app, 2, TAPI_CURRENT_VERSION, 0, caps), LINEERR_BADDEVICEID);
  EXPECT_EQ(lineGetDevCaps(app, 0, 0x00020000, 0, caps), LINEERR_INCOMPATIBLEAPIVERSION);
  // The mapper chooses by call parameters and cannot do without them.
  EXPECT_EQ(lineOpen(app, LINEMAPPER, &line, TAPI_CURRENT_VERSION, 0, 0, LINECALLPRIVILEGE_NONE, 0, nullptr),
            LINEERR_INVALPOINTER);
  EXPECT_EQ(lineOpen(app, 0, &line, TAPI_CURRENT_VERSION, 0, 0, LINECALLPRIVILEGE_OWNER, 0, nullptr),
            LINEERR_INVALMEDIAMODE);
  EXPECT_EQ(lineClose(line + 12345), LINEERR_INVALLINEHANDLE);
  DWORD version = 0;
  // A range that includes the supported version settles on it; the range below starts at 2.0,
  // above that version, and finds nothing in common.
  EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0x00010000, 0x00030000, &version, nullptr), 0);
  EXPECT_EQ(version, TAPI_CURRENT_VERSION);
  EXPECT_EQ(lineNegotiateAPIVersion(app, 0, 0x00020000, 0x00030000, &version, nullptr),
            LINEERR_INCOMPATIBLEAPIVERSION);
}

// The mapper returns a line handle but not the device it chose, so the test asks lineGetID for the
// device id.
TEST_F(TapiCore, MapperOpensTheFirstLineThatOffersTheCallParameters) {
  const HLINEAPP app = line_app();
  LINECALLPARAMS params{};
  params.dwTotalSize = sizeof(params);
  params.dwBearerMode = LINEBEARERMODE_VOICE;
  params.dwMediaMode = LINEMEDIAMODE_DATAMODEM;
  HLINE line = 0;
  ASSERT_EQ(lineOpen(app, LINEMAPPER, &line, TAPI_CURRENT_VERSION, 0, 0, LINECALLPRIVILEGE_NONE, 0, &params), 0);
  alignas(4) BYTE block[64] = {};
  auto* id = reinterpret_cast<LPVARSTRING>(block);
  id->dwTotalSize = sizeof(block);
  ASSERT_EQ(lineGetID(line, 0, 0, LINECALLSELECT_LINE, id, "tapi/line"), 0);
  // For "tapi/line" the variable part holds the device id as a DWORD; 0 is the first line.
  EXPECT_EQ(*reinterpret_cast<DWORD*>(block + id->dwStringOffset), 0u);
  params.dwMediaMode = LINEMEDIAMODE_G3FAX;
  EXPECT_EQ(lineOpen(app, LINEMAPPER, &line, TAPI_CURRENT_VERSION, 0, 0, LINECALLPRIVILEGE_NONE, 0, &params),
            LINEERR_LINEMAPPERFAILED);
}

}  // namespace
}  // namespace qv::tapi::test
