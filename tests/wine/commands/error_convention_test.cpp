// The error convention of the commands and property accessors, as a caller reads it back
// through GetErrorInfo: which failures become error information, with which GUID, source
// and description, and which result each gives.
#include <windows.h>
#include <oleauto.h>

#include <new>
#include <stdexcept>
#include <string>

#include "ShotfeedProj_TLB.h"
#include "core/exception.h"
#include "platform/com/error_info.h"
#include "tests/wine/harness/error_info.h"
#include "tests/wine/harness/harness.h"

using namespace shotfeed;
using namespace shotfeed::test;

namespace {

// A class of this test's own, registered with a ProgID for as long as the test runs.
const CLSID kRegistered = {0x5d0a3c1e, 0x7b42, 0x4e0f, {0x9a, 0x61, 0x2c, 0x8e, 0x1f, 0x40, 0x73, 0xb5}};
// Differs from kRegistered only in the last digit of its first group, 1e against 1f.
// RegisterProgId writes nothing for it, so the row that uses it expects an empty source.
const CLSID kUnregistered = {0x5d0a3c1f, 0x7b42, 0x4e0f, {0x9a, 0x61, 0x2c, 0x8e, 0x1f, 0x40, 0x73, 0xb5}};
// The text form of kRegistered. The two must change together, or the ProgID would be stored under
// a class that no row reports.
const wchar_t kClassKey[] = L"CLSID\\{5D0A3C1E-7B42-4E0F-9A61-2C8E1F4073B5}";
const wchar_t kProgId[] = L"ShotfeedTest.ErrorSource";

// Creating the ProgID subkey also creates the class key above it, which is why UnregisterProgId
// deletes from the class key down. False means that either the key or its value could not be
// written.
bool RegisterProgId() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\ProgID").c_str(), 0, nullptr, 0,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // A REG_SZ size is in bytes and counts the terminating null: 24 characters and the null make 25
  // * 2 = 50.
  const DWORD bytes = static_cast<DWORD>((lstrlenW(kProgId) + 1) * sizeof(wchar_t));
  // The null value name sets the key's default value, which is where COM keeps a ProgID.
  const bool ok = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kProgId), bytes) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

void UnregisterProgId() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey); }

void CheckErrorConvention() {
  const struct {
    const char* what;
    const CLSID* clsid;
    int throws;  // 0: returns S_FALSE, 1: Exception with `message`, 2: bad_alloc, 3: another error
    const char* message;
    HRESULT result;
    // When false, no error information may be present afterwards, and the source and description
    // columns are not compared.
    bool published;
    const wchar_t* source;
    const wchar_t* description;
  } rows[] = {
      {"a platform error", &kRegistered, 1, "Cannot open the device", DISP_E_EXCEPTION, true, kProgId,
       L"Cannot open the device"},
      {"an error without message text", &kRegistered, 1, "", DISP_E_EXCEPTION, true, kProgId, L""},
      {"a class without a ProgID", &kUnregistered, 1, "no source", DISP_E_EXCEPTION, true, L"", L"no source"},
      {"no memory", &kRegistered, 2, "", E_OUTOFMEMORY, false, L"", L""},
      {"an error of another kind", &kRegistered, 3, "", E_UNEXPECTED, false, L"", L""},
      {"no error", &kRegistered, 0, "", S_FALSE, false, L"", L""},
  };
  for (const auto& row : rows) {
    // Error information belongs to the thread and outlasts a call. Without this reset, the "no
    // memory" row could pick up what an earlier row published.
    SetErrorInfo(0, nullptr);
    // Counts the runs of the body, which must be exactly one whether it throws or returns.
    int ran = 0;
    const HRESULT hr = com::ReportError(ShotfeedProj_TLB::IID_IShotfeed, *row.clsid, [&]() -> HRESULT {
      ++ran;
      if (row.throws == 1) throw Exception(row.message);
      if (row.throws == 2) throw std::bad_alloc();
      if (row.throws == 3) throw std::runtime_error("not a platform error");
      return S_FALSE;
    });
    const shotfeed::test::PublishedError seen = shotfeed::test::TakeErrorInfo();
    // The empty-message row also needs a description that is present but empty, so a null one
    // fails it.
    const bool ok = ran == 1 && hr == row.result && seen.present == row.published &&
                    (!row.published || (IsEqualGUID(seen.guid, ShotfeedProj_TLB::IID_IShotfeed) &&
                                        seen.source == row.source && seen.description == row.description &&
                                        !seen.null_description && seen.help_file.empty() && seen.help_context == 0));
    CHECK(ok);
    if (!ok)
      Note("%s: %s, info %d, source [%s], description [%s]", row.what, HexResult(hr).c_str(), seen.present,
           Narrow(seen.source).c_str(), Narrow(seen.description).c_str());
  }
}

}  // namespace

int main() {
  Apartment apartment;
  CHECK(apartment.Ok());
  CHECK(RegisterProgId());
  CheckErrorConvention();
  // Runs after failed checks too, since CHECK hands back its result and lets main go on, so the
  // class key does not outlive the test.
  UnregisterProgId();
  return Verdict();
}
