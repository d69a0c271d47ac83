// Loads the control's type library the way a host does and compares everything a host can
// read from it with tables of expected rows written out here by hand: the library, its
// types in order, every member of IShotfeed and IShotfeedEvents, the enumerations, the
// coclass and the types taken from stdole2.tlb. Given the DLL, it also checks the
// resources the library and the toolbox picture live in.
//
// Usage: typelib_test <ShotfeedProj.dll or ShotfeedProj.tlb>
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/check.h"

namespace {

using shotfeed::test::Ref;

// Both arguments are copied into locals first, so each is evaluated once even though the failure
// message uses them again, and the do-while makes the macro a single statement. `where` is
// evaluated just on a mismatch, so building a long label costs nothing when the texts agree.
#define CHECK_EQ_TEXT(actual, expected, where)                                                  \
  do {                                                                                         \
    const std::string a_ = (actual), e_ = (expected);                                          \
    if (a_ != e_) FAIL_CHECK(std::string(where) + ": got \"" + a_ + "\", want \"" + e_ + "\""); \
  } while (0)

// The expected system kind and function-table offsets follow the bitness of this test program, not
// of the file it is given.
const bool k64 = sizeof(void*) == 8;
const int kPointer = static_cast<int>(sizeof(void*));

// A null string becomes "(null)", which keeps it apart from an empty one in comparisons and
// messages. A character of 128 or above turns into '?', so the result is plain ASCII.
std::string Narrow(const wchar_t* text) {
  if (!text) return "(null)";
  std::string out;
  for (; *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
  return out;
}

// Sixteen bytes are enough: "0x", at most eight digits for Windows' 32-bit long, and the
// terminator.
std::string Hex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lX", value);
  return text;
}

// The cast is there because CLSIDFromString takes a non-const pointer. Text it rejects is reported
// on the output, and the caller still gets a GUID to compare.
GUID Parse(const wchar_t* text) {
  GUID g = GUID_NULL;
  if (FAILED(CLSIDFromString(const_cast<LPOLESTR>(text), &g))) std::printf("bad GUID text in the test\n");
  return g;
}

// Name, documentation string and help context of a member or (MEMBERID_NIL) of the type.
struct Documentation {
  // `doc` reads "(null)" when there is no string, so callers test `hasDoc` to tell a missing
  // string from a present one.
  std::string name, doc;
  DWORD context = 0;
  bool hasDoc = false, hasHelpFile = false;
};

// A failed lookup comes back as the name "(no documentation)", which then shows up as a mismatch
// in the caller's text comparison instead of needing an error path of its own.
Documentation Document(ITypeInfo* info, MEMBERID id) {
  Documentation d;
  BSTR name = nullptr, doc = nullptr, file = nullptr;
  if (FAILED(info->GetDocumentation(id, &name, &doc, &d.context, &file))) {
    d.name = "(no documentation)";
    return d;
  }
  d.name = Narrow(name);
  d.hasDoc = doc != nullptr;
  d.doc = Narrow(doc);
  d.hasHelpFile = file != nullptr;
  // GetDocumentation hands the strings over to the caller. SysFreeString accepts null, so strings
  // the type does not have need no test.
  SysFreeString(name);
  SysFreeString(doc);
  SysFreeString(file);
  return d;
}

std::string TypeName(ITypeInfo* info) { return Document(info, MEMBERID_NIL).name; }

// A parameter or result type as the expected tables spell it.
std::string TypeText(ITypeInfo* owner, const TYPEDESC& t) {
  // Each pointer level adds one "*" to the text of what it points to: two VT_PTR levels around a
  // reference to IFontDisp give "IFontDisp**". A user-defined type is shown by name alone, so
  // checks of its library or GUID go through Resolve.
  switch (t.vt) {
    case VT_PTR: return TypeText(owner, *t.lptdesc) + "*";
    case VT_USERDEFINED: {
      // An HREFTYPE has meaning just for the type information it was read from, which is why
      // `owner` is passed down through the recursion.
      Ref<ITypeInfo> ref;
      if (FAILED(owner->GetRefTypeInfo(t.hreftype, ref.Out()))) return "(unresolved " + Hex(t.hreftype) + ")";
      return TypeName(ref.p);
    }
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_INT: return "int";
    case VT_BSTR: return "BSTR";
    case VT_VARIANT: return "VARIANT";
    case VT_HRESULT: return "HRESULT";
    case VT_VOID: return "void";
    // A type not listed above is spelled by its number, so a parameter that changes to it fails
    // with a readable text rather than passing unnoticed.
    default: return "vt" + std::to_string(t.vt);
  }
}

// The order of `known` fixes the order in the text, and the expected tables must use it:
// PARAMFLAG_FOUT with PARAMFLAG_FRETVAL gives "out,retval", never "retval,out".
std::string FlagsText(USHORT flags) {
  std::string text;
  const struct { USHORT bit; const char* name; } known[] = {
      {PARAMFLAG_FIN, "in"}, {PARAMFLAG_FOUT, "out"}, {PARAMFLAG_FRETVAL, "retval"},
      {PARAMFLAG_FLCID, "lcid"}, {PARAMFLAG_FOPT, "opt"}, {PARAMFLAG_FHASDEFAULT, "default"}};
  for (const auto& k : known) {
    if (!(flags & k.bit)) continue;
    if (!text.empty()) text += ",";
    text += k.name;
    // Bits with a name are cleared as they are written, so what is left after the loop is unknown
    // and is appended in hexadecimal.
    flags &= ~k.bit;
  }
  if (flags) text += (text.empty() ? "" : ",") + Hex(flags);
  return text;
}

// "[in] int Interval, [out] VARIANT* State"; `names` holds the member's name first.
std::string ParamsText(ITypeInfo* info, const FUNCDESC& f, const std::vector<std::string>& names) {
  // A member without parameters gives an empty string, which is how the tables write Pause or
  // Refresh.
  std::string text;
  for (SHORT i = 0; i < f.cParams; ++i) {
    const ELEMDESC& e = f.lprgelemdescParam[i];
    if (i) text += ", ";
    text += "[" + FlagsText(e.paramdesc.wParamFlags) + "] " + TypeText(info, e.tdesc);
    // Parameter i has its name at i + 1, after the member's own. When the list is too short the
    // name is left out, so a put accessor's value reads "[in] long" with nothing after it.
    if (static_cast<std::size_t>(i) + 1 < names.size()) text += " " + names[i + 1];
  }
  return text;
}

std::vector<std::string> Names(ITypeInfo* info, MEMBERID id) {
  // Eight entries hold the member's name and up to seven parameter names; the longest row in the
  // tables needs three.
  BSTR names[8] = {};
  UINT count = 0;
  std::vector<std::string> out;
  // Failure gives an empty list, so callers must test for that before reading the first name.
  if (FAILED(info->GetNames(id, names, 8, &count))) return out;
  for (UINT i = 0; i < count; ++i) {
    out.push_back(Narrow(names[i]));
    // GetNames passes ownership of each returned string to the caller, so it is freed as soon as
    // it has been copied.
    SysFreeString(names[i]);
  }
  return out;
}

// Custom data, which the library must not carry anywhere.
template <class Get>
void CheckNoCustomData(Get get, const std::string& where) {
  // `get` is a callable that fills the CUSTDATA, which lets the library, types, functions,
  // parameters and constants share this check although each has a different call.
  CUSTDATA data = {};
  if (FAILED(get(&data))) {
    FAIL_CHECK("custom data of " + where + " unreadable");
    return;
  }
  if (data.cCustData != 0) FAIL_CHECK("custom data on " + where);
  // Frees the array the call allocated, including when unexpected entries were found.
  ClearCustData(&data);
}

// ---- Expected tables ---------------------------------------------------------------------

const wchar_t kLibid[] = L"{36BE7A86-7F68-4CF9-A7CD-82788965CA2E}";
// FromStdole compares this with the library that a referenced type really lives in, so a type of
// the same name from elsewhere does not pass.
const wchar_t kStdole[] = L"{00020430-0000-0000-C000-000000000046}";

// One expected type. The row's position is significant too: CheckTypes compares row i with type i
// of the library.
struct TypeRow {
  const char* name;
  TYPEKIND kind;
  const wchar_t* guid;
  WORD flags;
  const char* help;  // nullptr: none
  int funcs, vars, implTypes;
  // These bits are set on both sides before comparing, so the type passes with or without them;
  // the other flags must match exactly.
  WORD unchecked;  // flags a loader may leave out of this view
};

// The library's types in order. IShotfeed is seen through its dispatch side here, which
// counts IUnknown's and IDispatch's seven methods among its 58 functions and which Wine
// reports without the OLE-automation flag; its function-table side is checked exactly.
const TypeRow kTypes[] = {
    {"IShotfeed", TKIND_DISPATCH, L"{084D0983-D0B9-4197-A8EF-43159675EF7D}", 0x1140,
     "Dispatch interface for Shotfeed Control", 58, 0, 1, TYPEFLAG_FOLEAUTOMATION},
    {"IShotfeedEvents", TKIND_DISPATCH, L"{ED1BD947-9E4D-409F-BACE-45CC37419399}", 0x1000,
     "Events interface for Shotfeed Control", 8, 0, 1, 0},
    {"FormShotfeed", TKIND_COCLASS, L"{3A571AF4-E066-49AC-9CAA-1098B0CA1A20}", 0x22, "Shotfeed Control", 0, 0, 2, 0},
    {"TxActiveFormBorderStyle", TKIND_ENUM, L"{25DB3C4D-7A06-4050-AF94-98C59572799F}", 0, nullptr, 0, 4, 0, 0},
    {"TxPrintScale", TKIND_ENUM, L"{99D28778-E528-4D81-8B26-0138C87D65B5}", 0, nullptr, 0, 3, 0, 0},
    {"TxMouseButton", TKIND_ENUM, L"{605BC4C7-52A3-4DB5-88EF-3990B0FD59DC}", 0, nullptr, 0, 3, 0, 0},
};

// One expected accessor or method. A property has a row per accessor, and these share the name and
// DISPID but differ in slot and invoke kind.
struct MemberRow {
  // Position in the function table, counted from IUnknown's first method. The seven inherited
  // methods take 0 to 6, so row i of the table has slot 7 + i.
  int slot;
  const char* name;
  MEMBERID dispid;
  INVOKEKIND kind;
  bool hidden;
  // Must match the output of ParamsText character for character, including flag order and spacing.
  const char* params;
};

const INVOKEKIND GET = INVOKE_PROPERTYGET, PUT = INVOKE_PROPERTYPUT, PUTREF = INVOKE_PROPERTYPUTREF,
                 METHOD = INVOKE_FUNC;

// IShotfeed in slot order. A put accessor's value has no name of its own. Font is
// stdole2's type 32, the alias IFontDisp of its font dispinterface.
const MemberRow kMembers[] = {
    {7, "Visible", 1, GET, true, "[out,retval] VARIANT_BOOL* Value"},
    {8, "Visible", 1, PUT, true, "[in] VARIANT_BOOL"},
    {9, "AutoScroll", 2, GET, false, "[out,retval] VARIANT_BOOL* Value"},
    {10, "AutoScroll", 2, PUT, false, "[in] VARIANT_BOOL"},
    {11, "AutoSize", 3, GET, false, "[out,retval] VARIANT_BOOL* Value"},
    {12, "AutoSize", 3, PUT, false, "[in] VARIANT_BOOL"},
    {13, "AxBorderStyle", 4, GET, false, "[out,retval] TxActiveFormBorderStyle* Value"},
    {14, "AxBorderStyle", 4, PUT, false, "[in] TxActiveFormBorderStyle"},
    {15, "BorderWidth", 5, GET, false, "[out,retval] long* Value"},
    {16, "BorderWidth", 5, PUT, false, "[in] long"},
    {17, "Caption", -518, GET, false, "[out,retval] BSTR* Value"},
    {18, "Caption", -518, PUT, false, "[in] BSTR"},
    {19, "Color", -501, GET, false, "[out,retval] OLE_COLOR* Value"},
    {20, "Color", -501, PUT, false, "[in] OLE_COLOR"},
    {21, "Font", -512, GET, false, "[out,retval] IFontDisp** Value"},
    {22, "Font", -512, PUT, false, "[in] IFontDisp*"},
    {23, "Font", -512, PUTREF, false, "[in] IFontDisp**"},
    {24, "KeyPreview", 6, GET, false, "[out,retval] VARIANT_BOOL* Value"},
    {25, "KeyPreview", 6, PUT, false, "[in] VARIANT_BOOL"},
    {26, "PixelsPerInch", 7, GET, false, "[out,retval] long* Value"},
    {27, "PixelsPerInch", 7, PUT, false, "[in] long"},
    {28, "PrintScale", 8, GET, false, "[out,retval] TxPrintScale* Value"},
    {29, "PrintScale", 8, PUT, false, "[in] TxPrintScale"},
    {30, "Scaled", 9, GET, false, "[out,retval] VARIANT_BOOL* Value"},
    {31, "Scaled", 9, PUT, false, "[in] VARIANT_BOOL"},
    {32, "Active", 10, GET, true, "[out,retval] VARIANT_BOOL* Value"},
    {33, "DropTarget", 11, GET, true, "[out,retval] VARIANT_BOOL* Value"},
    {34, "DropTarget", 11, PUT, true, "[in] VARIANT_BOOL"},
    {35, "HelpFile", 12, GET, true, "[out,retval] BSTR* Value"},
    {36, "HelpFile", 12, PUT, true, "[in] BSTR"},
    {37, "DoubleBuffered", 13, GET, true, "[out,retval] VARIANT_BOOL* Value"},
    {38, "DoubleBuffered", 13, PUT, true, "[in] VARIANT_BOOL"},
    {39, "AlignDisabled", 14, GET, true, "[out,retval] VARIANT_BOOL* Value"},
    {40, "VisibleDockClientCount", 15, GET, true, "[out,retval] long* Value"},
    {41, "Enabled", -514, GET, true, "[out,retval] VARIANT_BOOL* Value"},
    {42, "Enabled", -514, PUT, true, "[in] VARIANT_BOOL"},
    {43, "SetSource", 16, METHOD, false, "[in] int Type"},
    {44, "SetHeight", 17, METHOD, false, "[in] int Height"},
    {45, "SetWidth", 18, METHOD, false, "[in] int Width"},
    {46, "Connect", 19, METHOD, false, "[in] int Interval, [out] VARIANT* State"},
    {47, "Pause", 20, METHOD, false, ""},
    {48, "ObtainData", 21, METHOD, false, "[out] VARIANT* State"},
    {49, "SaveToFile", 22, METHOD, false, "[in] BSTR Patch, [out] VARIANT* State"},
    {50, "ClearData", 23, METHOD, false, ""},
    {51, "Ping", 24, METHOD, false, "[out] VARIANT* State"},
    {52, "Continue", 25, METHOD, false, ""},
    {53, "DeConnect", 26, METHOD, false, ""},
    {54, "Refresh", 27, METHOD, false, ""},
    {55, "SetHttpQuery", 28, METHOD, false, "[in] BSTR Query"},
    {56, "SetLogin", 29, METHOD, false, "[in] BSTR Login"},
    {57, "SetPassword", 30, METHOD, false, "[in] BSTR Password"},
};

// There is no invoke kind or hidden column, because CheckEvents demands the same values of each
// event.
struct EventRow {
  const char* name;
  MEMBERID dispid;
  const char* params;
};

// Row order is the order of GetFuncDesc's index. The DISPIDs have gaps, so the two are
// independent: OnDblClick is at index 3 with DISPID 5.
const EventRow kEvents[] = {
    {"OnActivate", 1, ""},  {"OnClick", 2, ""},      {"OnCreate", 3, ""},
    {"OnDblClick", 5, ""},  {"OnDestroy", 6, ""},    {"OnDeactivate", 7, ""},
    {"OnKeyPress", 11, "[in,out] short* Key"},       {"OnPaint", 16, ""},
};

struct ConstantRow {
  const char* enumeration;
  const char* name;
  LONG value;
};

// Within one enumeration the rows must keep the library's order, because CheckEnumeration derives
// the index and the member ID from it. The row counts of 4, 3 and 3 agree with `vars` in kTypes.
const ConstantRow kConstants[] = {
    {"TxActiveFormBorderStyle", "afbNone", 0}, {"TxActiveFormBorderStyle", "afbSingle", 1},
    {"TxActiveFormBorderStyle", "afbSunken", 2}, {"TxActiveFormBorderStyle", "afbRaised", 3},
    {"TxPrintScale", "poNone", 0}, {"TxPrintScale", "poProportional", 1}, {"TxPrintScale", "poPrintToFit", 2},
    {"TxMouseButton", "mbLeft", 0}, {"TxMouseButton", "mbRight", 1}, {"TxMouseButton", "mbMiddle", 2},
};

// ---- Checks ------------------------------------------------------------------------------

void CheckLibrary(ITypeLib* lib) {
  // The attributes belong to the library and must be given back with ReleaseTLibAttr, so what is
  // needed from them is checked before that call.
  TLIBATTR* attr = nullptr;
  if (FAILED(lib->GetLibAttr(&attr))) {
    FAIL_CHECK("GetLibAttr failed");
    return;
  }
  CHECK(IsEqualGUID(attr->guid, Parse(kLibid)));
  CHECK(attr->lcid == 0);
  CHECK(attr->syskind == (k64 ? SYS_WIN64 : SYS_WIN32));
  CHECK(attr->wMajorVerNum == 1 && attr->wMinorVerNum == 0);
  // The loader adds "has disk image" to the stored flags.
  CHECK((attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE) == LIBFLAG_FCONTROL);
  lib->ReleaseTLibAttr(attr);

  // Index -1 asks for the library's own documentation rather than that of one of its types.
  BSTR name = nullptr, doc = nullptr, file = nullptr;
  // Starts at a nonzero value, so the later comparison with 0 shows that the call really stored a
  // zero.
  DWORD context = 1;
  CHECK(SUCCEEDED(lib->GetDocumentation(-1, &name, &doc, &context, &file)));
  CHECK_EQ_TEXT(Narrow(name), "ShotfeedProj", "library name");
  CHECK_EQ_TEXT(Narrow(doc), "ShotfeedProj Library", "library help string");
  CHECK(context == 0 && file == nullptr);
  SysFreeString(name);
  SysFreeString(doc);
  SysFreeString(file);

  // The ITypeLib2 interface is required here, unlike ITypeInfo2 in the type checks, where its
  // absence just skips the custom data.
  Ref<ITypeLib2> lib2;
  if (FAILED(lib->QueryInterface(IID_ITypeLib2, reinterpret_cast<void**>(lib2.Out())))) {
    FAIL_CHECK("no ITypeLib2");
    return;
  }
  // These two strings are fetched to be freed; the check concerns the success of the call and the
  // context number.
  BSTR help = nullptr, dll = nullptr;
  DWORD stringContext = 1;
  CHECK(SUCCEEDED(lib2->GetDocumentation2(-1, 0, &help, &stringContext, &dll)));
  CHECK(stringContext == 0);
  SysFreeString(help);
  SysFreeString(dll);
  CheckNoCustomData([&](CUSTDATA* d) { return lib2->GetAllCustData(d); }, "the library");
}

void CheckTypeRow(ITypeInfo* info, const TypeRow& row) {
  const Documentation d = Document(info, MEMBERID_NIL);
  CHECK_EQ_TEXT(d.name, row.name, "type name");
  // A null `help` means that the type must have no help string. Both sides then read "(none)", so
  // an empty but present string still counts as a difference.
  CHECK_EQ_TEXT(d.hasDoc ? d.doc : "(none)", row.help ? row.help : "(none)", row.name);
  CHECK(d.context == 0 && !d.hasHelpFile);
  TYPEATTR* a = nullptr;
  if (FAILED(info->GetTypeAttr(&a))) {
    FAIL_CHECK(std::string("GetTypeAttr ") + row.name);
    return;
  }
  // Both flag values get the `unchecked` bits before they are compared. For IShotfeed, a loader's
  // 0x1040 with TYPEFLAG_FOLEAUTOMATION (0x100) added becomes 0x1140 and equals the row, while an
  // extra or missing bit elsewhere still differs.
  if (a->typekind != row.kind || !IsEqualGUID(a->guid, Parse(row.guid)) || (a->wTypeFlags | row.unchecked) != (row.flags | row.unchecked) ||
      a->wMajorVerNum != 1 || a->wMinorVerNum != 0 || a->cFuncs != row.funcs || a->cVars != row.vars ||
      a->cImplTypes != row.implTypes || a->lcid != 0)
    FAIL_CHECK(std::string(row.name) + ": kind " + std::to_string(a->typekind) + ", flags " + Hex(a->wTypeFlags) +
                       ", version " + std::to_string(a->wMajorVerNum) + "." + std::to_string(a->wMinorVerNum) +
                       ", " + std::to_string(a->cFuncs) + " functions, " + std::to_string(a->cVars) + " variables, " +
                       std::to_string(a->cImplTypes) + " implemented types");
  // An enumeration's values are 4-byte integers on every Windows.
  if (row.kind == TKIND_ENUM && (a->cbSizeInstance != 4 || a->cbAlignment != 4))
    FAIL_CHECK(std::string(row.name) + ": size " + std::to_string(a->cbSizeInstance) + ", alignment " +
                       std::to_string(a->cbAlignment));
  // Nothing may read `a` after this; the custom data check below works from `info` alone.
  info->ReleaseTypeAttr(a);
  Ref<ITypeInfo2> info2;
  if (SUCCEEDED(info->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(info2.Out()))))
    CheckNoCustomData([&](CUSTDATA* c) { return info2->GetAllCustData(c); }, row.name);
}

