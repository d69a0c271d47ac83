// Writes what DllRegisterServer of a ShotfeedProj.dll puts into HKEY_CLASSES_ROOT, as the
// RegistryValue elements of the installer component that installs that DLL. The rows come
// from the DLL's own registration (its class entries and RegisterTypeLib), caught in a
// scratch key that stands in for HKEY_CLASSES_ROOT, so the package cannot drift from it.
//
//   registry_rows <folder holding ShotfeedProj.dll, its path with a space> <output .wxi>
//
// The DLL's paths become MSI formatted references that the including file names with
// preprocessor variables: its full path [#$(var.DllFile)], its short form [!$(var.DllFile)]
// (which registration writes for a path with white space, as Program Files has) and its
// folder [$(var.DllFolder)].
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/code_page.h"

namespace {

constexpr wchar_t kScratch[] = L"Software\\Shotfeed registry rows";

struct Row {
  std::wstring key, name, value;
};

bool Fail(const wchar_t* what, const std::wstring& detail = std::wstring()) {
  std::fwprintf(stderr, L"registry_rows: %ls%ls\n", what, detail.c_str());
  return false;
}

// Every value below `key`, depth first in the registry's order of subkeys.
bool Collect(HKEY key, const std::wstring& path, std::vector<Row>& rows) {
  DWORD subkeys = 0, values = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS)
    return Fail(L"cannot read ", path);
  // A key with neither values nor subkeys would need a row of its own; registration makes none.
  if (!path.empty() && subkeys == 0 && values == 0) return Fail(L"empty key, which no row carries: ", path);
  for (DWORD i = 0; i < values; ++i) {
    wchar_t name[16384];
    DWORD nameLength = ARRAYSIZE(name), type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
      return Fail(L"cannot read a value of ", path);
    if (type != REG_SZ) return Fail(L"a value that is not a string, which the rows do not carry: ", path);
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    nameLength = ARRAYSIZE(name);
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      return Fail(L"cannot read a value of ", path);
    rows.push_back({path, name, data.data()});
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    wchar_t name[256];
    DWORD length = ARRAYSIZE(name);
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      return Fail(L"cannot list the subkeys of ", path);
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) return Fail(L"cannot open ", path + L"\\" + name);
    const bool ok = Collect(sub, path.empty() ? name : path + L"\\" + name, rows);
    RegCloseKey(sub);
    if (!ok) return false;
  }
  return true;
}

// The rows that DllRegisterServer writes, with HKEY_CLASSES_ROOT turned into a scratch
// key of the current user for the time of the call.
bool Register(const std::wstring& dll, std::vector<Row>& rows) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  HKEY scratch = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch, nullptr) !=
      ERROR_SUCCESS)
    return Fail(L"cannot make the scratch key");
  bool ok = false;
  if (RegOverridePredefKey(HKEY_CLASSES_ROOT, scratch) != ERROR_SUCCESS) {
    Fail(L"cannot stand a scratch key in for HKEY_CLASSES_ROOT");
  } else {
    HRESULT hr = E_FAIL;
    if (HMODULE module = LoadLibraryW(dll.c_str())) {
      using Entry = HRESULT(WINAPI*)();
      if (auto registerServer = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer"))))
        hr = registerServer();
    }
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    if (FAILED(hr)) {
      wchar_t text[16];
      std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
      Fail(L"DllRegisterServer failed: ", text);
    } else {
      ok = Collect(scratch, L"", rows);
    }
  }
  RegCloseKey(scratch);
  RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  return ok;
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with) {
  for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

bool Contains(std::wstring text, std::wstring part) {
  CharUpperW(text.data());
  CharUpperW(part.data());
  return text.find(part) != std::wstring::npos;
}

std::string Xml(const std::wstring& text) {
  std::wstring escaped;
  for (wchar_t c : text) {
    switch (c) {
      case L'&': escaped += L"&amp;"; break;
      case L'<': escaped += L"&lt;"; break;
      case L'>': escaped += L"&gt;"; break;
      case L'"': escaped += L"&quot;"; break;
      default: escaped += c;
    }
  }
  return shotfeed::text::FromWide(escaped, CP_UTF8).value_or(std::string());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fwprintf(stderr, L"usage: registry_rows <folder of ShotfeedProj.dll> <output.wxi>\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  // Without a space the module name would be the full path, and the rows that
  // registration writes in short form could not be told apart.
  if (folder.find(L' ') == std::wstring::npos) return Fail(L"the folder's path must hold a space: ", folder), 2;
  const std::wstring dll = folder + L"ShotfeedProj.dll";
  wchar_t shortPath[MAX_PATH], shortFolder[MAX_PATH];
  if (!GetShortPathNameW(dll.c_str(), shortPath, MAX_PATH) || !GetShortPathNameW(folder.c_str(), shortFolder, MAX_PATH))
    return Fail(L"no short form of ", dll), 1;

  std::vector<Row> rows;
  if (!Register(dll, rows)) return 1;
  if (rows.empty()) return Fail(L"DllRegisterServer wrote nothing"), 1;

  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<!-- Written by registry_rows from what DllRegisterServer registers. -->\n<Include>\n";
  for (Row& row : rows) {
    // Brackets and a leading '#' mean something in an MSI formatted value.
    if (row.value.find_first_of(L"[]") != std::wstring::npos || row.value.rfind(L'#', 0) == 0 ||
        row.name.find_first_of(L"[]") != std::wstring::npos)
      return Fail(L"a value the package would read as formatted text: ", row.key + L" " + row.value), 1;
    for (std::wstring* text : {&row.key, &row.name, &row.value}) {
      ReplaceAll(*text, dll, L"[#$(var.DllFile)]");
      ReplaceAll(*text, shortPath, L"[!$(var.DllFile)]");
      ReplaceAll(*text, folder, L"[$(var.DllFolder)]");
      // Anything else naming where the DLL lay would point the package at the build.
      if (Contains(*text, folder) || Contains(*text, shortFolder))
        return Fail(L"a row names the DLL's folder in a way the package cannot carry: ", *text), 1;
    }
    out += "  <RegistryValue Root=\"HKCR\" Key=\"" + Xml(row.key) + "\"";
    if (!row.name.empty()) out += " Name=\"" + Xml(row.name) + "\"";
    out += " Value=\"" + Xml(row.value) + "\" Type=\"string\"/>\n";
  }
  out += "</Include>\n";

  FILE* file = _wfopen(argv[2], L"wb");
  if (!file) return Fail(L"cannot write ", argv[2]), 1;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written) return Fail(L"cannot write ", argv[2]), 1;
  return 0;
}
