#include "surface_text.h"

#include <cstdio>

#include "surface.h"

namespace surface {
namespace {

std::string GuidText(const Guid& g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

std::string GuidInitializer(const Guid& g) {
  char text[120];
  std::snprintf(text, sizeof text,
                "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}",
                static_cast<unsigned>(g.data1), g.data2, g.data3, g.data4[0], g.data4[1],
                g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return text;
}

// The same spelling serves C++ and IDL: both know these automation type names.
std::string TypeName(const Param& p) {
  std::string name;
  switch (p.type) {
    case Type::VariantBool: name = "VARIANT_BOOL"; break;
    case Type::Long: name = "long"; break;
    case Type::Int: name = "int"; break;
    case Type::Short: name = "short"; break;
    case Type::Bstr: name = "BSTR"; break;
    case Type::OleColor: name = "OLE_COLOR"; break;
    case Type::Font: name = "IFontDisp"; break;
    case Type::Variant: name = "VARIANT"; break;
    case Type::Enum: name = p.enumName; break;
    case Type::Void: name = "void"; break;
  }
  for (int i = 0; i < p.pointer; ++i) name += '*';
  return name;
}

std::string MethodName(const Member& m) {
  switch (m.kind) {
    case Kind::Get: return std::string("get_") + m.name;
    case Kind::Put: return std::string("put_") + m.name;
    case Kind::PutRef: return std::string("putref_") + m.name;
    case Kind::Method: return m.name;
  }
  return m.name;
}

std::string ParamName(const Param& p) { return p.name ? p.name : "Value"; }

std::string Directions(const Param& p) {
  std::string text;
  auto add = [&](const char* word) { text += text.empty() ? word : std::string(", ") + word; };
  if (p.direction & In) add("in");
  if (p.direction & Out) add("out");
  if (p.direction & Retval) add("retval");
  return text;
}

std::string DispidText(int32_t id) {
  char text[24];
  if (id < 0) std::snprintf(text, sizeof text, "%d", static_cast<int>(id));
  else std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(id));
  return text;
}

}  // namespace

std::string TlbHeaderText() {
  std::string out;
  out += "// Generated from typelib/surface.h. Do not edit.\n";
  out += "#pragma once\n\n#include <windows.h>\n#include <ole2.h>\n#include <olectl.h>\n#include <ocidl.h>\n\n";
  out += "namespace ShotfeedProj_TLB {\n\n";
  out += "inline const GUID LIBID_ShotfeedProj = " + GuidInitializer(kLibid) + ";\n";
  out += "inline const GUID IID_IShotfeed = " + GuidInitializer(kIidIShotfeed) + ";\n";
  out += "inline const GUID DIID_IShotfeedEvents = " + GuidInitializer(kDiidIShotfeedEvents) + ";\n";
  out += "inline const GUID CLSID_FormShotfeed = " + GuidInitializer(kClsidFormShotfeed) + ";\n\n";
  char line[64];
  std::snprintf(line, sizeof line, "inline constexpr WORD LibraryMajorVersion = %u;\n", kMajor);
  out += line;
  std::snprintf(line, sizeof line, "inline constexpr WORD LibraryMinorVersion = %u;\n\n", kMinor);
  out += line;
  for (const Enumeration& e : kEnumerations) {
    out += "enum " + std::string(e.name) + " : int {\n";
    for (std::size_t i = 0; i < e.count; ++i)
      out += "  " + std::string(e.constants[i].name) + " = " + std::to_string(e.constants[i].value) + ",\n";
    out += "};\n\n";
  }
  out += "// The dual interface, in function-table order.\n";
  out += "struct " + std::string(kInterfaceName) + " : public IDispatch {\n";
  for (const Member& m : kMembers) {
    out += "  virtual HRESULT STDMETHODCALLTYPE " + MethodName(m) + "(";
    for (std::size_t i = 0; i < m.paramCount; ++i) {
      if (i) out += ", ";
      out += TypeName(m.params[i]) + " " + ParamName(m.params[i]);
    }
    out += ") = 0;\n";
  }
  out += "};\n\n";
  out += "// Dispatch IDs of the events.\n";
  out += "enum " + std::string(kEventsName) + "Dispids : DISPID {\n";
  for (const Event& e : kEvents) out += "  DISPID_" + std::string(e.name) + " = " + std::to_string(e.dispid) + ",\n";
  out += "};\n\n}  // namespace ShotfeedProj_TLB\n";
  return out;
}

std::string IdlText() {
  std::string out;
  out += "// ShotfeedProj type library. Generated from typelib/surface.h.\n";
  out += "// Compiles with MIDL and with widl; widl lacks two attributes MIDL keeps, see below.\n\n";
  out += "import \"oaidl.idl\";\nimport \"ocidl.idl\";\n\n";
  out += "#ifdef __WIDL__\n#define SHOTFEED_CONSTANT_HELP(text)\n#define SHOTFEED_DISPINTERFACE_VERSION\n#else\n";
  out += "#define SHOTFEED_CONSTANT_HELP(text) [helpstring(text)]\n#define SHOTFEED_DISPINTERFACE_VERSION version(1.0),\n";
  out += "#endif\n\n";
  out += "[\n  uuid(" + GuidText(kLibid) + "),\n  version(1.0),\n  helpstring(\"" + kLibraryHelp + "\"),\n  control\n]\n";
  out += "library " + std::string(kLibraryName) + "\n{\n  importlib(\"stdole2.tlb\");\n\n";
  out += "  interface IShotfeed;\n  dispinterface IShotfeedEvents;\n\n";
  for (const Enumeration& e : kEnumerations) {
    out += "  typedef [uuid(" + GuidText(e.guid) + "), version(1.0)]\n  enum " + e.name + "\n  {\n";
    for (std::size_t i = 0; i < e.count; ++i) {
      out += "    SHOTFEED_CONSTANT_HELP(\"" + std::string(e.constants[i].name) + "\") " + e.constants[i].name + " = " +
             std::to_string(e.constants[i].value) + (i + 1 < e.count ? ",\n" : "\n");
    }
    out += "  } " + std::string(e.name) + ";\n\n";
  }
  out += "  [\n    uuid(" + GuidText(kIidIShotfeed) + "),\n    version(1.0),\n    helpstring(\"" + kInterfaceHelp +
         "\"),\n    dual,\n    oleautomation\n  ]\n";
  out += "  interface IShotfeed : IDispatch\n  {\n";
  for (const Member& m : kMembers) {
    std::string attrs;
    if (m.kind == Kind::Get) attrs = "propget, ";
    if (m.kind == Kind::Put) attrs = "propput, ";
    if (m.kind == Kind::PutRef) attrs = "propputref, ";
    attrs += "id(" + DispidText(m.dispid) + ")";
    if (m.hidden) attrs += ", hidden";
    out += "    [" + attrs + "]\n    HRESULT _stdcall " + m.name + "(";
    for (std::size_t i = 0; i < m.paramCount; ++i) {
      if (i) out += ", ";
      out += "[" + Directions(m.params[i]) + "] " + TypeName(m.params[i]) + " " + ParamName(m.params[i]);
    }
    out += ");\n";
  }
  out += "  };\n\n";
  out += "  [\n    uuid(" + GuidText(kDiidIShotfeedEvents) + "),\n    SHOTFEED_DISPINTERFACE_VERSION\n    helpstring(\"" +
         kEventsHelp + "\")\n  ]\n";
  out += "  dispinterface IShotfeedEvents\n  {\n    properties:\n    methods:\n";
  for (const Event& e : kEvents) {
    out += "    [id(" + DispidText(e.dispid) + ")]\n    void " + e.name + "(";
    if (e.paramCount == 0) out += "void";
    for (std::size_t i = 0; i < e.paramCount; ++i) {
      if (i) out += ", ";
      out += "[" + Directions(e.params[i]) + "] " + TypeName(e.params[i]) + " " + ParamName(e.params[i]);
    }
    out += ");\n";
  }
  out += "  };\n\n";
  out += "  [\n    uuid(" + GuidText(kClsidFormShotfeed) + "),\n    version(1.0),\n    helpstring(\"" + kCoclassHelp +
         "\"),\n    control\n  ]\n";
  out += "  coclass FormShotfeed\n  {\n    [default] interface IShotfeed;\n    [default, source] dispinterface IShotfeedEvents;\n  };\n};\n";
  return out;
}

}  // namespace surface