// The type referenced by implemented type `index`, with its containing library and index.
struct Referenced {
  // The initial values describe a type that could not be resolved. Steps that fail in Resolve
  // leave them in place, and the caller's comparison then fails.
  std::string name;
  GUID guid = GUID_NULL, library = GUID_NULL;
  WORD libraryMajor = 0, libraryMinor = 0;
  // Starts at 1 because FromStdole expects 0, so a library whose attributes were never read cannot
  // match.
  LCID libraryLcid = 1;
  UINT index = 0;
  TYPEKIND kind = TKIND_MAX;
};

// Follows a reference into whichever library defines the type and copies out what the checks
// compare, so the caller has no attributes to release.
Referenced Resolve(ITypeInfo* owner, HREFTYPE ref) {
  Referenced r;
  Ref<ITypeInfo> info;
  if (FAILED(owner->GetRefTypeInfo(ref, info.Out()))) {
    r.name = "(unresolved)";
    return r;
  }
  r.name = TypeName(info.p);
  TYPEATTR* a = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&a))) {
    r.guid = a->guid;
    r.kind = a->typekind;
    info->ReleaseTypeAttr(a);
  }
  Ref<ITypeLib> lib;
  // Also yields the type's position in its own library, which CheckShotfeed uses to identify the
  // font alias.
  if (SUCCEEDED(info->GetContainingTypeLib(lib.Out(), &r.index))) {
    TLIBATTR* la = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&la))) {
      r.library = la->guid;
      r.libraryMajor = la->wMajorVerNum;
      r.libraryMinor = la->wMinorVerNum;
      r.libraryLcid = la->lcid;
      lib->ReleaseTLibAttr(la);
    }
  }
  return r;
}

