// Owners for a test: one COM reference, one BSTR; each freed when it goes out of scope.
#pragma once

#include <oleauto.h>

#include <string>

template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  // For an out-parameter: drops what it held first.
  T** Out() {
    if (p) p->Release();
    p = nullptr;
    return &p;
  }
  T* operator->() const { return p; }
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
