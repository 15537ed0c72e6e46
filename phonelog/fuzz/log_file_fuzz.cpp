// Reads arbitrary bytes as "CALL.LOG" into a call log and makes the one-line comments of what loaded.
#include <cstddef>
#include <cstdint>

#include "log_file.h"
#include "mfc/file.h"

namespace {

// A log without settings, columns or file, as derived classes make it.
class BareLog : public CCallLog {
 public:
  BareLog() = default;
  CCLogObList& Calls() { return m_CallList; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemFile file;
  file.Write(data, static_cast<UINT>(size));
  file.SeekToBegin();
  BareLog log;
  BOOL whole = FALSE;
  qv::phonelog::read_log(file, log, &whole);
  for (POSITION pos = log.Calls().GetHeadPosition(); pos;) {
    auto* call = static_cast<CCLogInfo*>(log.Calls().GetNext(pos));
    call->GetComments();
  }
  return 0;
}
