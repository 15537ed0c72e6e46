// The call log's main road: calls recorded with their activities, a callback that hears every
// change, each call's column texts, and "CALL.LOG" read back by a second log.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/debug.h"
#include "phonelog/phonelog.h"
#include "qvhelp/qvhelp.h"
#include "road.h"
#include "root_lock.h"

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

// What the callback hears, printed after the change it belongs to succeeded or failed: the log
// tells its callbacks before it saves.
struct Heard {
  std::vector<std::string> lines;
};

int WINAPI HearChange(CCLogInfo* call, DWORD reason, void* context) {
  static_cast<Heard*>(context)->lines.push_back(
      call ? std::string(Reason(reason)) + " " + call->GetInfo()->TextB + " (call " + std::to_string(call->GetID()) + ")"
           : std::string("the log was ") + Reason(reason) + " of every call");
  return 0;
}

// One change of the log (which saves CALL.LOG), with what the callback heard.
template <class F>
bool Change(Road& road, Heard& heard, const std::string& what, const std::string& file, F&& change) {
  const bool ok = road.attempt(what + " and save " + file, change);
  for (const std::string& line : heard.lines)
    road.step("  callback%s: %s", ok ? "" : " (told before the save failed)", line.c_str());
  heard.lines.clear();
  return ok;
}

// What the log tells its host through the platform's debug output while it is alive: a CALL.LOG
// it could not read whole, why, and where it kept the file. Other debug output goes on where it went.
class LogNotes {
 public:
  LogNotes() {
    previous_ = qv::kernel::set_debug_sink([this](std::string_view text) {
      if (text.starts_with(kPrefix)) {
        text.remove_prefix(kPrefix.size());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        notes_.emplace_back(text);
      } else if (previous_) {
        previous_(text);
      }
    });
  }
  ~LogNotes() { qv::kernel::set_debug_sink(previous_); }
  LogNotes(const LogNotes&) = delete;
  LogNotes& operator=(const LogNotes&) = delete;

  // Prints what was heard since the last print: each kept file is something an earlier run left.
  void print(Road& road) {
    for (const std::string& note : notes_) {
      road.step("the log: %s", note.c_str());
      road.found(note);
    }
    notes_.clear();
  }

 private:
  static constexpr std::string_view kPrefix = "phonelog: ";
  qv::kernel::DebugSink previous_;
  std::vector<std::string> notes_;
};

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

// A call as the window's row shows it: the icon columns in words (its direction, which the first
// column shows, and how many activity icons the others show), then each text column by its title.
void PrintColumns(Road& road, CCallLog& log, CCLogInfo* call) {
  std::string texts;
  int icons = 0;
  CObList& columns = log.GetColumnList();
  bool first = true;
  for (POSITION pos = columns.GetHeadPosition(); pos; first = false) {
    auto* column = static_cast<CCLogColumn*>(columns.GetNext(pos));
    const std::string text = column->GetTextPtr(call->GetInfo(), call->GetComments());
    if (!first && column->GetImage(call) >= 0) ++icons;
    if (!text.empty())
      texts += std::string(texts.empty() ? " " : ", ") + static_cast<LPCTSTR>(column->GetTitle()) + " \"" + text + "\"";
  }
  road.step("call %d, %s, %d activity icon%s:%s", call->GetID(), call->SentByQuorvane() ? "outgoing" : "incoming", icons,
            icons == 1 ? "" : "s", texts.c_str());
}

}  // namespace

bool demo_phonelog(Road& road) {
  road.section("phonelog: the call log");
  const std::string data = std::string(kInstallDir) + "\\DATA\\";
  const std::string file = native(data + "CALL.LOG");
  // The road reads, changes and reads back the whole file: hosts on one root take turns.
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the call log", turn.reason())) return false;

  Heard heard;
  int at_close = -1;  // calls the log held when it closed; -1 when a change was not saved
  tagCLOGINFO outgoing{};
  LogNotes notes;
  {
    CCallLog log(kProductName, data.c_str());
    road.step("log of \"%s\" in %s: %d call(s) from an earlier run", kProductName, file.c_str(), log.GetNumbItems());
    if (log.GetNumbItems() > 0) road.found(std::to_string(log.GetNumbItems()) + " call(s) in CALL.LOG (cleared)");
    road.check(log.Register(AsCallback(&HearChange), &heard), "register the callback");
    bool saved = log.GetNumbItems() == 0 || Change(road, heard, "clear the log", file, [&] { return log.Clear(); });
    notes.print(road);

    const LONG now = 1700000000;
    tagCLOGINFO incoming = Call(now, 125, 1, 0, "5550100", "Ada Lovelace", "London");
    tagCLOGINFO missed = Call(now + 600, 0, 1, 1, "5550123", "Charles Babbage", "London");
    outgoing = Call(now + 900, 3725, 0, 0, "5550199", "Grace Hopper", "Arlington");
    tagCLOGACTIVITYINFO answered = Activity(now, 125), rang = Activity(now + 600, 0), talked = Activity(now + 900, 3725);
    saved = Change(road, heard, "record the incoming call", file, [&] { return log.Update(&incoming, &answered); }) &&
            saved;
    notes.print(road);  // an empty log's first save keeps a damaged file
    saved = Change(road, heard, "record the missed call", file, [&] { return log.Update(&missed, &rang); }) && saved;
    saved = Change(road, heard, "record the outgoing call", file, [&] { return log.Update(&outgoing, &talked); }) &&
            saved;
    road.step("identifiers written back: incoming %d (activity %d), missed %d, outgoing %d (activity %d)",
              +incoming.CallId, +answered.ActivityId, +missed.CallId, +outgoing.CallId, +talked.ActivityId);
    incoming.Result = 4;
    saved = Change(road, heard, "update the incoming call", file, [&] { return log.Update(&incoming, nullptr); }) &&
            saved;
    saved = Change(road, heard, "delete the missed call", file, [&] { return log.Delete(&missed); }) && saved;

    CObList& calls = log.GetCallList();
    for (POSITION pos = calls.GetHeadPosition(); pos;) PrintColumns(road, log, static_cast<CCLogInfo*>(calls.GetNext(pos)));
    if (saved) at_close = log.GetNumbItems();
  }
  notes.print(road);

  CCallLog reread(kProductName, data.c_str());
  if (at_close >= 0 && road.check(reread.GetNumbItems() == at_close, "read CALL.LOG back",
                                  "it holds " + std::to_string(reread.GetNumbItems()) + " call(s), the log closed with " +
                                      std::to_string(at_close))) {
    road.step("CALL.LOG read back: %d call(s), renumbered by position (the outgoing call was %d)",
              reread.GetNumbItems(), +outgoing.CallId);
    road.file("call log", file);
  }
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
