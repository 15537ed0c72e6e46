// A watch on a call across a modal loop: the loop runs the host's code, which may delete the call
// (Delete, Clear, the log's end). Calls come from fixed-size blocks, so a new call may take the
// freed one's address and even its identifier; only the watch tells the two apart.
#pragma once

#include "phonelog/phonelog.h"

namespace qv::phonelog {

class CallWatch {
 public:
  explicit CallWatch(CCLogInfo* pCall) : call_(pCall) {
    if (call_) {
      outer_ = call_->m_pWatch;
      call_->m_pWatch = this;
    }
  }
  ~CallWatch() {
    if (call_ && call_->m_pWatch == this) call_->m_pWatch = outer_;
  }
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // The call, or NULL once it was deleted.
  CCLogInfo* call() const { return call_; }
  bool gone() const { return call_ == nullptr; }

  // Called by the call's destructor for its innermost watch.
  static void CallDeleted(CallWatch* innermost) {
    for (CallWatch* w = innermost; w; w = w->outer_) w->call_ = nullptr;
  }

 private:
  CCLogInfo* call_;
  CallWatch* outer_ = nullptr;
};

}  // namespace qv::phonelog
