// Owners for a test: one COM reference, one BSTR; each freed when it goes out of scope.
#pragma once

#include <oleauto.h>
#include <unknwn.h>

#include <string>

#include "tests/wine/harness/check.h"

namespace shotfeed::test {

// `object`'s interface `iid` with a reference of its own, or null. A failed query must
// leave its out-pointer null, as COM's rules have it: one that does not fails a check.
template <class I>
I* Query(IUnknown* object, REFIID iid) {
  void* out = reinterpret_cast<void*>(0x1);
  if (FAILED(object->QueryInterface(iid, &out))) {
    if (out != nullptr) Check(false, "a failed QueryInterface left its out-pointer set", __FILE__, __LINE__);
    return nullptr;
  }
  return static_cast<I*>(out);
}

// Holds one reference.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(IUnknown* object, REFIID iid) : p(Query<T>(object, iid)) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Reset(); }
  // For an out-parameter: drops what it held first.
  T** Out() {
    Reset();
    return &p;
  }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Owns one BSTR.
struct Text {
  BSTR b = nullptr;
  Text() = default;
  explicit Text(const wchar_t* s) : b(SysAllocString(s)) {}
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { SysFreeString(b); }
  std::wstring str() const { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
};

}  // namespace shotfeed::test