// Requires version 2.0 and the neutral locale besides the GUID, since different versions of a type
// library can share one GUID.
bool FromStdole(const Referenced& r) {
  return IsEqualGUID(r.library, Parse(kStdole)) && r.libraryMajor == 2 && r.libraryMinor == 0 && r.libraryLcid == 0;
}

// The hreftype at the bottom of a chain of pointers.
HREFTYPE UserDefined(const TYPEDESC& t) {
  // For "IFontDisp**" this steps through two pointers and returns the reference to IFontDisp. A
  // chain that ends in a built-in type gives ~0u, which stands for no reference.
  return t.vt == VT_PTR ? UserDefined(*t.lptdesc) : t.vt == VT_USERDEFINED ? t.hreftype : ~0u;
}

// Called for the function-table side, where each member, getters included, returns HRESULT and
// delivers its value through an [out,retval] parameter.
void CheckFunction(ITypeInfo* info, const FUNCDESC& f, const MemberRow& row, const std::string& where) {
  const std::vector<std::string> names = Names(info, f.memid);
  // Names are those of the first function with the DISPID, so a put accessor shows its get's.
  const bool named = row.kind == GET || row.kind == METHOD;
  // An empty list stops ParamsText from adding the getter's names. Otherwise slot 10, the put
  // accessor of AutoScroll, would read "[in] VARIANT_BOOL Value" and not match its row.
  std::string params = ParamsText(info, f, named ? names : std::vector<std::string>{});
  if (f.memid != row.dispid || f.invkind != row.kind || f.callconv != CC_STDCALL || f.cParamsOpt != 0 ||
      f.wFuncFlags != (row.hidden ? FUNCFLAG_FHIDDEN : 0) || f.elemdescFunc.tdesc.vt != VT_HRESULT)
    FAIL_CHECK(where + " " + row.name + ": DISPID " + std::to_string(f.memid) + ", invoke kind " +
                       std::to_string(f.invkind) + ", flags " + Hex(f.wFuncFlags) + ", result " +
                       TypeText(info, f.elemdescFunc.tdesc));
  CHECK_EQ_TEXT(names.empty() ? "" : names[0], row.name, where + " slot " + std::to_string(row.slot));
  CHECK_EQ_TEXT(params, row.params, where + " " + row.name);
  const Documentation d = Document(info, f.memid);
  // Members must have neither a help string nor a help context; in this library help strings are
  // expected on the library, on the first three types and on the constants.
  if (d.hasDoc || d.context != 0) FAIL_CHECK(std::string(row.name) + " has documentation");
}

