#include "platform/com/connection_points.h"

#include <cstdint>
#include <new>
#include <utility>

#include "platform/com/assert_report.h"
#include "platform/com/error_info.h"
#include "platform/com/handles.h"

namespace shotfeed::com {
namespace {

// What an enumerator's entries keep: a reference on each entry's object.
void Keep(CONNECTDATA& entry) noexcept { entry.pUnk->AddRef(); }
void Drop(CONNECTDATA& entry) noexcept { entry.pUnk->Release(); }
void Keep(IConnectionPoint* entry) noexcept { entry->AddRef(); }
void Drop(IConnectionPoint* entry) noexcept { entry->Release(); }

// IEnumConnections and IEnumConnectionPoints over a snapshot taken when the enumerator
// was made; later connections and disconnections do not change it. Clone copies the
// snapshot and the position.
template <class Enum, class Item, const IID* EnumIid>
class SnapshotEnumerator : public ObjectRoot, public Enum {
 public:
  using Self = SnapshotEnumerator;

  // Makes one with a reference for the caller. E_OUTOFMEMORY when it cannot be made.
  static HRESULT Make(Module& module, const std::vector<Item>& items, size_t position, Enum** out) noexcept {
    *out = nullptr;
    Object<Self>* made = nullptr;
    try {
      made = new Object<Self>(module, nullptr, items, position);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    made->InnerUnknown()->AddRef();
    *out = static_cast<Enum*>(made);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    // COM rules: the count fetched may go unreported only when one item is asked for.
    if (!fetched && count != 1) return E_INVALIDARG;
    ULONG done = 0;
    for (; done < count && position_ < items_.size(); ++done, ++position_) {
      items[done] = items_[position_];
      Keep(items[done]);
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const size_t left = items_.size() - position_;
    if (count > left) {
      position_ = items_.size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Clone(Enum** out) override {
    if (!out) return E_POINTER;
    return Make(OwningModule(), items_, position_, out);
  }

 protected:
  // Copying the snapshot may throw; the references are taken only once it is copied.
  SnapshotEnumerator(Module& module, IUnknown* outer, const std::vector<Item>& items, size_t position)
      : ObjectRoot(module, outer), items_(items), position_(position) {
    for (Item& item : items_) Keep(item);
  }
  ~SnapshotEnumerator() override {
    for (Item& item : items_) Drop(item);
  }

  const InterfaceEntry* Interfaces() const noexcept override {
    static const InterfaceEntry table[] = {{EnumIid, InterfaceOf<Self, Enum>}, {nullptr, nullptr}};
    return table;
  }

 private:
  std::vector<Item> items_;
  size_t position_;
};

using ConnectionsEnumerator = SnapshotEnumerator<IEnumConnections, CONNECTDATA, &IID_IEnumConnections>;
using PointsEnumerator = SnapshotEnumerator<IEnumConnectionPoints, IConnectionPoint*, &IID_IEnumConnectionPoints>;

}  // namespace

// ConnectionPoint ------------------------------------------------------------------

ConnectionPoint::ConnectionPoint(ObjectRoot& owner, Module& module, REFCLSID ownerClass, REFIID iid) noexcept
    : owner_(owner), module_(module), owner_class_(ownerClass), iid_(iid) {}

HRESULT STDMETHODCALLTYPE ConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!IsEqualIID(iid, IID_IConnectionPoint) && !IsEqualIID(iid, IID_IUnknown)) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  if (!out) return E_POINTER;
  AddRef();
  *out = static_cast<IConnectionPoint*>(this);
  return S_OK;
}

ULONG STDMETHODCALLTYPE ConnectionPoint::AddRef() { return owner_.ControllingUnknown()->AddRef(); }

ULONG STDMETHODCALLTYPE ConnectionPoint::Release() { return owner_.ControllingUnknown()->Release(); }

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  return owner_.ControllingUnknown()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
}

HRESULT ConnectionPoint::QuerySink(IUnknown* sink, IUnknown** out) noexcept {
  *out = nullptr;
  const HRESULT hr = sink->QueryInterface(iid_, reinterpret_cast<void**>(out));
  if (SUCCEEDED(hr) && *out) return S_OK;
  // A sink that claims success without an interface is no sink of ours.
  if (SUCCEEDED(hr)) return CONNECT_E_CANNOTCONNECT;
  *out = nullptr;
  return hr == E_NOINTERFACE ? CONNECT_E_CANNOTCONNECT : hr;
}

HRESULT ConnectionPoint::MakeEnumerator(const std::vector<CONNECTDATA>& snapshot, IEnumConnections** out) noexcept {
  return ConnectionsEnumerator::Make(module_, snapshot, 0, out);
}

// FixedConnectionPoint -------------------------------------------------------------

HRESULT STDMETHODCALLTYPE FixedConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  IUnknown* obtained = nullptr;
  const HRESULT hr = QuerySink(sink, &obtained);
  if (FAILED(hr)) return hr;
  for (DWORD slot = 1; slot <= count_; ++slot) {
    if (!slots_[slot - 1]) {
      slots_[slot - 1] = obtained;
      *cookie = slot;
      return S_OK;
    }
  }
  obtained->Release();
  try {
    ReportFailedCheck("0", __FILE__, __LINE__);
  } catch (const CheckFailure& failure) {
    // Yes ends the call: with its failure result, and the report's text for the caller.
    PublishErrorInfo(IID_IConnectionPoint, OwnerClass(), failure.Message());
  } catch (...) {
    // The report's own allocation failed: the call fails all the same.
  }
  return CONNECT_E_ADVISELIMIT;
}

HRESULT STDMETHODCALLTYPE FixedConnectionPoint::Unadvise(DWORD cookie) {
  if (cookie == 0 || cookie > count_) return CONNECT_E_NOCONNECTION;
  IUnknown* sink = std::exchange(slots_[cookie - 1], nullptr);
  if (sink) sink->Release();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FixedConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    std::vector<CONNECTDATA> snapshot;
    for (DWORD slot = 1; slot <= count_; ++slot) {
      if (slots_[slot - 1]) snapshot.push_back(CONNECTDATA{slots_[slot - 1], slot});
    }
    return MakeEnumerator(snapshot, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

bool FixedConnectionPoint::Connected() const noexcept {
  for (DWORD slot = 0; slot < count_; ++slot)
    if (slots_[slot]) return true;
  return false;
}

void FixedConnectionPoint::DisconnectAll() noexcept {
  // Each slot is emptied before its sink is released, so a sink that calls back while it
  // goes finds itself disconnected.
  for (DWORD slot = 1; slot <= count_; ++slot) {
    if (IUnknown* sink = std::exchange(slots_[slot - 1], nullptr)) sink->Release();
  }
}

// DynamicConnectionPoint -----------------------------------------------------------

DWORD DynamicConnectionPoint::NewCookie() noexcept {
  for (;;) {
    const DWORD cookie = next_cookie_;
    next_cookie_ = cookie == 0xFFFFFFFFu ? 1 : cookie + 1;
    bool used = false;
    for (const Entry& entry : entries_) used = used || (entry.sink && entry.cookie == cookie);
    if (!used) return cookie;
  }
}

HRESULT STDMETHODCALLTYPE DynamicConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  IUnknown* obtained = nullptr;
  const HRESULT hr = QuerySink(sink, &obtained);
  if (FAILED(hr)) return hr;
  const DWORD given = NewCookie();
  for (Entry& entry : entries_) {
    if (!entry.sink) {
      entry = Entry{obtained, given};
      *cookie = given;
      return S_OK;
    }
  }
  try {
    entries_.push_back(Entry{obtained, given});
  } catch (const std::bad_alloc&) {
    obtained->Release();
    return CONNECT_E_ADVISELIMIT;
  }
  *cookie = given;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DynamicConnectionPoint::Unadvise(DWORD cookie) {
  if (cookie == 0) return CONNECT_E_NOCONNECTION;
  for (Entry& entry : entries_) {
    if (entry.sink && entry.cookie == cookie) {
      std::exchange(entry.sink, nullptr)->Release();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE DynamicConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    std::vector<CONNECTDATA> snapshot;
    for (const Entry& entry : entries_) {
      if (entry.sink) snapshot.push_back(CONNECTDATA{entry.sink, entry.cookie});
    }
    return MakeEnumerator(snapshot, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void DynamicConnectionPoint::DisconnectAll() noexcept {
  // The list is taken before any sink is released: a sink that advises or unadvises while
  // it goes changes the point's list, not the one being walked. Whoever advised meanwhile
  // is released by the next round.
  while (!entries_.empty()) {
    std::vector<Entry> going;
    going.swap(entries_);
    for (const Entry& entry : going) {
      if (entry.sink) entry.sink->Release();
    }
  }
}

// ConnectionPointContainer ---------------------------------------------------------

HRESULT STDMETHODCALLTYPE ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ConnectionPoint* first = PointAt(0);
  if (!first) return E_UNEXPECTED;
  try {
    std::vector<IConnectionPoint*> points;
    for (size_t index = 0; ConnectionPoint* point = PointAt(index); ++index) points.push_back(point);
    return PointsEnumerator::Make(first->OwningModule(), points, 0, out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT STDMETHODCALLTYPE ConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (size_t index = 0; ConnectionPoint* point = PointAt(index); ++index) {
    if (IsEqualIID(point->Interface(), iid)) {
      point->AddRef();
      *out = point;
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

// Property notifications -----------------------------------------------------------

namespace {

// Visits each IPropertyNotifySink of `object`'s point until `visit` answers false.
template <class Visit>
void WalkPropertyNotifySinks(IUnknown* object, Visit&& visit) noexcept {
  if (!object) return;
  ComPtr<IConnectionPointContainer> container;
  if (FAILED(object->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid())) || !container) return;
  ComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.Receive())) || !point) return;
  ComPtr<IEnumConnections> connections;
  if (FAILED(point->EnumConnections(connections.Receive())) || !connections) return;
  for (;;) {
    CONNECTDATA connection{};
    ULONG fetched = 0;
    if (connections->Next(1, &connection, &fetched) != S_OK || fetched != 1) return;
    ComPtr<IUnknown> held;
    *held.Receive() = connection.pUnk;
    if (!held) continue;
    ComPtr<IPropertyNotifySink> sink;
    if (FAILED(held->QueryInterface(IID_IPropertyNotifySink, sink.ReceiveVoid())) || !sink) continue;
    if (!visit(sink.Get())) return;
  }
}

}  // namespace

bool RequestEdit(IUnknown* object, DISPID id) noexcept {
  bool allowed = true;
  WalkPropertyNotifySinks(object, [&](IPropertyNotifySink* sink) {
    if (sink->OnRequestEdit(id) == S_FALSE) allowed = false;
    return allowed;
  });
  return allowed;
}

void NotifyChanged(IUnknown* object, DISPID id) noexcept {
  WalkPropertyNotifySinks(object, [&](IPropertyNotifySink* sink) {
    sink->OnChanged(id);
    return true;
  });
}

}  // namespace shotfeed::com
