// The control's events: the event source for IShotfeedEvents with its five sink slots,
// the property-notification point, the connection-point container over both, and the
// relays that carry the form's eight events to the sinks.
//
// TFormShotfeedImpl derives from ControlEvents (after com::ObjectRoot), answers
// IConnectionPointContainer with it, calls HookFormEvents once its form exists, and
// calls DisconnectAll in its destructor before the form is destroyed.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "ShotfeedProj_TLB.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch_call.h"

namespace shotfeed {

namespace forms {
class Form;
}

// The connection point of IShotfeedEvents: five slots, visited in slot order for each event.
class TEvents_FormShotfeed : public com::FixedConnectionPointOf<5> {
 public:
  TEvents_FormShotfeed(com::ObjectRoot& owner, com::Module& module) noexcept;

  // Calls each connected sink in slot order; each slot is read when it is visited, so a
  // sink that connects or disconnects others in its handler changes the later slots.
  // Results are traced and dropped. No allocation, no copy of the table, no reference.
  void DeliverEvent(DISPID id) noexcept;
  // The same with one argument, `key` by reference (VT_I2 | VT_BYREF): every sink sees
  // the value as the sinks before it left it.
  void DeliverEvent(DISPID id, short& key) noexcept;

 private:
  void Deliver(DISPID id, short* key) noexcept;

  com::DispatchDriver driver_;
};

class ControlEvents : public com::ConnectionPointContainer {
 public:
  TEvents_FormShotfeed& EventSource() noexcept { return events_; }
  com::DynamicConnectionPoint& PropertyNotifications() noexcept { return notifications_; }

  // Sets the form's eight event slots to the relays, replacing what the form had (its
  // creation handler among them). Once per control, after the form was made.
  void HookFormEvents(forms::Form& form);

  // Each raises its event for the sinks; the form is the sender.
  void RelayActivate() noexcept;
  void RelayClick() noexcept;
  void RelayCreate() noexcept;
  void RelayDblClick() noexcept;
  void RelayDeactivate() noexcept;
  void RelayDestroy() noexcept;
  // The ANSI character widened with sign extension, handed to every sink, and its low
  // 8 bits written back: 0 makes the form discard the key press.
  void RelayKeyPress(char& key) noexcept;
  void RelayPaint() noexcept;

  // Releases every sink of both points; none is called afterwards.
  void DisconnectAll() noexcept;

 protected:
  ControlEvents(com::ObjectRoot& owner, com::Module& module) noexcept;
  // In case the owner has not let the sinks go already.
  ~ControlEvents() override { DisconnectAll(); }

  // The table: the event source first, then the property-notification point.
  com::ConnectionPoint* PointAt(size_t index) noexcept override;

 private:
  // Delivers one event while holding a reference on the control: a sink may release the
  // host's last one, and the walk still reads this object's slots. The control may be
  // gone when this returns.
  void Relay(DISPID id, short* key) noexcept;

  com::ObjectRoot& owner_;
  TEvents_FormShotfeed events_;
  com::DynamicConnectionPoint notifications_;
};

}  // namespace shotfeed
