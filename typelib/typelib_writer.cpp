#include "typelib/typelib_writer.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <vector>

#include "typelib/surface.h"

namespace typelib {
namespace {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void Check(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) {
    char code[32];
    std::snprintf(code, sizeof code, " failed: 0x%08lX", static_cast<unsigned long>(hr));
    throw Failure(what + code);
  }
}

// Owns one COM reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Reset(); }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  T** Out() {
    Reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The surface's names are ASCII.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

// ICreateTypeLib and ICreateTypeInfo take LPOLESTR without writing through it.
struct Text {
  explicit Text(const char* text) : wide(Wide(text)) {}
  LPOLESTR get() { return &wide[0]; }
  std::wstring wide;
};

GUID ToGuid(const surface::Guid& g) {
  GUID out;
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  std::memcpy(out.Data4, g.data4, sizeof out.Data4);
  return out;
}

// The types taken from stdole2.tlb.
struct Stdole {
  Ref<ITypeLib> library;
  Ref<ITypeInfo> dispatch, oleColor, font;
};

void LoadStdole(Stdole* s) {
  const GUID libid = ToGuid(surface::kStdoleLibid);
  Check(LoadRegTypeLib(libid, surface::kStdoleMajor, surface::kStdoleMinor, 0, s->library.Out()),
        "LoadRegTypeLib(stdole2)");
  GUID iid = ToGuid(surface::kIidIDispatch);
  Check(s->library->GetTypeInfoOfGuid(iid, s->dispatch.Out()), "stdole2 IDispatch");
  GUID color = ToGuid(surface::kOleColorGuid);
  Check(s->library->GetTypeInfoOfGuid(color, s->oleColor.Out()), "stdole2 OLE_COLOR");
  // The alias IFontDisp has no GUID and is reached only by its index.
  Check(s->library->GetTypeInfo(surface::kStdoleFontIndex, s->font.Out()), "stdole2 type 32");
  TYPEATTR* attr = nullptr;
  Check(s->font->GetTypeAttr(&attr), "stdole2 type 32 attributes");
  const bool alias = attr->typekind == TKIND_ALIAS && IsEqualGUID(attr->guid, GUID_NULL);
  s->font->ReleaseTypeAttr(attr);
  if (!alias) throw Failure("stdole2 type 32 is not the GUID-less font alias");
}

// A created type, through both of its interfaces.
struct Created {
  Ref<ICreateTypeInfo> create;
  Ref<ITypeInfo> info;
};

void CreateType(ICreateTypeLib2* lib, const char* name, TYPEKIND kind, Created* out) {
  Text text(name);
  Check(lib->CreateTypeInfo(text.get(), kind, out->create.Out()), std::string("CreateTypeInfo ") + name);
  Check(out->create->QueryInterface(IID_ITypeInfo, reinterpret_cast<void**>(out->info.Out())),
        std::string("ITypeInfo of ") + name);
}

void Describe(ICreateTypeInfo* info, const surface::Guid& guid, const char* help, const char* what) {
  const GUID g = ToGuid(guid);
  Check(info->SetGuid(g), std::string("SetGuid ") + what);
  Check(info->SetVersion(1, 0), std::string("SetVersion ") + what);
  if (help) {
    Text text(help);
    Check(info->SetDocString(text.get()), std::string("SetDocString ") + what);
  }
}

HREFTYPE AddRef(ICreateTypeInfo* from, ITypeInfo* to, const char* what) {
  HREFTYPE ref = 0;
  Check(from->AddRefTypeInfo(to, &ref), std::string("AddRefTypeInfo ") + what);
  return ref;
}

// References a parameter type may need.
struct Refs {
  HREFTYPE oleColor = 0;
  HREFTYPE font[3] = {0, 0, 0};  // one per Font accessor: get, put, putref
  std::map<std::string, HREFTYPE> enums;
};

// Builds the TYPEDESC chain of a parameter; nodes live in `arena` for the call.
TYPEDESC TypeOf(const surface::Param& p, const Refs& refs, int fontUse, std::deque<TYPEDESC>* arena) {
  using surface::Type;
  TYPEDESC base = {};
  switch (p.type) {
    case Type::VariantBool: base.vt = VT_BOOL; break;
    case Type::Long: base.vt = VT_I4; break;
    case Type::Int: base.vt = VT_INT; break;
    case Type::Short: base.vt = VT_I2; break;
    case Type::Bstr: base.vt = VT_BSTR; break;
    case Type::Variant: base.vt = VT_VARIANT; break;
    case Type::Void: base.vt = VT_VOID; break;
    case Type::OleColor:
      base.vt = VT_USERDEFINED;
      base.hreftype = refs.oleColor;
      break;
    case Type::Font:
      if (fontUse < 0 || fontUse > 2) throw Failure("Font used outside its three accessors");
      base.vt = VT_USERDEFINED;
      base.hreftype = refs.font[fontUse];
      break;
    case Type::Enum: {
      auto it = refs.enums.find(p.enumName ? p.enumName : "");
      if (it == refs.enums.end()) throw Failure("unknown enumeration in a parameter");
      base.vt = VT_USERDEFINED;
      base.hreftype = it->second;
      break;
    }
  }
  TYPEDESC desc = base;
  for (int i = 0; i < p.pointer; ++i) {
    arena->push_back(desc);
    desc = TYPEDESC{};
    desc.vt = VT_PTR;
    desc.lptdesc = &arena->back();
  }
  return desc;
}

USHORT ParamFlags(unsigned direction) {
  USHORT flags = 0;
  if (direction & surface::In) flags |= PARAMFLAG_FIN;
  if (direction & surface::Out) flags |= PARAMFLAG_FOUT;
  if (direction & surface::Retval) flags |= PARAMFLAG_FRETVAL;
  return flags;
}

INVOKEKIND InvokeKind(surface::Kind kind) {
  switch (kind) {
    case surface::Kind::Get: return INVOKE_PROPERTYGET;
    case surface::Kind::Put: return INVOKE_PROPERTYPUT;
    case surface::Kind::PutRef: return INVOKE_PROPERTYPUTREF;
    case surface::Kind::Method: break;
  }
  return INVOKE_FUNC;
}

// Adds one function with its names; `index` is its position in the type.
void AddFunction(ICreateTypeInfo* info, UINT index, const char* name, MEMBERID memid, FUNCKIND funckind,
                 INVOKEKIND invkind, VARTYPE result, SHORT oVft, WORD flags, const surface::Param* params,
                 std::size_t count, const Refs& refs, int fontUse) {
  std::deque<TYPEDESC> arena;
  std::vector<ELEMDESC> elems(count);
  for (std::size_t i = 0; i < count; ++i) {
    elems[i] = ELEMDESC{};
    elems[i].tdesc = TypeOf(params[i], refs, fontUse, &arena);
    elems[i].paramdesc.wParamFlags = ParamFlags(params[i].direction);
  }
  FUNCDESC desc = {};
  desc.memid = memid;
  desc.lprgelemdescParam = count ? elems.data() : nullptr;
  desc.funckind = funckind;
  desc.invkind = invkind;
  desc.callconv = CC_STDCALL;
  desc.cParams = static_cast<SHORT>(count);
  desc.oVft = oVft;
  desc.elemdescFunc.tdesc.vt = result;
  desc.wFuncFlags = flags;
  Check(info->AddFuncDesc(index, &desc), std::string("AddFuncDesc ") + name);

  // The value of a put accessor has no name.
  std::vector<std::wstring> names{Wide(name)};
  for (std::size_t i = 0; i < count; ++i)
    if (params[i].name) names.push_back(Wide(params[i].name));
  std::vector<LPOLESTR> pointers;
  for (std::wstring& n : names) pointers.push_back(&n[0]);
  Check(info->SetFuncAndParamNames(index, pointers.data(), static_cast<UINT>(pointers.size())),
        std::string("SetFuncAndParamNames ") + name);
}

void FillEnumeration(const surface::Enumeration& e, ICreateTypeInfo* info) {
  Describe(info, e.guid, nullptr, e.name);
  for (std::size_t i = 0; i < e.count; ++i) {
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = e.constants[i].value;
    VARDESC desc = {};
    desc.memid = surface::kFirstEnumMemberId + static_cast<MEMBERID>(i);
    desc.lpvarValue = &value;
    desc.elemdescVar.tdesc.vt = VT_I4;
    desc.varkind = VAR_CONST;
    const UINT index = static_cast<UINT>(i);
    Check(info->AddVarDesc(index, &desc), std::string("AddVarDesc ") + e.constants[i].name);
    Text name(e.constants[i].name);
    Check(info->SetVarName(index, name.get()), std::string("SetVarName ") + e.constants[i].name);
    // Each constant carries its own name as help string.
    Check(info->SetVarDocString(index, name.get()), std::string("SetVarDocString ") + e.constants[i].name);
  }
}

void WriteWithPlatformWriter(const std::wstring& path) {
  Stdole stdole;
  LoadStdole(&stdole);

  const SYSKIND syskind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  const SHORT pointerSize = static_cast<SHORT>(sizeof(void*));
  Ref<ICreateTypeLib2> lib;
  Check(CreateTypeLib2(syskind, path.c_str(), lib.Out()), "CreateTypeLib2");
  Text libName(surface::kLibraryName), libHelp(surface::kLibraryHelp);
  Check(lib->SetName(libName.get()), "SetName");
  const GUID libid = ToGuid(surface::kLibid);
  Check(lib->SetGuid(libid), "SetGuid");
  Check(lib->SetVersion(surface::kMajor, surface::kMinor), "SetVersion");
  Check(lib->SetLcid(surface::kLibraryLcid), "SetLcid");
  Check(lib->SetLibFlags(surface::kLibraryFlags), "SetLibFlags");
  Check(lib->SetDocString(libHelp.get()), "SetDocString");

  // Creation order is library order; every type exists before any is filled, so the
  // enumerations can be filled before the members that refer to them.
  Created shotfeed, events, coclass, enums[3];
  static_assert(sizeof(surface::kEnumerations) / sizeof(surface::kEnumerations[0]) == 3, "three enumerations");
  CreateType(lib.get(), surface::kInterfaceName, TKIND_INTERFACE, &shotfeed);
  CreateType(lib.get(), surface::kEventsName, TKIND_DISPATCH, &events);
  CreateType(lib.get(), surface::kCoclassName, TKIND_COCLASS, &coclass);
  for (int i = 0; i < 3; ++i) CreateType(lib.get(), surface::kEnumerations[i].name, TKIND_ENUM, &enums[i]);

  // The dual flag first: it adds the reference to IDispatch, which so comes first
  // among the imports.
  Describe(shotfeed.create.get(), surface::kIidIShotfeed, surface::kInterfaceHelp, surface::kInterfaceName);
  Check(shotfeed.create->SetTypeFlags(surface::kInterfaceFlags), "SetTypeFlags IShotfeed");
  const HREFTYPE dispatch = AddRef(shotfeed.create.get(), stdole.dispatch.get(), "IDispatch");
  Check(shotfeed.create->AddImplType(0, dispatch), "AddImplType IShotfeed");

  Describe(events.create.get(), surface::kDiidIShotfeedEvents, surface::kEventsHelp, surface::kEventsName);
  Check(events.create->SetTypeFlags(surface::kEventsFlags), "SetTypeFlags IShotfeedEvents");
  Check(events.create->AddImplType(0, AddRef(events.create.get(), stdole.dispatch.get(), "IDispatch")),
        "AddImplType IShotfeedEvents");

  Refs refs;
  refs.oleColor = AddRef(shotfeed.create.get(), stdole.oleColor.get(), "OLE_COLOR");
  for (HREFTYPE& font : refs.font) font = AddRef(shotfeed.create.get(), stdole.font.get(), "Font");
  for (int i = 0; i < 3; ++i) {
    FillEnumeration(surface::kEnumerations[i], enums[i].create.get());
    refs.enums[surface::kEnumerations[i].name] =
        AddRef(shotfeed.create.get(), enums[i].info.get(), surface::kEnumerations[i].name);
  }

  UINT index = 0;
  int fontUse = 0;
  for (const surface::Member& m : surface::kMembers) {
    const bool font = m.paramCount == 1 && m.params[0].type == surface::Type::Font;
    AddFunction(shotfeed.create.get(), index++, m.name, m.dispid, FUNC_PUREVIRTUAL, InvokeKind(m.kind),
                VT_HRESULT, static_cast<SHORT>(m.slot * pointerSize), m.hidden ? FUNCFLAG_FHIDDEN : 0,
                m.params, m.paramCount, refs, font ? fontUse++ : -1);
  }
  index = 0;
  for (const surface::Event& e : surface::kEvents) {
    AddFunction(events.create.get(), index, e.name, e.dispid, FUNC_DISPATCH, INVOKE_FUNC, VT_VOID,
                static_cast<SHORT>(index * pointerSize), 0, e.params, e.paramCount, refs, -1);
    ++index;
  }

  Describe(coclass.create.get(), surface::kClsidFormShotfeed, surface::kCoclassHelp, surface::kCoclassName);
  Check(coclass.create->AddImplType(0, AddRef(coclass.create.get(), shotfeed.info.get(), "IShotfeed")),
        "AddImplType FormShotfeed 0");
  Check(coclass.create->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT), "SetImplTypeFlags 0");
  Check(coclass.create->AddImplType(1, AddRef(coclass.create.get(), events.info.get(), "IShotfeedEvents")),
        "AddImplType FormShotfeed 1");
  Check(coclass.create->SetImplTypeFlags(1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE), "SetImplTypeFlags 1");
  // After the implemented interfaces: adding them marks the coclass dispatchable.
  Check(coclass.create->SetTypeFlags(surface::kCoclassFlags), "SetTypeFlags FormShotfeed");

  Check(shotfeed.create->LayOut(), "LayOut IShotfeed");
  Check(events.create->LayOut(), "LayOut IShotfeedEvents");
  Check(coclass.create->LayOut(), "LayOut FormShotfeed");
  for (Created& e : enums) Check(e.create->LayOut(), "LayOut enumeration");
  Check(lib->SaveAllChanges(), "SaveAllChanges");
}

}  // namespace

bool WriteTypeLibrary(const std::wstring& path, std::string* error) {
  const HRESULT init = CoInitialize(nullptr);
  bool ok = false;
  try {
    Check(init, "CoInitialize");
    WriteWithPlatformWriter(path);
    ok = true;
  } catch (const std::exception& e) {
    *error = e.what();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

}  // namespace typelib
