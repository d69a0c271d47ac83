#include "server/registration.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ShotfeedProj_TLB.h"
#include "platform/com/error_info.h"
#include "platform/com/handles.h"
#include "platform/text/code_page.h"

namespace shotfeed::server {
namespace {

constexpr DWORD kPathChars = MAX_PATH;  // 260, as GetModuleFileNameA and GetShortPathNameA get
constexpr char kProgId[] = "ShotfeedProj.FormShotfeed";
constexpr char kThreadingModel[] = "Apartment";
constexpr int kToolboxBitmap = 1;
// OLEMISC_SETCLIENTSITEFIRST | ACTIVATEWHENVISIBLE | INSIDEOUT | CANTLINKINSIDE | RECOMPOSEONRESIZE
constexpr DWORD kMiscStatus = 0x20191;

struct Verb {
  LONG number;
  const wchar_t* name;
  DWORD menuFlags;
  DWORD attributes;
};
// Ends at the first row without a name.
constexpr Verb kVerbs[] = {
    {0, L"Properties", 0, OLEVERBATTRIB_ONCONTAINERMENU},
    {0, nullptr, 0, 0},
};

// The module's full path (ANSI). Fails rather than hand out a cut-off path.
HRESULT ModulePath(HINSTANCE instance, std::string& path) {
  char buffer[kPathChars];
  const DWORD length = GetModuleFileNameA(instance, buffer, kPathChars);
  if (length == 0) return HRESULT_FROM_WIN32(GetLastError());
  if (length >= kPathChars) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  path.assign(buffer, length);
  return S_OK;
}

bool HasWhiteSpace(const std::string& text) {
  return text.find_first_of(" \t\n\v\f\r") != std::string::npos;
}

// The module name written into the registry: the full path, or its 8.3 form when the
// path holds white space (hosts split unquoted paths there). When no short form can be
// had the full path stays, which is still a correct InprocServer32 value.
HRESULT RegisteredModuleName(HINSTANCE instance, std::string& name) {
  HRESULT hr = ModulePath(instance, name);
  if (FAILED(hr) || !HasWhiteSpace(name)) return hr;
  char shortPath[kPathChars];
  const DWORD length = GetShortPathNameA(name.c_str(), shortPath, kPathChars);
  if (length > 0 && length < kPathChars) name.assign(shortPath, length);
  return S_OK;
}

// "{XXXXXXXX-XXXX-...}" with upper-case hexadecimal, as StringFromCLSID writes it.
std::string GuidText(REFGUID guid) {
  wchar_t text[40];
  if (StringFromGUID2(guid, text, 40) == 0) return std::string();
  return text::FromWide(text).value_or(std::string());
}

// Creates or opens the key under HKEY_CLASSES_ROOT and, when `data` is given, stores it
// as REG_SZ under `valueName` (null: the default value). A failed write is not
// reported: registration goes on with the next entry.
void WriteEntry(const std::string& key, const char* valueName, const std::string* data) {
  com::RegKey opened;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                      nullptr, opened.Receive(), nullptr) != ERROR_SUCCESS)
    return;
  if (!data) return;
  RegSetValueExA(opened.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data->c_str()),
                 static_cast<DWORD>(data->size() + 1));
}

void WriteDefault(const std::string& key, const std::string& data) { WriteEntry(key, nullptr, &data); }

// Deletes `name` below `parent` with all its subkeys, depth first.
LONG DeleteTree(HKEY parent, const char* name) {
  com::RegKey key;
  LONG result = RegOpenKeyExA(parent, name, 0, KEY_READ | KEY_WRITE, key.Receive());
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    char sub[256];
    DWORD length = sizeof sub;
    result = RegEnumKeyExA(key.Get(), 0, sub, &length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) return result;
    result = DeleteTree(key.Get(), sub);
    if (result != ERROR_SUCCESS) return result;
  }
  key.Close();
  return RegDeleteKeyA(parent, name);
}

// What registration and unregistration both derive first: the names, the embedded
// type library, the coclass's help string and the library's identity.
struct ClassFacts {
  std::string moduleName;
  std::string classKey;
  com::ComPtr<ITypeLib> library;
  std::string description;
  bool hasDescription = false;
  GUID libid = GUID_NULL;
  WORD major = 0, minor = 0;
};

// Derives the names, then reads the type library. `namesKnown` tells whether the names were
// derived, even when reading the type library failed afterwards (the result).
HRESULT DeriveClassFacts(com::Module& module, ClassFacts& facts, bool& namesKnown) {
  namesKnown = false;
  HRESULT hr = RegisteredModuleName(module.Instance(), facts.moduleName);
  if (FAILED(hr)) return hr;
  facts.classKey = "CLSID\\" + GuidText(ShotfeedProj_TLB::CLSID_FormShotfeed);
  namesKnown = true;

  const std::wstring wideName = text::ToWide(facts.moduleName).value_or(std::wstring());
  hr = LoadTypeLib(wideName.c_str(), facts.library.Receive());
  if (FAILED(hr)) return hr;
  com::ComPtr<ITypeInfo> coclass;
  hr = facts.library->GetTypeInfoOfGuid(ShotfeedProj_TLB::CLSID_FormShotfeed, coclass.Receive());
  if (FAILED(hr)) return hr;
  com::Bstr doc;
  if (SUCCEEDED(coclass->GetDocumentation(MEMBERID_NIL, nullptr, doc.Receive(), nullptr, nullptr)) && doc.Get()) {
    facts.description = text::FromWide(doc.Get()).value_or(std::string());
    facts.hasDescription = true;
  }
  TLIBATTR* attributes = nullptr;
  hr = facts.library->GetLibAttr(&attributes);
  if (FAILED(hr)) return hr;
  facts.libid = attributes->guid;
  facts.major = attributes->wMajorVerNum;
  facts.minor = attributes->wMinorVerNum;
  facts.library->ReleaseTLibAttr(attributes);
  return S_OK;
}

