// Modal loops without a user: the stack of running loops, delivery of queued messages through
// the innermost one, and the run of a modal dialog through the automation handler.
#include "dialog_manager.h"
#include "user/dialogs.h"
#include "user/testing.h"
#include "wm.h"

using namespace qv::user::detail;

namespace qv::user::detail {

// Returns the address that ModalScope pushed, so it is only good while that scope lives; null when
// this thread runs no modal loop.
const ModalLoop* innermost_modal_loop() {
  auto me = current_queue();
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return me->modal_stack.empty() ? nullptr : me->modal_stack.back().loop;
}

// The lock is released before delivery. A loop without its own deliver function gets the usual
// translate and dispatch.
void deliver_message(MSG& msg) {
  if (const ModalLoop* loop = innermost_modal_loop(); loop && loop->deliver) {
    loop->deliver(msg);
    return;
  }
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
}

namespace {

// Keeps only the loop's address, so the loop must outlive the scope. The destructor pops whatever
// is last, so scopes must end in reverse order on the same thread.
struct ModalScope {
  explicit ModalScope(const ModalLoop& loop) {
    auto me = current_queue();
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    me->modal_stack.push_back(ModalEntry{&loop});
  }
  ~ModalScope() {
    auto me = current_queue();
    auto& wm = WindowManager::get();
    std::lock_guard lock(wm.mutex);
    me->modal_stack.pop_back();
  }
};

}  // namespace

// Remembers the owner only if it was enabled. One that was disabled already, say by an outer
// dialog, is therefore not enabled by the destructor.
DisabledOwner::DisabledOwner(HWND owner, HWND window)
    : owner_(owner && IsWindowEnabled(owner) ? owner : nullptr), window_(window) {
  if (owner_) EnableWindow(owner_, FALSE);
}

DisabledOwner::~DisabledOwner() {
  if (!owner_ || !IsWindow(owner_)) return;
  EnableWindow(owner_, TRUE);
  if (window_ && GetActiveWindow() == window_) SetActiveWindow(owner_);
}

void reset_clipboard();

}  // namespace qv::user::detail

namespace qv::user {

void deliver_queued_messages() {
  MSG msg;
  // Bounded, so a window that posts to itself on every message cannot hold the caller forever.
  for (int i = 0; i < 100000 && peek_posted(msg); ++i) deliver_message(msg);
  // Then one round of painting, as a loop does before it waits.
  for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    const HWND painted = msg.hwnd;
    deliver_message(msg);
    RECT r;
    // A handler that never validates would leave its window asking for WM_PAINT again, using up
    // all 1000 turns and starving other windows.
    if (IsWindow(painted) && GetUpdateRect(painted, &r, FALSE)) ValidateRect(painted, nullptr);
  }
}

bool run_modal_dialog(const ModalLoop& loop, automation::Dialog& dialog) {
  // Declared before the scope and so destroyed after it: the loop leaves the stack first, then the
  // owner is enabled.
  DisabledOwner owner(loop.owner, loop.window);
  ModalScope scope(loop);
  if (loop.window && IsWindow(loop.window) && !(GetWindowLongA(loop.window, GWL_STYLE) & WS_VISIBLE))
    ShowWindow(loop.window, SW_SHOWNORMAL);
  if (loop.window) UpdateWindow(loop.window);
  deliver_queued_messages();
  // Each stage can end the loop through the messages it delivers, hence a fresh check of ended()
  // before the next.
  if (!loop.ended()) {
    automation::enter_loop({automation::LoopKind::Dialog, loop.window, loop.owner, dialog.caption()});
    deliver_queued_messages();
  }
  if (!loop.ended()) {
    if (automation::Handler* h = automation::handler()) {
      if (loop.ask)
        loop.ask(*h);
      else
        h->on_dialog(dialog);
    }
    deliver_queued_messages();
  }
  // Taken before cancel, which may itself end the loop; the caller gets true only for a dialog
  // that needed no cancelling.
  const bool ended_by_itself = loop.ended();
  if (!ended_by_itself && loop.cancel) {
    loop.cancel();
    deliver_queued_messages();
  }
  return ended_by_itself;
}

namespace testing {

void forget_records();

void reset() {
  clear_creation_failures();
  auto me = current_queue();
  auto& wm = WindowManager::get();
  // Handles are collected under the lock and destroyed after it, since destruction runs window
  // procedures that can change these lists.
  std::vector<HWND> mine;
  {
    std::lock_guard lock(wm.mutex);
    for (auto* list : {&wm.top_level, &wm.message_only})
      for (HWND h : *list)
        if (auto w = wm.find(h); w && w->thread == me->thread_id) mine.push_back(h);
  }
  // Destroying one window can take others in the list with it, such as those it owns.
  for (HWND h : mine)
    if (IsWindow(h)) DestroyWindow(h);
  {
    std::lock_guard lock(wm.mutex);
    me->posted.clear();
    me->timers.clear();
    me->quit = false;
    me->focus = me->active = me->capture = me->help_mode = nullptr;
    me->new_bits = 0;
    // Comes after the windows are gone, so their classes count none; classes still used by other
    // threads' windows stay.
    std::erase_if(wm.classes, [](const auto& c) { return !c->system && c->windows == 0; });
    std::fill(std::begin(wm.keys), std::end(wm.keys), 0);
    std::fill(std::begin(wm.async_keys), std::end(wm.async_keys), 0);
    wm.cursor = {kScreenWidth / 2, kScreenHeight / 2};
    wm.foreground = nullptr;
  }
  reset_clipboard();
  forget_records();
}

}  // namespace testing
}  // namespace qv::user
