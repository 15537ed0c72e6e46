// Working room that a large pass keeps on its thread for the next pass, so that each pass does
// not map its memory afresh (every page of it cleared by the system) and hand it back at its end.
#pragma once

#include <utility>

namespace qv::contactbook {

// Borrows the thread's kept Room (anything with clear() that can be swapped) for its lifetime,
// emptied but with its memory; a room borrowed while the thread's is out is a fresh one of its
// own. The room goes back emptied, keeping its memory for the next borrower.
template <class Room>
class KeptRoom {
 public:
  KeptRoom() {
    if (!Busy()) {
      Busy() = true;
      borrowed_ = true;
      using std::swap;
      swap(room_, Kept());
      room_.clear();
    }
  }
  ~KeptRoom() {
    if (!borrowed_) return;
    room_.clear();
    using std::swap;
    swap(room_, Kept());
    Busy() = false;
  }
  KeptRoom(const KeptRoom&) = delete;
  KeptRoom& operator=(const KeptRoom&) = delete;
  Room& operator*() { return room_; }
  Room* operator->() { return &room_; }

 private:
  static Room& Kept() {
    thread_local Room kept;
    return kept;
  }
  static bool& Busy() {
    thread_local bool busy = false;
    return busy;
  }
  Room room_;
  bool borrowed_ = false;
};

}  // namespace qv::contactbook
