#include "platform/com/object.h"

namespace shotfeed::com {

ObjectRoot::ObjectRoot(Module& module, IUnknown* outer) noexcept
    : module_(module), inner_(*this), controlling_(outer ? outer : &inner_) {
  module_.Lock();
}

ObjectRoot::~ObjectRoot() { module_.Unlock(); }

bool ObjectRoot::Answers(REFIID iid) noexcept {
  for (const InterfaceEntry* entry = Interfaces(); entry->iid; ++entry) {
    if (IsEqualIID(*entry->iid, iid)) return true;
  }
  return false;
}

HRESULT STDMETHODCALLTYPE ObjectRoot::Inner::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const InterfaceEntry* table = owner_.Interfaces();
  IUnknown* found = nullptr;
  if (IsEqualIID(iid, IID_IUnknown)) {
    // Identity: aggregated, the inner unknown itself, which the outer object holds;
    // alone, the first row of the table.
    found = owner_.Aggregated() ? static_cast<IUnknown*>(this) : static_cast<IUnknown*>(table[0].cast(&owner_));
  } else {
    for (const InterfaceEntry* entry = table; entry->iid; ++entry) {
      if (IsEqualIID(*entry->iid, iid)) {
        found = static_cast<IUnknown*>(entry->cast(&owner_));
        break;
      }
    }
  }
  if (!found) return E_NOINTERFACE;
  // Through the interface itself: an aggregated object's interfaces count on the outer.
  found->AddRef();
  *out = found;
  return S_OK;
}

ULONG STDMETHODCALLTYPE ObjectRoot::Inner::AddRef() { return ++owner_.refs_; }

ULONG STDMETHODCALLTYPE ObjectRoot::Inner::Release() {
  const ULONG left = --owner_.refs_;
  if (left == 0) {
    // Calls the object makes on itself while it is destroyed must not bring the count
    // to 0 a second time.
    owner_.refs_ = 1u << 30;
    delete &owner_;
  }
  return left;
}

}  // namespace shotfeed::com