void CheckShotfeed(ITypeInfo* dispatchSide) {
  // The rows run from slot 7 to slot 57, so this is 51.
  const std::size_t count = sizeof kMembers / sizeof kMembers[0];
  // The function-table side of the dual interface.
  HREFTYPE ref = 0;
  Ref<ITypeInfo> vtable;
  // Index -1 asks the dispatch side of a dual interface for its function-table partner. On that
  // side GetFuncDesc counts from the interface's own first member, so index i there is row i of
  // kMembers.
  if (FAILED(dispatchSide->GetRefTypeOfImplType(-1, &ref)) || FAILED(dispatchSide->GetRefTypeInfo(ref, vtable.Out()))) {
    FAIL_CHECK("IShotfeed has no function-table side");
    return;
  }
  TYPEATTR* a = nullptr;
  if (SUCCEEDED(vtable->GetTypeAttr(&a))) {
    CHECK(a->typekind == TKIND_INTERFACE);
    CHECK(a->wTypeFlags == 0x1140);
    // The functions counted here exclude inherited ones, and the one implemented type is the base
    // interface, IDispatch.
    CHECK(a->cFuncs == count && a->cVars == 0 && a->cImplTypes == 1);
    // The table's size does include the seven inherited entries: 7 + 51 = 58 pointers, which makes
    // 464 bytes in a 64-bit build and 232 in a 32-bit one.
    CHECK(a->cbSizeVft == 58 * kPointer);
    vtable->ReleaseTypeAttr(a);
  }
  HREFTYPE base = 0;
  CHECK(SUCCEEDED(vtable->GetRefTypeOfImplType(0, &base)));
  const Referenced dispatch = Resolve(vtable.p, base);
  CHECK_EQ_TEXT(dispatch.name, "IDispatch", "base of IShotfeed");
  CHECK(IsEqualGUID(dispatch.guid, IID_IDispatch) && FromStdole(dispatch));

  // Collects the raw references of the Font accessors so that they can be compared with one
  // another after the loop.
  std::vector<HREFTYPE> fonts;
  for (std::size_t i = 0; i < count; ++i) {
    const MemberRow& row = kMembers[i];
    FUNCDESC* f = nullptr;
    if (FAILED(vtable->GetFuncDesc(static_cast<UINT>(i), &f))) {
      FAIL_CHECK(std::string("GetFuncDesc ") + row.name);
      continue;
    }
    CheckFunction(vtable.p, *f, row, "function table");
    // The offset is in bytes: slot 21, the getter of Font, lies at 168 with 8-byte pointers and at
    // 84 with 4-byte ones.
    if (f->funckind != FUNC_PUREVIRTUAL || f->oVft != row.slot * kPointer)
      FAIL_CHECK(std::string(row.name) + ": function kind " + std::to_string(f->funckind) + ", offset " +
                         std::to_string(f->oVft));
    // -512 is Font's DISPID, which three rows carry. Their parameters have two, one and two
    // pointer levels, and UserDefined strips these to leave the bare reference.
    if (row.dispid == -512 && f->cParams == 1) fonts.push_back(UserDefined(f->lprgelemdescParam[0].tdesc));
    // CheckFunction has compared just the name OLE_COLOR. This confirms for both Color accessors
    // that the name is an alias defined in stdole2, with the expected GUID.
    if (row.dispid == -501 && f->cParams == 1) {
      const Referenced color = Resolve(vtable.p, UserDefined(f->lprgelemdescParam[0].tdesc));
      CHECK(color.kind == TKIND_ALIAS && FromStdole(color));
      CHECK(IsEqualGUID(color.guid, Parse(L"{66504301-BE0F-101A-8BBB-00AA00300CAB}")));
    }
    Ref<ITypeInfo2> info2;
    if (SUCCEEDED(vtable->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(info2.Out())))) {
      CheckNoCustomData([&](CUSTDATA* c) { return info2->GetAllFuncCustData(static_cast<UINT>(i), c); }, row.name);
      for (SHORT p = 0; p < f->cParams; ++p)
        CheckNoCustomData([&](CUSTDATA* c) { return info2->GetAllParamCustData(static_cast<UINT>(i), p, c); },
                          std::string(row.name) + " parameter");
    }
    // The description is owned by the type information and is released after its last use, since
    // the checks above read `f` and the parameter array inside it.
    vtable->ReleaseFuncDesc(f);
  }

  // Font: three separate references, each to stdole2's type 32.
  CHECK(fonts.size() == 3);
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    // Compares each reference with the earlier ones, so three accessors give the pairs (1,0),
    // (2,0) and (2,1).
    for (std::size_t j = 0; j < i; ++j)
      if (fonts[i] == fonts[j]) FAIL_CHECK("two Font accessors share one reference");
    const Referenced font = Resolve(vtable.p, fonts[i]);
    if (font.index != 32 || font.kind != TKIND_ALIAS || !FromStdole(font))
      FAIL_CHECK("Font reference " + std::to_string(i) + " is " + font.name + ", index " + std::to_string(font.index));
  }

  // The dispatch side lists IUnknown's and IDispatch's methods first, then the members.
  for (std::size_t i = 0; i < count; ++i) {
    FUNCDESC* f = nullptr;
    // Row 0, Visible, is at position 7 and the last row, SetPassword, at 57, which accounts for
    // the 58 functions listed in kTypes. DISPID and invoke kind are enough here because the
    // signatures were checked on the function-table side.
    if (FAILED(dispatchSide->GetFuncDesc(static_cast<UINT>(7 + i), &f))) {
      FAIL_CHECK("dispatch side lacks " + std::string(kMembers[i].name));
      continue;
    }
    if (f->memid != kMembers[i].dispid || f->invkind != kMembers[i].kind)
      FAIL_CHECK("dispatch side, position " + std::to_string(7 + i) + ": DISPID " + std::to_string(f->memid));
    dispatchSide->ReleaseFuncDesc(f);
  }

  // Names resolve without regard to case.
  const wchar_t* spellings[] = {L"Caption", L"caption", L"CAPTION"};
  for (const wchar_t* spelling : spellings) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(spelling)};
    MEMBERID id = 0;
    // -518 is Caption's DISPID in kMembers, and the three spellings must all lead to it.
    CHECK(SUCCEEDED(dispatchSide->GetIDsOfNames(names, 1, &id)) && id == -518);
  }
}

