// Reads what registration left in HKEY_CLASSES_ROOT and compares it with the rows the
// control's class must have, exactly: no row missing, none added, every value a string.
//
// Usage:
//   registry_check registered <full path of the DLL>   class and ProgID rows, type library
//   registry_check unregistered                          class and ProgID gone, type library kept
//   registry_check no-typelib <DLL without type library> registration without a library
//   registry_check no-class <DLL whose library lacks it>  registration without the class
//   registry_check refused-writes <full path of the DLL>  registration while some writes fail
//   registry_check path-too-long <DLL in a deep folder>   registration refused, nothing written
// Every mode prints the rows it read, so runs can be compared.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/wine/harness/check.h"

namespace {

using shotfeed::test::Check;
using shotfeed::test::Failures;

const std::string kClassKey = "CLSID\\{3A571AF4-E066-49AC-9CAA-1098B0CA1A20}";
const std::string kProgId = "ShotfeedProj.FormShotfeed";
const std::string kLibraryKey = "TypeLib\\{36BE7A86-7F68-4CF9-A7CD-82788965CA2E}\\1.0";

// One key ("key") or one value ("key|name=data") of a tree, with the key's path.
using Rows = std::vector<std::string>;

void ReadTree(HKEY root, const std::string& path, Rows& rows) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  rows.push_back(path);
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD nameLength = sizeof name;
    BYTE data[2048];
    DWORD dataLength = sizeof data - 1;
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
    data[dataLength] = 0;
    std::string text(reinterpret_cast<char*>(data));
    if (type != REG_SZ) text = "<type " + std::to_string(type) + ">";
    // RegSetValueExA stores the terminating zero as part of the string.
    else if (dataLength != text.size() + 1) text += "<" + std::to_string(dataLength) + " bytes>";
    rows.push_back(path + "|" + name + "=" + text);
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(name);
  }
  RegCloseKey(key);
  for (const std::string& sub : subkeys) ReadTree(root, path + "\\" + sub, rows);
}

Rows ClassRows() {
  Rows rows;
  ReadTree(HKEY_CLASSES_ROOT, kClassKey, rows);
  ReadTree(HKEY_CLASSES_ROOT, kProgId, rows);
  std::sort(rows.begin(), rows.end());
  for (const std::string& row : rows) std::printf("  %s\n", row.c_str());
  return rows;
}

// Compares as sets and names every difference.
void CheckRows(Rows expected, const Rows& actual, int line) {
  std::sort(expected.begin(), expected.end());
  for (const std::string& row : expected)
    if (!std::binary_search(actual.begin(), actual.end(), row)) Check(false, "missing row " + row, __FILE__, line);
  for (const std::string& row : actual)
    if (!std::binary_search(expected.begin(), expected.end(), row)) Check(false, "unexpected row " + row, __FILE__, line);
}

bool KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::string DefaultValue(const std::string& path) {
  char data[1024] = {};
  LONG size = sizeof data;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, path.c_str(), data, &size) != ERROR_SUCCESS) return "<none>";
  return data;
}

bool HasWhiteSpace(const std::string& text) { return text.find_first_of(" \t\n\v\f\r") != std::string::npos; }

// The status, toolbox, control and verb rows, which registration writes whatever
// became of the type library.
Rows StatusRows(const std::string& moduleName) {
  const std::string& k = kClassKey;
  return {k + "\\MiscStatus",      k + "\\MiscStatus|=0",
          k + "\\MiscStatus\\1",   k + "\\MiscStatus\\1|=131473",
          k + "\\ToolboxBitmap32", k + "\\ToolboxBitmap32|=" + moduleName + ",1",
          k + "\\Control",         k + "\\Control|=",
          k + "\\Verb",            k + "\\Verb|=",
          k + "\\Verb\\0",         k + "\\Verb\\0|=Properties,0,2"};
}

// The module name that registration writes: the 8.3 form of a path with white space.
std::string ModuleName(const std::string& path) {
  if (!HasWhiteSpace(path)) return path;
  char shortPath[MAX_PATH];
  const DWORD length = GetShortPathNameA(path.c_str(), shortPath, MAX_PATH);
  CHECK(length > 0 && length < MAX_PATH);
  const std::string moduleName(shortPath, length < MAX_PATH ? length : 0);
  CHECK_SAID(!HasWhiteSpace(moduleName), moduleName);
  return moduleName;
}

// Every row of a complete registration.
Rows RegisteredRows(const std::string& moduleName) {
  const std::string& k = kClassKey;
  Rows expected = {k,
                   k + "|=Shotfeed Control",
                   k + "\\InprocServer32",
                   k + "\\InprocServer32|=" + moduleName,
                   k + "\\InprocServer32|ThreadingModel=Apartment",
                   kProgId,
                   kProgId + "|=Shotfeed Control",
                   kProgId + "\\CLSID",
                   kProgId + "\\CLSID|={3A571AF4-E066-49AC-9CAA-1098B0CA1A20}",
                   k + "\\ProgID",
                   k + "\\ProgID|=ShotfeedProj.FormShotfeed",
                   k + "\\Version",
                   k + "\\Version|=1.0",
                   k + "\\Typelib",
                   k + "\\Typelib|={36BE7A86-7F68-4CF9-A7CD-82788965CA2E}"};
  for (const std::string& row : StatusRows(moduleName)) expected.push_back(row);
  return expected;
}

