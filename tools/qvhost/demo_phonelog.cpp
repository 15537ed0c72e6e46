// The call log's main road: calls recorded with their activities, a callback that hears every
// change, each call's column texts, and "CALL.LOG" read back by a second log.
#include <cstdint>
#include <cstring>
#include <string>

#include "phonelog/phonelog.h"
#include "qvhelp/qvhelp.h"
#include "road.h"

namespace qvhost {
namespace {

const char* Reason(DWORD reason) {
  switch (reason) {
    case CLOG_NOTIFY_ADDED: return "added";
    case CLOG_NOTIFY_UPDATED: return "updated";
    case CLOG_NOTIFY_DELETED: return "deleted";
    case CLOG_NOTIFY_CLEARED: return "cleared";
  }
  return "?";
}

int WINAPI PrintChange(CCLogInfo* call, DWORD reason, void* context) {
  static_cast<Road*>(context)->step("  callback: %s %s (call %d)", Reason(reason),
                                    call ? call->GetInfo()->TextB : "every call", call ? call->GetID() : 0);
  return 0;
}

void* AsCallback(CallLogSinkProc callback) { return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(callback)); }

tagCLOGINFO Call(LONG when, LONG seconds, DWORD direction, DWORD result, const char* number, const char* name,
                 const char* where) {
  tagCLOGINFO call;
  std::memset(&call, 0, sizeof call);
  call.CallTime = when;
  call.Duration = seconds;
  call.Direction = direction;
  call.Result = result;
  call.Activities = 1;
  std::strncpy(call.TextA, number, sizeof call.TextA - 1);
  std::strncpy(call.TextB, name, sizeof call.TextB - 1);
  std::strncpy(call.TextC, where, sizeof call.TextC - 1);
  std::strncpy(call.LineName, "Simulator Line 1", sizeof call.LineName - 1);
  return call;
}

tagCLOGACTIVITYINFO Activity(LONG start, LONG seconds) {
  tagCLOGACTIVITYINFO activity;
  std::memset(&activity, 0, sizeof activity);
  activity.Kind = 1;
  activity.StartTime = start;
  activity.EndTime = start + seconds;
  activity.Duration = seconds;
  return activity;
}

void PrintColumns(Road& road, CCallLog& log, CCLogInfo* call) {
  std::string line = "call " + std::to_string(call->GetID()) + ":";
  CObList& columns = log.GetColumnList();
  for (POSITION pos = columns.GetHeadPosition(); pos;) {
    auto* column = static_cast<CCLogColumn*>(columns.GetNext(pos));
    const int image = column->GetImage(call);
    const std::string text = column->GetTextPtr(call->GetInfo(), call->GetComments());
    if (image >= 0) line += " [image " + std::to_string(image) + "]";
    if (!text.empty()) line += std::string(" ") + static_cast<LPCTSTR>(column->GetTitle()) + " \"" + text + "\"";
  }
  road.step("%s", line.c_str());
}

}  // namespace

bool demo_phonelog(Road& road) {
  road.section("phonelog: the call log");
  const std::string data = std::string(kInstallDir) + "\\DATA\\";
  const std::string resources = std::string(kInstallDir) + "\\QVRES.DLL";
  road.check(qvhelpSetRegistryLocalString("\\Phonelog", "ResourceDLL", resources.c_str()), "Phonelog ResourceDLL");

  tagCLOGINFO outgoing{};
  {
    CCallLog log(kProductName, data.c_str());
    road.step("log of \"%s\" in %sCALL.LOG: %d call(s) from an earlier run", kProductName, data.c_str(),
              log.GetNumbItems());
    road.check(log.Register(AsCallback(&PrintChange), &road), "register callback");
    if (log.GetNumbItems() > 0) road.check(log.Clear(), "clear");

    const LONG now = 1700000000;
    tagCLOGINFO incoming = Call(now, 125, 1, 0, "5550100", "Ada Lovelace", "London");
    tagCLOGINFO missed = Call(now + 600, 0, 1, 1, "5550123", "Charles Babbage", "London");
    outgoing = Call(now + 900, 3725, 0, 0, "5550199", "Grace Hopper", "Arlington");
    tagCLOGACTIVITYINFO answered = Activity(now, 125), rang = Activity(now + 600, 0), talked = Activity(now + 900, 3725);
    road.check(log.Update(&incoming, &answered), "record incoming call");
    road.check(log.Update(&missed, &rang), "record missed call");
    road.check(log.Update(&outgoing, &talked), "record outgoing call");
    road.step("identifiers written back: incoming %d (activity %d), missed %d, outgoing %d (activity %d)",
              +incoming.CallId, +answered.ActivityId, +missed.CallId, +outgoing.CallId, +talked.ActivityId);
    incoming.Result = 4;
    road.check(log.Update(&incoming, nullptr), "update incoming call");
    road.check(log.Delete(&missed), "delete missed call");

    CObList& calls = log.GetCallList();
    for (POSITION pos = calls.GetHeadPosition(); pos;) PrintColumns(road, log, static_cast<CCLogInfo*>(calls.GetNext(pos)));
  }
  road.step("CALL.LOG written when the log closed");

  CCallLog reread(kProductName, data.c_str());
  road.step("read back: %d call(s), renumbered by position (the outgoing call was %d)", reread.GetNumbItems(),
            +outgoing.CallId);
  CObList& calls = reread.GetCallList();
  for (POSITION pos = calls.GetHeadPosition(); pos;) {
    auto* call = static_cast<CCLogInfo*>(calls.GetNext(pos));
    road.step("call %d: %s, %s, %d activit%s", call->GetID(), call->GetInfo()->TextB,
              call->SentByQuorvane() ? "outgoing" : "incoming", call->GetNumbActivities(),
              call->GetNumbActivities() == 1 ? "y" : "ies");
  }
  return road.ok();
}

}  // namespace qvhost