void CheckEvents(ITypeInfo* info) {
  HREFTYPE base = 0;
  CHECK(SUCCEEDED(info->GetRefTypeOfImplType(0, &base)));
  const Referenced dispatch = Resolve(info, base);
  CHECK(IsEqualGUID(dispatch.guid, IID_IDispatch) && FromStdole(dispatch));
  const std::size_t count = sizeof kEvents / sizeof kEvents[0];
  for (std::size_t i = 0; i < count; ++i) {
    const EventRow& row = kEvents[i];
    FUNCDESC* f = nullptr;
    if (FAILED(info->GetFuncDesc(static_cast<UINT>(i), &f))) {
      FAIL_CHECK(std::string("GetFuncDesc ") + row.name);
      continue;
    }
    // No DISPID repeats among the events, so the names can be used directly, without the exception
    // CheckFunction makes for put accessors.
    const std::vector<std::string> names = Names(info, f->memid);
    CHECK_EQ_TEXT(names.empty() ? "" : names[0], row.name, "event " + std::to_string(i + 1));
    CHECK_EQ_TEXT(ParamsText(info, *f, names), row.params, row.name);
    // Events exist for dispatch calls alone, so they are described as FUNC_DISPATCH with a void
    // result, where IShotfeed's members are pure virtual functions returning HRESULT.
    if (f->memid != row.dispid || f->funckind != FUNC_DISPATCH || f->invkind != INVOKE_FUNC ||
        f->wFuncFlags != 0 || f->elemdescFunc.tdesc.vt != VT_VOID || f->cParamsOpt != 0)
      FAIL_CHECK(std::string(row.name) + ": DISPID " + std::to_string(f->memid) + ", function kind " +
                         std::to_string(f->funckind) + ", flags " + Hex(f->wFuncFlags) + ", result " +
                         TypeText(info, f->elemdescFunc.tdesc));
    const Documentation d = Document(info, f->memid);
    if (d.hasDoc || d.context != 0) FAIL_CHECK(std::string(row.name) + " has documentation");
    info->ReleaseFuncDesc(f);
  }
}

