#include "control/control_events.h"

#include "platform/forms/form.h"

namespace shotfeed {

using namespace ShotfeedProj_TLB;

// TEvents_FormShotfeed -------------------------------------------------------------

TEvents_FormShotfeed::TEvents_FormShotfeed(com::ObjectRoot& owner, com::Module& module) noexcept
    : FixedConnectionPointOf<5>(owner, module, CLSID_FormShotfeed, DIID_IShotfeedEvents) {}

void TEvents_FormShotfeed::DeliverEvent(DISPID id) noexcept { Deliver(id, nullptr); }

void TEvents_FormShotfeed::DeliverEvent(DISPID id, short& key) noexcept { Deliver(id, &key); }

void TEvents_FormShotfeed::Deliver(DISPID id, short* key) noexcept {
  for (DWORD slot = 1; slot <= SlotCount(); ++slot) {
    // A slot holds the interface obtained for DIID_IShotfeedEvents, a dispinterface.
    IUnknown* sink = SinkAt(slot);
    if (!sink) continue;
    VARIANTARG argument;
    DISPPARAMS params{nullptr, nullptr, 0, 0};
    if (key) {
      V_VT(&argument) = VT_I2 | VT_BYREF;
      V_I2REF(&argument) = key;
      params.rgvarg = &argument;
      params.cArgs = 1;
    }
    driver_.SetTarget(static_cast<IDispatch*>(sink));
    driver_.Invoke(id, DISPATCH_METHOD, &params, nullptr);
    driver_.SetTarget(nullptr);
  }
}

// ControlEvents --------------------------------------------------------------------

ControlEvents::ControlEvents(com::ObjectRoot& owner, com::Module& module) noexcept
    : owner_(owner), events_(owner, module), notifications_(owner, module, CLSID_FormShotfeed, IID_IPropertyNotifySink) {}

com::ConnectionPoint* ControlEvents::PointAt(size_t index) noexcept {
  switch (index) {
    case 0:
      return &events_;
    case 1:
      return &notifications_;
    default:
      return nullptr;
  }
}

void ControlEvents::HookFormEvents(forms::Form& form) {
  form.OnActivate = [this] { RelayActivate(); };
  form.OnClick = [this] { RelayClick(); };
  form.OnCreate = [this] { RelayCreate(); };
  form.OnDblClick = [this] { RelayDblClick(); };
  form.OnDeactivate = [this] { RelayDeactivate(); };
  form.OnDestroy = [this] { RelayDestroy(); };
  form.OnKeyPress = [this](char& key) { RelayKeyPress(key); };
  form.OnPaint = [this] { RelayPaint(); };
}

void ControlEvents::Relay(DISPID id, short* key) noexcept {
  // Without a sink there is nothing to hold the control for; that is also the case
  // while it is being destroyed, when no reference may be taken on it any more.
  if (!events_.Connected()) return;
  const com::KeepAlive hold(owner_);  // may be the last: nothing of this object is used after it
  if (key) {
    events_.DeliverEvent(id, *key);
  } else {
    events_.DeliverEvent(id);
  }
}

void ControlEvents::RelayActivate() noexcept { Relay(DISPID_OnActivate, nullptr); }
void ControlEvents::RelayClick() noexcept { Relay(DISPID_OnClick, nullptr); }
void ControlEvents::RelayCreate() noexcept { Relay(DISPID_OnCreate, nullptr); }
void ControlEvents::RelayDblClick() noexcept { Relay(DISPID_OnDblClick, nullptr); }
void ControlEvents::RelayDeactivate() noexcept { Relay(DISPID_OnDeactivate, nullptr); }
void ControlEvents::RelayDestroy() noexcept { Relay(DISPID_OnDestroy, nullptr); }
void ControlEvents::RelayPaint() noexcept { Relay(DISPID_OnPaint, nullptr); }

void ControlEvents::RelayKeyPress(char& key) noexcept {
  // Codes 128 to 255 of the code page become -128 to -1.
  short value = static_cast<signed char>(key);
  Relay(DISPID_OnKeyPress, &value);
  key = static_cast<char>(static_cast<unsigned short>(value) & 0xFF);
}

void ControlEvents::DisconnectAll() noexcept {
  events_.DisconnectAll();
  notifications_.DisconnectAll();
}

}  // namespace shotfeed
