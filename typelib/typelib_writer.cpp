#include "typelib/typelib_writer.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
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
  // Two unrelated aliases with GUIDs of their own; see MendFontReferences.
  Ref<ITypeInfo> standIn[2];
  GUID standInGuid[2];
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

  // The first two aliases with a GUID other than OLE_COLOR; the same ones on every run.
  int found = 0;
  const UINT count = s->library->GetTypeInfoCount();
  for (UINT i = 0; i < count && found < 2; ++i) {
    Ref<ITypeInfo> info;
    Check(s->library->GetTypeInfo(i, info.Out()), "stdole2 type");
    Check(info->GetTypeAttr(&attr), "stdole2 type attributes");
    const GUID guid = attr->guid;
    const bool fits = attr->typekind == TKIND_ALIAS && !IsEqualGUID(guid, GUID_NULL) && !IsEqualGUID(guid, color);
    info->ReleaseTypeAttr(attr);
    if (!fits) continue;
    Check(s->library->GetTypeInfo(i, s->standIn[found].Out()), "stdole2 type");
    s->standInGuid[found++] = guid;
  }
  if (found < 2) throw Failure("stdole2 has too few aliases with a GUID");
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

// What the written file must be mended in, as the writer reported it.
struct Written {
  HREFTYPE dispatch = 0, oleColor = 0;
  HREFTYPE font[3] = {0, 0, 0};
  GUID standIn[2] = {};
};

