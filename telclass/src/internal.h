// What the library's sources share: the fetching loop of variable-size structures and bounded
// reads of their texts.
#pragma once

#include "user/automation.h"

#include "kernel/threads.h"
#include "kernel/time.h"
#include "telclass/telclass.h"

namespace qv::telclass {

// How often a structure is grown before the fetch gives up with LINEERR_NOMEM; the heap's
// maximum bounds the size as well.
inline constexpr int kMaxFetchRounds = 8;

// Fetches a variable-size structure: first size, call, grow to dwNeededSize while more is
// needed. 0 with *out set, the telephony result (structure freed), or LINEERR_NOMEM.
template <class T, class Call>
LONG fetch_var_struct(DWORD first_size, T** out, Call call) {
  T* block = static_cast<T*>(CTapiApp::AllocVarStruct(first_size));
  if (block == nullptr) return LINEERR_NOMEM;
  for (int round = 1;; ++round) {
    const LONG result = call(block);
    if (result != 0) {
      CTapiApp::FreeVarStruct(block);
      return result;
    }
    if (block->dwNeededSize <= block->dwUsedSize) {
      *out = block;
      return 0;
    }
    T* grown = round < kMaxFetchRounds ? static_cast<T*>(CTapiApp::ReAllocVarStruct(block)) : nullptr;
    if (grown == nullptr) {
      CTapiApp::FreeVarStruct(block);
      return LINEERR_NOMEM;
    }
    block = grown;
  }
}

// The same, NULL on any failure.
template <class T, class Call>
T* fetch_var_struct_or_null(DWORD first_size, Call call) {
  T* out = nullptr;
  return fetch_var_struct(first_size, &out, call) == 0 ? out : nullptr;
}

// The first device, by index from 0, whose capabilities match (the others' are freed): its
// capabilities and index, or NULL.
template <class Caps, class Get, class Match>
Caps* find_device(DWORD count, Get get, Match match, DWORD* index) {
  for (DWORD i = 0; i < count; ++i) {
    Caps* caps = get(i);
    if (caps == nullptr) continue;
    if (match(caps)) {
      *index = i;
      return caps;
    }
    CTapiApp::FreeVarStruct(caps);
  }
  return nullptr;
}

// A reply wait: polls the object's slot with get (its Get...ReplyInfo) and pumps the thread's
// telephony windows between polls, sleeping a millisecond when a pump brought no reply, until the reply is there or the ticks since the start reach
// the timeout (0xFFFFFFFF: no limit; the unsigned difference survives a wrap of the counter).
template <class Get>
BOOL wait_for_reply(ReplySlots& slots, BOOL& waiting, LONG request, DWORD timeout, Get get) {
  slots.begin(request);
  waiting = TRUE;
  qv::user::automation::enter_loop({qv::user::automation::LoopKind::Wait, nullptr, nullptr, "telephony reply"});
  const DWORD start = GetTickCount();
  BOOL got = FALSE;
  while (timeout == 0xFFFFFFFF || GetTickCount() - start < timeout) {
    if (get()) {
      got = TRUE;
      break;
    }
    EnumThreadWindows(GetCurrentThreadId(), PumpTapiWindowMessages, TRUE);
    if (get()) {
      got = TRUE;
      break;
    }
    // Nothing yet: give the provider's threads the processor instead of spinning until the timeout.
    Sleep(1);
  }
  slots.end(request);
  waiting = slots.waiting() ? TRUE : FALSE;
  return got;
}

// Takes the reply of a request from the slots; request 0, which is never answered, finds the
// empty slot and gives result 0.
inline BOOL take_reply(ReplySlots& slots, LONG request, LONG* result) {
  if (slots.take(request, result)) return TRUE;
  if (request != 0) return FALSE;
  if (result != nullptr) *result = 0;
  return TRUE;
}

// The text of a variable field: "" unless size and offset lie within the structure's used size
// (and its total size) and the text ends in NUL inside its size.
LPCSTR var_text(const void* block, DWORD size, DWORD offset);

// A record of a list inside a variable-size structure, when it lies within the used size and the
// list starts on a DWORD boundary.
const void* var_record(const void* block, DWORD list_size, DWORD list_offset, DWORD record_size, DWORD index);

// The window handle of an owner given as a class-library window; NULL without one.
HWND hwnd_of(CWnd* owner);

}  // namespace qv::telclass
