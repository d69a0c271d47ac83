// Connection points of an object: the points themselves (a fixed table of sink slots, or
// a list that grows), the container that finds and enumerates them, and the walk over
// the property-notification sinks that property setters make.
//
//   class TThing : public com::ObjectRoot, public com::ConnectionPointContainer, ... {
//     com::FixedConnectionPointOf<5> events_{*this, module, clsid, DIID_IThingEvents};
//     com::DynamicConnectionPoint notify_{*this, module, clsid, IID_IPropertyNotifySink};
//     com::ConnectionPoint* PointAt(size_t i) noexcept override;  // events_, notify_, null
//   };
//
// A point is a part of its object: AddRef and Release on a point count on the object's
// controlling unknown, so the object lives while a host holds one of its points. The
// object calls DisconnectAll on each point when it is destroyed, before the parts that
// raise events go, so that no sink is called after it was let go.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstddef>
#include <vector>

#include "platform/com/module.h"
#include "platform/com/object.h"

namespace shotfeed::com {

class ConnectionPoint : public IConnectionPoint {
 public:
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  // The point answers IConnectionPoint and IUnknown (itself); references count on the owner.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  // The owner's IConnectionPointContainer, by query.
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override;

  // The interface that sinks of this point must answer.
  const IID& Interface() const noexcept { return iid_; }
  Module& OwningModule() const noexcept { return module_; }

  // Empties the point, releasing each sink once. The owner calls it at destruction.
  virtual void DisconnectAll() noexcept = 0;

 protected:
  // `ownerClass` names the owner's class as source of error information.
  ConnectionPoint(ObjectRoot& owner, Module& module, REFCLSID ownerClass, REFIID iid) noexcept;
  virtual ~ConnectionPoint() = default;

  // Advise's query of the sink for Interface(): E_NOINTERFACE becomes
  // CONNECT_E_CANNOTCONNECT, any other failure is given back as it is.
  HRESULT QuerySink(IUnknown* sink, IUnknown** out) noexcept;
  // An IEnumConnections over a snapshot of (sink, cookie) pairs; each entry keeps a
  // reference of its own. E_OUTOFMEMORY when it cannot be made, *out null.
  HRESULT MakeEnumerator(const std::vector<CONNECTDATA>& snapshot, IEnumConnections** out) noexcept;

  const CLSID& OwnerClass() const noexcept { return owner_class_; }

 private:
  ObjectRoot& owner_;
  Module& module_;
  CLSID owner_class_;
  IID iid_;
};

// A point with a fixed number of slots, numbered from 1. A sink goes into the first
// empty slot; its cookie is the slot number, the same whenever that slot is used. When
// every slot is taken, Advise fails a consistency check ("0") and gives
// CONNECT_E_ADVISELIMIT; a Yes in that report makes it give the same result with error
// information carrying the check's failure text.
class FixedConnectionPoint : public ConnectionPoint {
 public:
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  // S_OK for a slot's cookie, also when the slot is empty already;
  // CONNECT_E_NOCONNECTION for any other value.
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override;
  void DisconnectAll() noexcept override;

  DWORD SlotCount() const noexcept { return count_; }
  // Whether any slot holds a sink.
  bool Connected() const noexcept;
  // The sink in `slot` (1 to SlotCount()) as it is now, or null: the interface obtained
  // for Interface(), without a new reference. Reading each slot when it is visited lets a
  // sink connect and disconnect others from inside a call.
  IUnknown* SinkAt(DWORD slot) const noexcept { return slots_[slot - 1]; }

 protected:
  FixedConnectionPoint(ObjectRoot& owner, Module& module, REFCLSID ownerClass, REFIID iid, IUnknown** slots,
                       DWORD count) noexcept
      : ConnectionPoint(owner, module, ownerClass, iid), slots_(slots), count_(count) {}

 private:
  IUnknown** slots_;
  DWORD count_;
};

template <DWORD N>
class FixedConnectionPointOf : public FixedConnectionPoint {
 public:
  FixedConnectionPointOf(ObjectRoot& owner, Module& module, REFCLSID ownerClass, REFIID iid) noexcept
      : FixedConnectionPoint(owner, module, ownerClass, iid, storage_, N) {}

 private:
  IUnknown* storage_[N] = {};
};

// A point whose list grows as sinks connect. A sink goes into the first empty entry
// (one that a disconnected sink left), else at the end. Its cookie comes from a counter
// that never gives 0 nor a cookie still in use: a pointer cut to a cookie's 32 bits
// would let two sinks share one on 64-bit Windows, and give 0 to some. The same sink
// advised twice holds two connections with a cookie each. CONNECT_E_ADVISELIMIT only
// when the list cannot grow.
class DynamicConnectionPoint : public ConnectionPoint {
 public:
  DynamicConnectionPoint(ObjectRoot& owner, Module& module, REFCLSID ownerClass, REFIID iid) noexcept
      : ConnectionPoint(owner, module, ownerClass, iid) {}

  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override;
  void DisconnectAll() noexcept override;

 private:
  struct Entry {
    IUnknown* sink;  // null once disconnected
    DWORD cookie;
  };
  DWORD NewCookie() noexcept;

  std::vector<Entry> entries_;
  DWORD next_cookie_ = 1;
};

// IConnectionPointContainer over the owner's points, in table order.
class ConnectionPointContainer : public IConnectionPointContainer {
 public:
  // The points in table order, each entry with a reference of its own.
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override;
  // The first point in table order that serves `iid`, with a reference;
  // CONNECT_E_NOCONNECTION when none does.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

 protected:
  ConnectionPointContainer() = default;
  virtual ~ConnectionPointContainer() = default;

  // The point at `index` of the table, null past its end.
  virtual ConnectionPoint* PointAt(size_t index) noexcept = 0;
};

// Property notifications, as the property setters of an object send them. `object` is
// any interface of the object. Both walk the object's own IPropertyNotifySink point:
// IConnectionPointContainer, FindConnectionPoint, then EnumConnections, one connection
// at a time; a connection whose object does not answer IPropertyNotifySink is passed
// over; everything obtained is released before returning. Without a container, a
// point, or an enumeration, the change is allowed and nothing is sent.
//
// RequestEdit asks each sink OnRequestEdit(id) in turn: false as soon as one answers
// S_FALSE (the later sinks are not asked); any other answer, failures included, consents.
bool RequestEdit(IUnknown* object, DISPID id) noexcept;
// NotifyChanged calls OnChanged(id) on every sink and ignores the answers.
void NotifyChanged(IUnknown* object, DISPID id) noexcept;

}  // namespace shotfeed::com
