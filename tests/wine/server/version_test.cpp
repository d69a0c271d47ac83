// The DLL's version information as Windows programs read it (Explorer's properties,
// installers): GetFileVersionInfo and VerQueryValue on the built file.
//
// Usage: version_test <path of ShotfeedProj.dll> <bits: 32 or 64>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "host/container.h"
#include "tests/wine/harness/check.h"

namespace {

using shotfeed::host::Narrow;
using shotfeed::host::Note;
using shotfeed::host::Widen;

// Builds a path such as \StringFileInfo\040904b0\FileVersion from `block`, the language and code
// page in hex, and `name`. A failed lookup comes back as the text "(missing)", so callers compare
// strings and need no separate error path. The result is a copy and does not depend on `info`
// afterwards.
std::wstring Text(std::vector<BYTE>& info, const wchar_t* block, const wchar_t* name) {
  const std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || value == nullptr) return L"(missing)";
  // For a string value the reported length counts the terminator; wcsnlen keeps it out of the
  // result, which would otherwise differ from the literals it is compared with, and stops at
  // `length` if there is no terminator.
  return std::wstring(static_cast<const wchar_t*>(value), wcsnlen(static_cast<const wchar_t*>(value), length));
}

void CheckVersionInformation(const std::wstring& dll, const std::wstring& bits) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &ignored);
  // Size 0 means no version information could be read, and all later queries need the block.
  if (!CHECK(size > 0)) return;
  std::vector<BYTE> info(size);
  if (!CHECK(GetFileVersionInfoW(dll.c_str(), 0, size, info.data()))) return;

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // `fixed` will point into `info`, so the vector must not be resized while it is in use.
  if (!CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
             length >= sizeof *fixed)) return;
  CHECK(fixed->dwSignature == VS_FFI_SIGNATURE);
  CHECK(fixed->dwFileType == VFT_DLL);
  CHECK(fixed->dwFileVersionMS == fixed->dwProductVersionMS && fixed->dwFileVersionLS == fixed->dwProductVersionLS);
  // The release and its type library carry one version.
  CHECK(HIWORD(fixed->dwFileVersionMS) == ShotfeedProj_TLB::LibraryMajorVersion);
  CHECK(LOWORD(fixed->dwFileVersionMS) == ShotfeedProj_TLB::LibraryMinorVersion);

  // The strings are in the one language the translation table names.
  WORD* translation = nullptr;
  if (!CHECK(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
             length >= 2 * sizeof(WORD))) return;
  // Eight hex digits and the terminator: language 0x0409 with code page 0x04B0 gives "040904b0".
  wchar_t block[9];
  std::swprintf(block, 9, L"%04x%04x", translation[0], translation[1]);

  wchar_t numbers[64];
  // Each 32-bit half packs two 16-bit numbers: 0x00010002 in the MS half begins the text with
  // "1.2".
  std::swprintf(numbers, 64, L"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  const std::wstring file_version = Text(info, block, L"FileVersion");
  const std::wstring description = Text(info, block, L"FileDescription");
  const std::wstring copyright = Text(info, block, L"LegalCopyright");
  Note("version %s, \"%s\", \"%s\"", Narrow(file_version).c_str(), Narrow(description).c_str(),
                       Narrow(copyright).c_str());
  CHECK(file_version == numbers);
  CHECK(Text(info, block, L"ProductVersion") == numbers);
  CHECK(Text(info, block, L"ProductName") == L"Shotfeed");
  CHECK(Text(info, block, L"OriginalFilename") == L"ShotfeedProj.dll");
  CHECK(description.find(L"(" + bits + L"-bit)") != std::wstring::npos);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  CHECK(copyright.rfind(L"Copyright (C) ", 0) == 0);
  // Self-registering servers say so; installers look for this entry.
  CHECK(Text(info, block, L"OLESelfRegister") != L"(missing)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: version_test <ShotfeedProj.dll> <32|64>\n");
    return 2;
  }
  CheckVersionInformation(Widen(argv[1]), Widen(argv[2]));
  return shotfeed::test::Verdict();
}