void CheckCoclass(ITypeInfo* info) {
  // The order matters, as index 0 must be the control's own interface and index 1 the events. The
  // source flag marks the interface that the control calls and the host implements.
  const struct { const char* name; INT flags; } impl[] = {
      {"IShotfeed", IMPLTYPEFLAG_FDEFAULT}, {"IShotfeedEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  for (UINT i = 0; i < 2; ++i) {
    HREFTYPE ref = 0;
    // Starts at a value that no row expects, so a call that stores nothing cannot pass the
    // comparison below.
    INT flags = -1;
    CHECK(SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) && SUCCEEDED(info->GetImplTypeFlags(i, &flags)));
    const Referenced r = Resolve(info, ref);
    CHECK_EQ_TEXT(r.name, impl[i].name, "implemented type " + std::to_string(i));
    CHECK(flags == impl[i].flags);
    // Both interfaces must be defined in this library, not merely be imported under the same name.
    CHECK(IsEqualGUID(r.library, Parse(kLibid)));
  }
}

void CheckEnumeration(ITypeInfo* info, const char* enumeration) {
  // Counts the rows of this enumeration, not the position in kConstants: poNone is the fifth row
  // of the table but index 0 of TxPrintScale.
  UINT index = 0;
  for (const ConstantRow& row : kConstants) {
    if (std::strcmp(row.enumeration, enumeration) != 0) continue;
    VARDESC* v = nullptr;
    if (FAILED(info->GetVarDesc(index, &v))) {
      FAIL_CHECK(std::string("GetVarDesc ") + row.name);
      continue;
    }
    // Member IDs are expected to run upwards from 0x40000000 in declaration order, so afbSunken,
    // at index 2, has 0x40000002.
    const MEMBERID id = 0x40000000 + static_cast<MEMBERID>(index);
    // The null test on `lpvarValue` has to come before V_VT and V_I4, which read through the
    // pointer.
    if (v->memid != id || v->varkind != VAR_CONST || v->elemdescVar.tdesc.vt != VT_I4 || v->wVarFlags != 0 ||
        !v->lpvarValue || V_VT(v->lpvarValue) != VT_I4 || V_I4(v->lpvarValue) != row.value)
      FAIL_CHECK(std::string(row.name) + ": member ID " + Hex(v->memid) + ", type vt" +
                         std::to_string(v->elemdescVar.tdesc.vt) + ", value vt" +
                         std::to_string(v->lpvarValue ? V_VT(v->lpvarValue) : 0));
    const Documentation d = Document(info, v->memid);
    CHECK_EQ_TEXT(d.name, row.name, enumeration);
    // A constant's help string repeats its name, so the same expected text serves for both
    // comparisons.
    CHECK_EQ_TEXT(d.doc, row.name, std::string("help string of ") + row.name);
    Ref<ITypeInfo2> info2;
    if (SUCCEEDED(info->QueryInterface(IID_ITypeInfo2, reinterpret_cast<void**>(info2.Out()))))
      CheckNoCustomData([&](CUSTDATA* c) { return info2->GetAllVarCustData(index, c); }, row.name);
    info->ReleaseVarDesc(v);
    ++index;
  }
}