int Registered(const std::string& path) {
  const std::string moduleName = ModuleName(path);
  std::printf("rows of the class and its ProgID:\n");
  CheckRows(RegisteredRows(moduleName), ClassRows(), __LINE__);

  // Each bitness registers in its own registry view, as regsvr32 of that bitness does:
  // the other view, where there is one, does not name this module.
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  if (sizeof(void*) == 8 || wow64) {
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    std::string other = "<none>";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, (kClassKey + "\\InprocServer32").c_str(), 0, KEY_READ | otherView, &key) ==
        ERROR_SUCCESS) {
      char data[1024] = {};
      DWORD size = sizeof data - 1;
      if (RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
        other = data;
      RegCloseKey(key);
    }
    CHECK_SAID(other != moduleName, "the other view names " + other);
  }

  // The second registration of the type library, from the full path, wins.
  const std::string kind = sizeof(void*) == 8 ? "win64" : "win32";
  const std::string file = DefaultValue(kLibraryKey + "\\0\\" + kind);
  CHECK_SAID(file == path, file);
  std::string folder = path.substr(0, path.find_last_of("\\/:") + 1);
  std::string helpDir = DefaultValue(kLibraryKey + "\\HELPDIR");
  // The registry may keep the folder with or without its closing separator.
  if (helpDir.size() + 1 == folder.size()) helpDir += folder.back();
  CHECK_SAID(helpDir == folder, helpDir + " vs " + folder);
  CHECK_SAID(DefaultValue(kLibraryKey) == "ShotfeedProj Library", DefaultValue(kLibraryKey));
  return Failures() ? 1 : 0;
}

int Unregistered() {
  std::printf("rows of the class and its ProgID:\n");
  CHECK(ClassRows().empty());
  CHECK(!KeyExists(kClassKey));
  CHECK(!KeyExists(kProgId));
  CHECK(KeyExists(kLibraryKey));
  return Failures() ? 1 : 0;
}

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

// The module loaded by its path (the wide loader: the ANSI one refuses long paths), with
// its two registration exports; unloaded when it goes.
struct Registrar {
  HMODULE module = nullptr;
  EntryPoint registerServer = nullptr;
  EntryPoint unregisterServer = nullptr;

  explicit Registrar(const std::string& path) {
    const std::wstring widePath(path.begin(), path.end());
    module = LoadLibraryW(widePath.c_str());
    CHECK(module != nullptr);
    if (!module) return;
    // Through void*: an export's real signature is not FARPROC's.
    registerServer = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    unregisterServer =
        reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module, "DllUnregisterServer")));
    CHECK(registerServer && unregisterServer);
  }
  ~Registrar() {
    if (module) FreeLibrary(module);
  }
  Registrar(const Registrar&) = delete;
  Registrar& operator=(const Registrar&) = delete;
  bool Ready() const { return registerServer && unregisterServer; }
};

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

// What registration of `path` must fail with: LoadTypeLib's failure for a module
// without a type library, else the failure to find the control's class in it.
HRESULT ExpectedFailure(const std::string& path, bool hasLibrary) {
  const std::wstring widePath(path.begin(), path.end());
  ITypeLib* library = nullptr;
  HRESULT failure = LoadTypeLib(widePath.c_str(), &library);
  CHECK(SUCCEEDED(failure) == hasLibrary);
  if (library) {
    const GUID clsid = {0x3A571AF4, 0xE066, 0x49AC, {0x9C, 0xAA, 0x10, 0x98, 0xB0, 0xCA, 0x1A, 0x20}};
    ITypeInfo* coclass = nullptr;
    failure = library->GetTypeInfoOfGuid(clsid, &coclass);
    if (coclass) coclass->Release();
    library->Release();
  }
  CHECK(FAILED(failure));
  return failure;
}

// A module without a type library, or whose library lacks the control's class:
// registration writes only the status, toolbox, control and verb rows and gives the
// failure of loading the library or of finding the class; unregistration deletes
// nothing and answers S_OK.
int NoTypeLibrary(const std::string& path, bool hasLibrary) {
  CHECK(!KeyExists(kClassKey));
  CHECK(!KeyExists(kProgId));
  const HRESULT failure = ExpectedFailure(path, hasLibrary);

  Registrar dll(path);
  if (!dll.Ready()) return 1;

  const HRESULT registered = dll.registerServer();
  CHECK_SAID(registered == failure, Hex(registered));
  Rows expected = {kClassKey};  // created for those rows, without a value of its own
  for (const std::string& row : StatusRows(path)) expected.push_back(row);
  std::printf("rows after registration:\n");
  CheckRows(expected, ClassRows(), __LINE__);

  CHECK(dll.unregisterServer() == S_OK);
  std::printf("rows after unregistration:\n");
  CheckRows(expected, ClassRows(), __LINE__);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey.c_str());
  return Failures() ? 1 : 0;
}

