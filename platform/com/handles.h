// Tiny owners for COM interface pointers, BSTRs, task-memory strings and registry
// keys, so that no early return leaks one.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <objbase.h>

namespace shotfeed::com {

// Holds one reference on an interface pointer.
template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { Reset(); }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // For out parameters: drops the current reference and hands out the slot.
  T** Receive() noexcept {
    Reset();
    return &p_;
  }
  // For calls such as QueryInterface that fill a void**.
  void** ReceiveVoid() noexcept { return reinterpret_cast<void**>(Receive()); }

  // Gives the reference to the caller.
  T* Detach() noexcept {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void Reset() noexcept {
    if (p_) {
      T* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }

 private:
  T* p_ = nullptr;
};

// Owns a BSTR (SysFreeString).
class Bstr {
 public:
  Bstr() noexcept = default;
  explicit Bstr(BSTR adopted) noexcept : b_(adopted) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }

  BSTR Get() const noexcept { return b_; }
  BSTR* Receive() noexcept {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  BSTR Detach() noexcept {
    BSTR b = b_;
    b_ = nullptr;
    return b;
  }

 private:
  BSTR b_ = nullptr;
};

// Owns a string from the COM task allocator (CoTaskMemFree), as ProgIDFromCLSID and
// StringFromCLSID hand out.
class TaskString {
 public:
  TaskString() noexcept = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  ~TaskString() { CoTaskMemFree(s_); }

  LPOLESTR Get() const noexcept { return s_; }
  LPOLESTR* Receive() noexcept {
    CoTaskMemFree(s_);
    s_ = nullptr;
    return &s_;
  }

 private:
  LPOLESTR s_ = nullptr;
};

// Owns an open registry key (RegCloseKey).
class RegKey {
 public:
  RegKey() noexcept = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { Close(); }

  HKEY Get() const noexcept { return h_; }
  HKEY* Receive() noexcept {
    Close();
    return &h_;
  }
  void Close() noexcept {
    if (h_) {
      RegCloseKey(h_);
      h_ = nullptr;
    }
  }

 private:
  HKEY h_ = nullptr;
};

}  // namespace shotfeed::com