void CheckTypes(ITypeLib* lib) {
  const UINT count = sizeof kTypes / sizeof kTypes[0];
  CHECK(lib->GetTypeInfoCount() == count);
  // Stops at the shorter of the two lists. A wrong number of types is reported once above, and the
  // types that do exist are still compared.
  for (UINT i = 0; i < count && i < lib->GetTypeInfoCount(); ++i) {
    Ref<ITypeInfo> info;
    if (FAILED(lib->GetTypeInfo(i, info.Out()))) {
      FAIL_CHECK("GetTypeInfo " + std::to_string(i));
      continue;
    }
    const TypeRow& row = kTypes[i];
    CheckTypeRow(info.p, row);
    // These three checks are chosen by position and so depend on the order of kTypes, whereas
    // enumerations are recognised by their kind and may stand at any index.
    if (i == 0) CheckShotfeed(info.p);
    if (i == 1) CheckEvents(info.p);
    if (i == 2) CheckCoclass(info.p);
    if (row.kind == TKIND_ENUM) CheckEnumeration(info.p, row.name);
  }
}

// The compiled library's header records the locale its names were written for apart
// from the library's own locale; no interface reports it.
void CheckHeader(const unsigned char* data, DWORD size) {
  // Reads four bytes, lowest first. An offset beyond the data gives 0xFFFFFFFF, which none of the
  // checks below expects, so a truncated or empty file fails them without being read out of
  // bounds.
  auto at = [&](DWORD offset) {
    return offset + 4 <= size ? static_cast<DWORD>(data[offset] | data[offset + 1] << 8 | data[offset + 2] << 16 |
                                                   static_cast<DWORD>(data[offset + 3]) << 24)
                              : 0xFFFFFFFFu;
  };
  CHECK(at(0) == 0x5446534D);  // "MSFT"
  // These are the flags as stored, so the comparison is exact; CheckLibrary has to mask out the
  // bit the loader adds.
  CHECK(at(28) == LIBFLAG_FCONTROL);
  CHECK(at(12) == 0x0409);     // names
  CHECK(at(16) == 0);          // library
}