// The compiled (MSFT) file as bytes, with checked little-endian access.
class File {
 public:
  explicit File(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  const std::vector<unsigned char>& bytes() const { return bytes_; }

  int32_t Int(std::size_t at) const { return static_cast<int32_t>(Unsigned(at, 4)); }
  int16_t Short(std::size_t at) const { return static_cast<int16_t>(Unsigned(at, 2)); }
  GUID Guid(std::size_t at) const {
    GUID g;
    g.Data1 = Unsigned(at, 4);
    g.Data2 = static_cast<uint16_t>(Unsigned(at + 4, 2));
    g.Data3 = static_cast<uint16_t>(Unsigned(at + 6, 2));
    for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = static_cast<unsigned char>(Unsigned(at + 8 + i, 1));
    return g;
  }
  void SetInt(std::size_t at, int32_t value) { Set(at, static_cast<uint32_t>(value), 4); }
  void SetShort(std::size_t at, int16_t value) { Set(at, static_cast<uint16_t>(value), 2); }

 private:
  void Need(std::size_t at, std::size_t size) const {
    if (at > bytes_.size() || bytes_.size() - at < size) throw Failure("written library is truncated");
  }
  uint32_t Unsigned(std::size_t at, std::size_t size) const {
    Need(at, size);
    uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes_[at + i];
    return value;
  }
  void Set(std::size_t at, uint32_t value, std::size_t size) {
    Need(at, size);
    for (std::size_t i = 0; i < size; ++i) bytes_[at + i] = static_cast<unsigned char>(value >> (8 * i));
  }
  std::vector<unsigned char> bytes_;
};

// Layout of the compiled format, as far as the mends need it.
namespace msft {
constexpr std::size_t kHeaderSize = 0x54;
constexpr std::size_t kVarFlags = 0x14, kTypeCount = 0x20, kImportCount = 0x50;
constexpr int32_t kHasHelpDll = 0x100;  // one more header field follows
constexpr std::size_t kSegmentCount = 15, kSegmentSize = 16;
constexpr int kTypeInfoSegment = 0, kImportSegment = 1, kGuidSegment = 5;
// Type record fields.
constexpr std::size_t kTypeKind = 0x00, kImplTypes = 0x4c, kVftSize = 0x4e, kInstanceSize = 0x50, kBase = 0x54;
// Import record: flags (ordinal, kind << 24, kImportByGuid), file offset, GUID offset or index.
constexpr std::size_t kImportSize = 12;
constexpr int32_t kImportByGuid = 0x10000;
}  // namespace msft

struct Layout {
  std::size_t typeInfos = 0;    // start of the type records
  std::size_t typeOffsets = 0;  // the per-type offsets into them
  int32_t typeCount = 0;
  std::size_t imports = 0, importsLength = 0, guids = 0;
};

Layout Read(const File& f) {
  if (f.Int(0) != 0x5446534D) throw Failure("written library is not in the compiled format");
  Layout l;
  l.typeCount = f.Int(msft::kTypeCount);
  if (l.typeCount < 0 || l.typeCount > 64) throw Failure("written library has an odd type count");
  l.typeOffsets = msft::kHeaderSize + ((f.Int(msft::kVarFlags) & msft::kHasHelpDll) ? 4 : 0);
  const std::size_t segments = l.typeOffsets + 4 * static_cast<std::size_t>(l.typeCount);
  auto segment = [&](int i, std::size_t* length) {
    const int32_t offset = f.Int(segments + msft::kSegmentSize * i);
    const int32_t size = f.Int(segments + msft::kSegmentSize * i + 4);
    if (offset < 0 || size < 0 || static_cast<std::size_t>(offset) + size > f.bytes().size())
      throw Failure("written library lacks a segment");
    if (length) *length = static_cast<std::size_t>(size);
    return static_cast<std::size_t>(offset);
  };
  l.typeInfos = segment(msft::kTypeInfoSegment, nullptr);
  l.imports = segment(msft::kImportSegment, &l.importsLength);
  l.guids = segment(msft::kGuidSegment, nullptr);
  return l;
}

void Expect(bool ok, const char* what) {
  if (!ok) throw Failure(std::string("written library differs from what the mend expects: ") + what);
}

// An imported type's reference is its import record's offset with the low bit set.
std::size_t ImportRecord(const Layout& l, HREFTYPE ref) {
  Expect((ref & 3) == 1 && ref / msft::kImportSize * msft::kImportSize + 1 == ref, "import reference");
  return l.imports + ref - 1;
}

// The writer stores every import by GUID, which stdole2's GUID-less font alias lacks, and
// would merge the three Font references into one. The three references (one to type 32,
// two to stand-ins) become three records that name stdole2's type 32 by its index.
void MendFontReferences(File* f, const Layout& l, const Written& w) {
  const GUID expected[5] = {ToGuid(surface::kIidIDispatch), ToGuid(surface::kOleColorGuid), GUID_NULL,
                            w.standIn[0], w.standIn[1]};
  const HREFTYPE refs[5] = {w.dispatch, w.oleColor, w.font[0], w.font[1], w.font[2]};
  Expect(f->Int(msft::kImportCount) == 5 && l.importsLength == 5 * msft::kImportSize, "five imports");
  const int32_t file = f->Int(l.imports + 4);
  for (int i = 0; i < 5; ++i) {
    const std::size_t at = ImportRecord(l, refs[i]);
    Expect(at == l.imports + i * msft::kImportSize, "imports in reference order");
    const int32_t kind = i == 0 ? TKIND_INTERFACE : TKIND_ALIAS;
    Expect(f->Int(at) == (i | kind << 24 | msft::kImportByGuid), "import flags");
    Expect(f->Int(at + 4) == file, "one imported library");
    const int32_t guid = f->Int(at + 8);
    Expect(guid >= 0 && IsEqualGUID(f->Guid(l.guids + guid), expected[i]), "import GUID");
  }
  for (int i = 2; i < 5; ++i) {
    const std::size_t at = l.imports + i * msft::kImportSize;
    f->SetInt(at, i | TKIND_ALIAS << 24);
    f->SetInt(at + 8, surface::kStdoleFontIndex);
  }
}

// For a dispinterface the writer records IDispatch as base and sizes the function table
// as IDispatch's seven methods plus the events, so a loader would list those seven before
// the events. A dispinterface's record has no base and a table of its events only.
void MendEventsRecord(File* f, const Layout& l, const Written& w) {
  const int index = 1;  // IShotfeedEvents, second in library order
  Expect(l.typeCount == 6, "six types");
  const int32_t offset = f->Int(l.typeOffsets + 4 * index);
  Expect(offset >= 0, "type record offset");
  const std::size_t at = l.typeInfos + static_cast<std::size_t>(offset);
  const int16_t pointer = static_cast<int16_t>(sizeof(void*));
  const int16_t events = static_cast<int16_t>(sizeof(surface::kEvents) / sizeof(surface::kEvents[0]));
  Expect((f->Int(at + msft::kTypeKind) & 0xF) == TKIND_DISPATCH, "events record kind");
  Expect(f->Short(at + msft::kImplTypes) == 1, "events record base count");
  Expect(f->Short(at + msft::kVftSize) == (7 + events) * pointer, "events record table size");
  Expect(f->Int(at + msft::kBase) == static_cast<int32_t>(w.dispatch), "events record base");
  f->SetShort(at + msft::kVftSize, static_cast<int16_t>(events * pointer));
  f->SetInt(at + msft::kBase, -1);
}

// The writer sizes an enumeration like a pointer, 8 bytes on 64-bit Windows; its values
// are 4-byte integers there as everywhere.
void MendEnumerationSizes(File* f, const Layout& l) {
  const int first = 3;  // the enumerations follow the two interfaces and the coclass
  for (int index = first; index < first + 3; ++index) {
    const int32_t offset = f->Int(l.typeOffsets + 4 * index);
    Expect(offset >= 0, "type record offset");
    const std::size_t at = l.typeInfos + static_cast<std::size_t>(offset);
    Expect((f->Int(at + msft::kTypeKind) & 0xF) == TKIND_ENUM, "enumeration record kind");
    Expect(f->Int(at + msft::kInstanceSize) == static_cast<int32_t>(sizeof(void*)), "enumeration size");
    f->SetInt(at + msft::kInstanceSize, 4);
  }
}

void MendWrittenFile(const std::wstring& path, const Written& w) {
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(path.c_str(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw Failure("cannot read the written library");
  }
  File f(std::move(bytes));
  const Layout l = Read(f);
  MendFontReferences(&f, l, w);
  MendEventsRecord(&f, l, w);
  MendEnumerationSizes(&f, l);
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(f.bytes().data()), static_cast<std::streamsize>(f.bytes().size()));
  out.close();
  if (!out) throw Failure("cannot write the mended library");
}

void WriteWithPlatformWriter(const std::wstring& path, Written* written) {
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
  // The writer merges references to one type, so the second and third Font accessor
  // each reference a stand-in; MendFontReferences turns all three into type 32.
  refs.font[0] = AddRef(shotfeed.create.get(), stdole.font.get(), "Font");
  refs.font[1] = AddRef(shotfeed.create.get(), stdole.standIn[0].get(), "stand-in 1");
  refs.font[2] = AddRef(shotfeed.create.get(), stdole.standIn[1].get(), "stand-in 2");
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

  written->dispatch = dispatch;
  written->oleColor = refs.oleColor;
  for (int i = 0; i < 3; ++i) written->font[i] = refs.font[i];
  for (int i = 0; i < 2; ++i) written->standIn[i] = stdole.standInGuid[i];
}

}  // namespace

bool WriteTypeLibrary(const std::wstring& path, std::string* error) {
  const HRESULT init = CoInitialize(nullptr);
  bool ok = false;
  try {
    Check(init, "CoInitialize");
    Written written;
    WriteWithPlatformWriter(path, &written);
    MendWrittenFile(path, written);
    ok = true;
  } catch (const std::exception& e) {
    *error = e.what();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

}  // namespace typelib