// Creates `path` as a volatile key. The registry refuses lasting keys below a volatile
// one (ERROR_CHILD_MUST_BE_VOLATILE), so registration cannot write entries below it.
bool MakeVolatile(const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Registration while the registry refuses some writes. A refused entry is not reported
// and the other entries are written; a refused type-library registration becomes the
// result, with the class's entries written before and after it. Leaves nothing behind.
int RefusedWrites(const std::string& path) {
  CHECK(!KeyExists(kClassKey));
  CHECK(!KeyExists(kProgId));
  Registrar dll(path);
  if (!dll.Ready()) return 1;
  const std::string moduleName = ModuleName(path);

  // Below the ProgID key and the MiscStatus key nothing can be written: the ProgID's
  // CLSID entry and MiscStatus\1 are missing, the rest is there, and the result is S_OK.
  HKEY classKey = nullptr;
  CHECK(RegCreateKeyExA(HKEY_CLASSES_ROOT, kClassKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &classKey, nullptr) ==
        ERROR_SUCCESS);
  if (classKey) RegCloseKey(classKey);
  CHECK(MakeVolatile(kProgId) && MakeVolatile(kClassKey + "\\MiscStatus"));
  HRESULT registered = dll.registerServer();
  CHECK_SAID(registered == S_OK, Hex(registered));
  const Rows refused = {kProgId + "\\CLSID", kProgId + "\\CLSID|={3A571AF4-E066-49AC-9CAA-1098B0CA1A20}",
                        kClassKey + "\\MiscStatus\\1", kClassKey + "\\MiscStatus\\1|=131473"};
  Rows expected;
  for (const std::string& row : RegisteredRows(moduleName))
    if (std::find(refused.begin(), refused.end(), row) == refused.end()) expected.push_back(row);
  std::printf("rows with two entries refused:\n");
  CheckRows(expected, ClassRows(), __LINE__);
  CHECK(dll.unregisterServer() == S_OK);
  CHECK(!KeyExists(kClassKey) && !KeyExists(kProgId));

  // The type library's key refuses its version key: RegisterTypeLib fails, and that
  // failure is the result. Every class entry is written all the same.
  const std::string libraryRoot = kLibraryKey.substr(0, kLibraryKey.rfind('\\'));
  RegDeleteTreeA(HKEY_CLASSES_ROOT, libraryRoot.c_str());
  CHECK(MakeVolatile(libraryRoot));
  const std::wstring widePath(path.begin(), path.end());
  ITypeLib* library = nullptr;
  HRESULT refusal = LoadTypeLib(widePath.c_str(), &library);
  if (library) {
    refusal = RegisterTypeLib(library, const_cast<LPOLESTR>(widePath.c_str()), nullptr);
    library->Release();
  }
  CHECK(FAILED(refusal));
  registered = dll.registerServer();
  CHECK_SAID(registered == refusal, Hex(registered));
  std::printf("rows with the type library refused:\n");
  CheckRows(RegisteredRows(moduleName), ClassRows(), __LINE__);
  CHECK(!KeyExists(kLibraryKey));

  CHECK(dll.unregisterServer() == S_OK);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, libraryRoot.c_str());
  return Failures() ? 1 : 0;
}

// A module whose path does not fit the 260 characters the module name may have: it
// registers nothing rather than a cut-off path, and says so; unregistration answers S_OK.
int PathTooLong(const std::string& path) {
  CHECK(path.size() >= MAX_PATH);
  CHECK(!KeyExists(kClassKey));
  CHECK(!KeyExists(kProgId));
  Registrar dll(path);
  if (!dll.Ready()) return 1;
  const HRESULT registered = dll.registerServer();
  CHECK_SAID(registered == HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), Hex(registered));
  std::printf("rows after registration:\n");
  CHECK(ClassRows().empty());
  CHECK(dll.unregisterServer() == S_OK);
  return Failures() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int result = 2;
  if (mode == "registered" && argc == 3) result = Registered(argv[2]);
  else if (mode == "unregistered" && argc == 2) result = Unregistered();
  else if (mode == "no-typelib" && argc == 3) result = NoTypeLibrary(argv[2], false);
  else if (mode == "no-class" && argc == 3) result = NoTypeLibrary(argv[2], true);
  else if (mode == "refused-writes" && argc == 3) result = RefusedWrites(argv[2]);
  else if (mode == "path-too-long" && argc == 3) result = PathTooLong(argv[2]);
  else std::printf("usage: registry_check registered <dll> | unregistered | no-typelib <dll> | no-class <dll> | "
                   "refused-writes <dll> | path-too-long <dll>\n");
  return result == 2 ? 2 : shotfeed::test::Verdict();
}