// An unreadable file gives an empty vector, which CheckHeader then reports through its failing
// comparisons.
std::vector<unsigned char> ReadFile(const wchar_t* path) {
  std::vector<unsigned char> bytes;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  // The "::" is needed because this function's own name hides the Windows call. A short read
  // counts as a failure, so a partly filled buffer is not passed on.
  if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
    bytes.clear();
  CloseHandle(file);
  return bytes;
}

// Resource TYPELIB 1, language neutral, and the toolbox picture BITMAP 1: 16 by 15, 16 colours.
void CheckResources(const wchar_t* path) {
  // Loading as data makes the resources readable without running the DLL's code.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    FAIL_CHECK("cannot load the DLL as data");
    return;
  }
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  HRSRC library = FindResourceExW(module, L"TYPELIB", MAKEINTRESOURCEW(1), neutral);
  CHECK(library != nullptr);
  if (library) {
    HGLOBAL data = LoadResource(module, library);
    // The locked pointer refers to the mapped module, so the header must be checked before
    // FreeLibrary.
    CheckHeader(static_cast<const unsigned char*>(LockResource(data)), SizeofResource(module, library));
  }
  HRSRC picture = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  CHECK(picture != nullptr);
  // The size is tested first because the copy below reads a whole BITMAPINFOHEADER from the
  // resource.
  if (picture && SizeofResource(module, picture) >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, LockResource(LoadResource(module, picture)), sizeof header);
    CHECK(header.biWidth == 16 && header.biHeight == 15 && header.biBitCount == 4 && header.biCompression == BI_RGB);
    // A zero biClrUsed means the full palette for the bit depth, which is 16 entries at 4 bits per
    // pixel.
    const DWORD colours = header.biClrUsed ? header.biClrUsed : 16;
    CHECK(colours == 16);
    // The resource must hold exactly header, palette and pixels. A row of 16 pixels at 4 bits is 8
    // bytes and needs no padding, so a 40-byte header gives 40 + 64 + 120 = 224.
    CHECK(SizeofResource(module, picture) == header.biSize + 4 * colours + 8 * 15);
  }
  FreeLibrary(module);
}

bool EndsWith(const std::wstring& text, const wchar_t* tail) {
  const std::size_t n = std::wcslen(tail);
  // The length test keeps the subtraction from going below zero when the path is shorter than the
  // ending. Case is ignored, so a path in ".DLL" also counts.
  return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, tail) == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::printf("usage: typelib_test <ShotfeedProj.dll or ShotfeedProj.tlb>\n");
    return 2;
  }
  const std::wstring path = argv[1];
  if (FAILED(CoInitialize(nullptr))) return 2;
  {
    // Declared in an inner block so that its lifetime ends before CoUninitialize runs.
    Ref<ITypeLib> lib;
    // REGKIND_NONE loads the library without registering it, so a run leaves the registry as it
    // was.
    const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.Out());
    if (FAILED(hr)) {
      FAIL_CHECK("LoadTypeLibEx: " + Hex(static_cast<unsigned long>(hr)));
    } else {
      CheckLibrary(lib.p);
      CheckTypes(lib.p);
    }
    // Runs even when the library could not be loaded above. A path without the .dll ending is
    // treated as a bare type library, whose header begins at the first byte of the file.
    if (EndsWith(path, L".dll")) {
      CheckResources(path.c_str());
    } else {
      const std::vector<unsigned char> bytes = ReadFile(path.c_str());
      CheckHeader(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
  }
  CoUninitialize();
  return shotfeed::test::Verdict();
}
