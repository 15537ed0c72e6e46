// Advise connections and the delivery of table notifications.
//
// As in MAPI, a sink is called on the thread that advised it, from that thread's message loop:
// each connection belongs to a hidden window of class "QvMapiNotify" made on the advising thread,
// and every queued notification posts a message to it. A change therefore never calls a sink
// from inside the call that made it, and a sink may use the tables freely.
#pragma once

#include <memory>

#include "mapi/interfaces.h"

namespace qv::mapi {

// One notification and the buffer (MAPIAllocateBuffer) that holds it and its variable parts.
struct OwnedNotification {
  LPNOTIFICATION notification = nullptr;  // the block itself
  OwnedNotification() = default;
  explicit OwnedNotification(LPNOTIFICATION n) : notification(n) {}
  OwnedNotification(OwnedNotification&& o) noexcept : notification(o.notification) { o.notification = nullptr; }
  OwnedNotification& operator=(OwnedNotification&& o) noexcept;
  ~OwnedNotification();
};

// Takes a reference on the sink for the calling thread; 0 when its window cannot be made.
ULONG_PTR connect_sink(IMAPIAdviseSink* sink);
// Ends the connection and gives the sink's reference back; queued notifications are dropped.
void disconnect_sink(ULONG_PTR connection);
// Queues a notification for the connection's thread.
void post_notification(ULONG_PTR connection, OwnedNotification notification);
// Runs the calling thread's queued notifications now.
void deliver_queued_notifications();

}  // namespace qv::mapi