HRESULT RegisterClassEntries(com::Module& module) {
  ClassFacts facts;
  bool namesKnown = false;
  HRESULT hr = DeriveClassFacts(module, facts, namesKnown);
  if (!namesKnown) return hr;
  const std::string& key = facts.classKey;
  if (SUCCEEDED(hr)) {
    WriteEntry(key, nullptr, facts.hasDescription ? &facts.description : nullptr);
    WriteDefault(key + "\\InprocServer32", facts.moduleName);
    const std::string threading = kThreadingModel;
    WriteEntry(key + "\\InprocServer32", "ThreadingModel", &threading);
    WriteEntry(kProgId, nullptr, facts.hasDescription ? &facts.description : nullptr);
    WriteDefault(std::string(kProgId) + "\\CLSID", GuidText(ShotfeedProj_TLB::CLSID_FormShotfeed));
    WriteDefault(key + "\\ProgID", kProgId);
    char version[32];
    std::snprintf(version, sizeof version, "%d.%d", facts.major, facts.minor);
    WriteDefault(key + "\\Version", version);
    WriteDefault(key + "\\Typelib", GuidText(facts.libid));
    std::wstring wideName = text::ToWide(facts.moduleName).value_or(std::wstring());
    hr = RegisterTypeLib(facts.library.Get(), wideName.data(), nullptr);
  }
  // Status, toolbox, control and verb entries are written whatever became of the
  // type library.
  WriteDefault(key + "\\MiscStatus", "0");
  char number[32];
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(kMiscStatus));
  WriteDefault(key + "\\MiscStatus\\1", number);
  WriteDefault(key + "\\ToolboxBitmap32", facts.moduleName + "," + std::to_string(kToolboxBitmap));
  WriteDefault(key + "\\Control", "");
  WriteDefault(key + "\\Verb", "");
  for (const Verb* verb = kVerbs; verb->name && *verb->name; ++verb) {
    char data[300];
    std::snprintf(data, sizeof data, "%s,%lu,%lu", text::FromWide(verb->name).value_or(std::string()).c_str(),
                  static_cast<unsigned long>(verb->menuFlags), static_cast<unsigned long>(verb->attributes));
    WriteDefault(key + "\\Verb\\" + std::to_string(verb->number), data);
  }
  return hr;
}

HRESULT UnregisterClassEntries(com::Module& module) {
  ClassFacts facts;
  bool namesKnown = false;
  const HRESULT hr = DeriveClassFacts(module, facts, namesKnown);
  if (FAILED(hr)) return hr;
  DeleteTree(HKEY_CLASSES_ROOT, facts.classKey.c_str());
  DeleteTree(HKEY_CLASSES_ROOT, kProgId);
  return S_OK;
}

// The module's own type library: from the module file, else from the file beside it
// with the extension ".tlb". `path` is the one that loaded.
HRESULT LocateTypeLibrary(HINSTANCE instance, std::wstring& path, com::ComPtr<ITypeLib>& library) {
  std::string ansi;
  HRESULT hr = ModulePath(instance, ansi);
  if (FAILED(hr)) return hr;
  path = text::ToWide(ansi).value_or(std::wstring());
  hr = LoadTypeLib(path.c_str(), library.Receive());
  if (SUCCEEDED(hr)) return hr;
  const std::size_t dot = path.find_last_of(L'.');
  path = (dot == std::wstring::npos ? path : path.substr(0, dot)) + L".tlb";
  return LoadTypeLib(path.c_str(), library.Receive());
}

}  // namespace

HRESULT RegisterFormShotfeed(com::Module& module, bool register_class) {
  return com::Guard(GUID_NULL, ShotfeedProj_TLB::CLSID_FormShotfeed, [&]() -> HRESULT {
    return register_class ? RegisterClassEntries(module) : UnregisterClassEntries(module);
  });
}

HRESULT RegisterServer(com::Module& module) noexcept {
  for (com::ClassEntry* entry = module.Map(); entry && entry->clsid; ++entry) {
    const HRESULT hr = entry->registrar(module, true);
    if (FAILED(hr)) return hr;
  }
  return com::Guard(GUID_NULL, ShotfeedProj_TLB::CLSID_FormShotfeed, [&]() -> HRESULT {
    std::wstring path;
    com::ComPtr<ITypeLib> library;
    HRESULT hr = LocateTypeLibrary(module.Instance(), path, library);
    if (FAILED(hr)) return hr;
    // The help directory: the path cut after its last separator.
    const std::size_t cut = path.find_last_of(L"\\/:");
    std::wstring helpDir = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
    return RegisterTypeLib(library.Get(), path.data(), helpDir.data());
  });
}

HRESULT UnregisterServer(com::Module& module) noexcept {
  for (com::ClassEntry* entry = module.Map(); entry && entry->clsid; ++entry) entry->registrar(module, false);
  return S_OK;
}

}  // namespace shotfeed::server
