// The automation surface of the control, written once. The type library writer,
// the identifier header ShotfeedProj_TLB.h and the shipped ShotfeedProj.idl are
// all produced from these tables, so none of them can drift from the others.
// Portable: no Windows header, so both the native generator and the Windows
// type-library writer include it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace surface {

// Laid out field for field like the Windows GUID, but declared here because no Windows header is
// included. GuidText prints it in the registry grouping, so kStdoleLibid becomes
// 00020430-0000-0000-C000-000000000046.
struct Guid {
  uint32_t data1;
  uint16_t data2, data3;
  // Kept as single bytes in printed order: the first two form the fourth group of the text, the
  // other six the last group.
  uint8_t data4[8];
};

// Automation types used by the surface; `pointer` counts the levels of indirection.
enum class Type { VariantBool, Long, Int, Short, Bstr, OleColor, Font, Variant, Enum, Void };

// Bit flags, so one parameter can carry several. Directions tests each bit in turn: In | Out is 3
// and gives "in, out". The enum is unscoped so that values can be joined with | without a cast.
enum Direction : unsigned { In = 1, Out = 2, Retval = 4 };

// The tables below fill this by position, so a change in the order of the fields means rewriting
// every row.
struct Param {
  // A null name is allowed: ParamName writes "Value" in its place in both text outputs.
  const char* name;  // nullptr: the unnamed value of a put accessor
  Type type;
  // TypeName adds one '*' for each level. Font stands for the interface itself, so 1 gives
  // IFontDisp* and 2 gives IFontDisp**.
  int pointer;       // 0, 1 or 2
  // TypeName copies this into a std::string when the type is Enum, so it must not be null there.
  // It must also match a name in kEnumerations, or the generated text refers to an undeclared
  // type.
  const char* enumName;  // for Type::Enum
  unsigned direction;
};

// Selects the get_, put_ or putref_ prefix in the C++ header and propget, propput or propputref in
// the IDL. A Method gets neither, and its name is written as it stands.
enum class Kind { Get, Put, PutRef, Method };

// One row is one function in the table, not one property: a readable and writable property takes
// two rows with the same name and dispid, and Font takes three.
struct Member {
  // The text generators never read this number; they emit rows in array order. The order of the
  // rows must therefore agree with the slots, or callers would reach the wrong function.
  int slot;
  const char* name;
  // Signed, because the standard IDs are negative. DispidText writes those in decimal, such as
  // -518, and the others as eight hex digits, so 16 becomes 0x00000010.
  int32_t dispid;
  Kind kind;
  // Only adds an attribute to the IDL. The C++ header still declares a hidden member, since
  // leaving it out would shift the functions after it.
  bool hidden;
  // Points to a static array that the row does not own; null goes with a count of 0.
  const Param* params;
  std::size_t paramCount;
};

struct EnumConstant {
  const char* name;
  int32_t value;
};

struct Enumeration {
  const char* name;
  // Written to the IDL only; the C++ header declares the enumeration without it.
  Guid guid;
  const EnumConstant* constants;
  std::size_t count;
};

// There is no slot or kind because events are delivered through IDispatch::Invoke and identified
// by dispid alone.
struct Event {
  const char* name;
  // Numbered separately from the members of IShotfeed, so 1 can be both Visible and OnActivate.
  // The numbers have gaps and are not positions in the table.
  int32_t dispid;
  const Param* params;
  std::size_t paramCount;
};

// Library.
inline constexpr const char* kLibraryName = "ShotfeedProj";
inline constexpr Guid kLibid = {0x36BE7A86, 0x7F68, 0x4CF9, {0xA7, 0xCD, 0x82, 0x78, 0x89, 0x65, 0xCA, 0x2E}};
// TlbHeaderText prints these two numbers, while IdlText spells version(1.0) in its own text, so a
// new version touches both places.
inline constexpr uint16_t kMajor = 1, kMinor = 0;
inline constexpr uint32_t kLibraryLcid = 0;       // neutral
inline constexpr uint32_t kNamesLcid = 0x0409;    // locale the names are written for
inline constexpr uint16_t kLibraryFlags = 0x2;    // LIBFLAG_FCONTROL
inline constexpr const char* kLibraryHelp = "ShotfeedProj Library";

// stdole2.tlb, from which IDispatch, OLE_COLOR and Font are taken.
inline constexpr Guid kStdoleLibid = {0x00020430, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr uint16_t kStdoleMajor = 2, kStdoleMinor = 0;
inline constexpr Guid kIidIDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kOleColorGuid = {0x66504301, 0xBE0F, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
// A position in stdole2.tlb rather than a GUID, so it has meaning only for that library.
inline constexpr int kStdoleFontIndex = 32;  // the alias Font, which stands for IFontDisp

// IShotfeed.
inline constexpr const char* kInterfaceName = "IShotfeed";
// Compiled clients rely on this ID to promise one exact function table. Changing the order or
// signatures of kMembers calls for a new ID.
inline constexpr Guid kIidIShotfeed = {0x084D0983, 0xD0B9, 0x4197, {0xA8, 0xEF, 0x43, 0x15, 0x96, 0x75, 0xEF, 0x7D}};
inline constexpr const char* kInterfaceHelp = "Dispatch interface for Shotfeed Control";
// The sum of 0x40 for dual, 0x100 for OLE automation and 0x1000 for dispatchable.
inline constexpr uint16_t kInterfaceFlags = 0x1140;  // dual, OLE automation, dispatchable
// IUnknown takes slots 0 to 2 and IDispatch 3 to 6. The first row of kMembers must start here.
inline constexpr int kFirstSlot = 7;                 // after IUnknown and IDispatch

// IShotfeedEvents.
inline constexpr const char* kEventsName = "IShotfeedEvents";
inline constexpr Guid kDiidIShotfeedEvents = {0xED1BD947, 0x9E4D, 0x409F, {0xBA, 0xCE, 0x45, 0xCC, 0x37, 0x41, 0x93, 0x99}};
inline constexpr const char* kEventsHelp = "Events interface for Shotfeed Control";
inline constexpr uint16_t kEventsFlags = 0x1000;  // dispatchable

// FormShotfeed.
inline constexpr const char* kCoclassName = "FormShotfeed";
inline constexpr Guid kClsidFormShotfeed = {0x3A571AF4, 0xE066, 0x49AC, {0x9C, 0xAA, 0x10, 0x98, 0xB0, 0xCA, 0x1A, 0x20}};
inline constexpr const char* kCoclassHelp = "Shotfeed Control";
// 0x2 for can create plus 0x20 for control. Type flags and library flags are separate sets: in
// kLibraryFlags it is 0x2 that means control.
inline constexpr uint16_t kCoclassFlags = 0x22;  // can create, control

// The platform's standard IDs for these properties, by which a container can recognise them
// whatever their names. They are written as numbers because olectl.h is not included here.
inline constexpr int32_t kDispidCaption = -518, kDispidBackColor = -501, kDispidFont = -512, kDispidEnabled = -514;

namespace detail {
// A getter's real return value is its HRESULT, so the property's value leaves through a pointer
// marked with both flags, 2 | 4 = 6.
inline constexpr unsigned OutRet = Out | Retval;
// These arrays are shared between rows: a change here alters every boolean getter at once.
inline constexpr Param kGetBool[] = {{"Value", Type::VariantBool, 1, nullptr, OutRet}};
inline constexpr Param kPutBool[] = {{nullptr, Type::VariantBool, 0, nullptr, In}};
inline constexpr Param kGetLong[] = {{"Value", Type::Long, 1, nullptr, OutRet}};
inline constexpr Param kPutLong[] = {{nullptr, Type::Long, 0, nullptr, In}};
inline constexpr Param kGetBstr[] = {{"Value", Type::Bstr, 1, nullptr, OutRet}};
inline constexpr Param kPutBstr[] = {{nullptr, Type::Bstr, 0, nullptr, In}};
inline constexpr Param kGetColor[] = {{"Value", Type::OleColor, 1, nullptr, OutRet}};
inline constexpr Param kPutColor[] = {{nullptr, Type::OleColor, 0, nullptr, In}};
inline constexpr Param kGetFont[] = {{"Value", Type::Font, 2, nullptr, OutRet}};
// One level less than the getter: the caller hands over the interface pointer itself, IFontDisp*.
inline constexpr Param kPutFont[] = {{nullptr, Type::Font, 1, nullptr, In}};
// Takes IFontDisp**, so putref_Font differs from put_Font in its signature as well as its name.
inline constexpr Param kPutRefFont[] = {{nullptr, Type::Font, 2, nullptr, In}};
inline constexpr Param kGetBorder[] = {{"Value", Type::Enum, 1, "TxActiveFormBorderStyle", OutRet}};
inline constexpr Param kPutBorder[] = {{nullptr, Type::Enum, 0, "TxActiveFormBorderStyle", In}};
inline constexpr Param kGetScale[] = {{"Value", Type::Enum, 1, "TxPrintScale", OutRet}};
inline constexpr Param kPutScale[] = {{nullptr, Type::Enum, 0, "TxPrintScale", In}};
inline constexpr Param kType[] = {{"Type", Type::Int, 0, nullptr, In}};
inline constexpr Param kHeight[] = {{"Height", Type::Int, 0, nullptr, In}};
inline constexpr Param kWidth[] = {{"Width", Type::Int, 0, nullptr, In}};
// State is Out without Retval, so it stays an argument that the caller supplies as a VARIANT* and
// does not become the result of the call.
inline constexpr Param kConnect[] = {{"Interval", Type::Int, 0, nullptr, In}, {"State", Type::Variant, 1, nullptr, Out}};
inline constexpr Param kState[] = {{"State", Type::Variant, 1, nullptr, Out}};
inline constexpr Param kSaveToFile[] = {{"Patch", Type::Bstr, 0, nullptr, In}, {"State", Type::Variant, 1, nullptr, Out}};
inline constexpr Param kQuery[] = {{"Query", Type::Bstr, 0, nullptr, In}};
inline constexpr Param kLogin[] = {{"Login", Type::Bstr, 0, nullptr, In}};
inline constexpr Param kPassword[] = {{"Password", Type::Bstr, 0, nullptr, In}};
// In | Out through a pointer lets an event handler replace the key as well as read it. The IDL
// shows it as [in, out] short* Key.
inline constexpr Param kKey[] = {{"Key", Type::Short, 1, nullptr, In | Out}};
// Expands to two initialisers, the pointer and the count, so kConnect yields a count of 2. It
// needs the array itself: on a pointer, sizeof would give a wrong count.
#define SURFACE_PARAMS(p) p, sizeof(p) / sizeof(p[0])
// With a count of 0 the generators' loops never touch the null pointer. Methods get empty
// brackets, and events get (void) in the IDL.
#define SURFACE_NONE nullptr, 0
}  // namespace detail

// The members of IShotfeed in function-table order.
inline constexpr Member kMembers[] = {
    {7, "Visible", 1, Kind::Get, true, SURFACE_PARAMS(detail::kGetBool)},
    {8, "Visible", 1, Kind::Put, true, SURFACE_PARAMS(detail::kPutBool)},
    {9, "AutoScroll", 2, Kind::Get, false, SURFACE_PARAMS(detail::kGetBool)},
    {10, "AutoScroll", 2, Kind::Put, false, SURFACE_PARAMS(detail::kPutBool)},
    {11, "AutoSize", 3, Kind::Get, false, SURFACE_PARAMS(detail::kGetBool)},
    {12, "AutoSize", 3, Kind::Put, false, SURFACE_PARAMS(detail::kPutBool)},
    {13, "AxBorderStyle", 4, Kind::Get, false, SURFACE_PARAMS(detail::kGetBorder)},
    {14, "AxBorderStyle", 4, Kind::Put, false, SURFACE_PARAMS(detail::kPutBorder)},
    {15, "BorderWidth", 5, Kind::Get, false, SURFACE_PARAMS(detail::kGetLong)},
    {16, "BorderWidth", 5, Kind::Put, false, SURFACE_PARAMS(detail::kPutLong)},
    {17, "Caption", kDispidCaption, Kind::Get, false, SURFACE_PARAMS(detail::kGetBstr)},
    {18, "Caption", kDispidCaption, Kind::Put, false, SURFACE_PARAMS(detail::kPutBstr)},
    {19, "Color", kDispidBackColor, Kind::Get, false, SURFACE_PARAMS(detail::kGetColor)},
    {20, "Color", kDispidBackColor, Kind::Put, false, SURFACE_PARAMS(detail::kPutColor)},
    {21, "Font", kDispidFont, Kind::Get, false, SURFACE_PARAMS(detail::kGetFont)},
    {22, "Font", kDispidFont, Kind::Put, false, SURFACE_PARAMS(detail::kPutFont)},
    {23, "Font", kDispidFont, Kind::PutRef, false, SURFACE_PARAMS(detail::kPutRefFont)},
    {24, "KeyPreview", 6, Kind::Get, false, SURFACE_PARAMS(detail::kGetBool)},
    {25, "KeyPreview", 6, Kind::Put, false, SURFACE_PARAMS(detail::kPutBool)},
    {26, "PixelsPerInch", 7, Kind::Get, false, SURFACE_PARAMS(detail::kGetLong)},
    {27, "PixelsPerInch", 7, Kind::Put, false, SURFACE_PARAMS(detail::kPutLong)},
    {28, "PrintScale", 8, Kind::Get, false, SURFACE_PARAMS(detail::kGetScale)},
    {29, "PrintScale", 8, Kind::Put, false, SURFACE_PARAMS(detail::kPutScale)},
    {30, "Scaled", 9, Kind::Get, false, SURFACE_PARAMS(detail::kGetBool)},
    {31, "Scaled", 9, Kind::Put, false, SURFACE_PARAMS(detail::kPutBool)},
    {32, "Active", 10, Kind::Get, true, SURFACE_PARAMS(detail::kGetBool)},
    {33, "DropTarget", 11, Kind::Get, true, SURFACE_PARAMS(detail::kGetBool)},
    {34, "DropTarget", 11, Kind::Put, true, SURFACE_PARAMS(detail::kPutBool)},
    {35, "HelpFile", 12, Kind::Get, true, SURFACE_PARAMS(detail::kGetBstr)},
    {36, "HelpFile", 12, Kind::Put, true, SURFACE_PARAMS(detail::kPutBstr)},
    {37, "DoubleBuffered", 13, Kind::Get, true, SURFACE_PARAMS(detail::kGetBool)},
    {38, "DoubleBuffered", 13, Kind::Put, true, SURFACE_PARAMS(detail::kPutBool)},
    {39, "AlignDisabled", 14, Kind::Get, true, SURFACE_PARAMS(detail::kGetBool)},
    {40, "VisibleDockClientCount", 15, Kind::Get, true, SURFACE_PARAMS(detail::kGetLong)},
    {41, "Enabled", kDispidEnabled, Kind::Get, true, SURFACE_PARAMS(detail::kGetBool)},
    {42, "Enabled", kDispidEnabled, Kind::Put, true, SURFACE_PARAMS(detail::kPutBool)},
    {43, "SetSource", 16, Kind::Method, false, SURFACE_PARAMS(detail::kType)},
    {44, "SetHeight", 17, Kind::Method, false, SURFACE_PARAMS(detail::kHeight)},
    {45, "SetWidth", 18, Kind::Method, false, SURFACE_PARAMS(detail::kWidth)},
    {46, "Connect", 19, Kind::Method, false, SURFACE_PARAMS(detail::kConnect)},
    {47, "Pause", 20, Kind::Method, false, SURFACE_NONE},
    {48, "ObtainData", 21, Kind::Method, false, SURFACE_PARAMS(detail::kState)},
    {49, "SaveToFile", 22, Kind::Method, false, SURFACE_PARAMS(detail::kSaveToFile)},
    {50, "ClearData", 23, Kind::Method, false, SURFACE_NONE},
    {51, "Ping", 24, Kind::Method, false, SURFACE_PARAMS(detail::kState)},
    {52, "Continue", 25, Kind::Method, false, SURFACE_NONE},
    {53, "DeConnect", 26, Kind::Method, false, SURFACE_NONE},
    {54, "Refresh", 27, Kind::Method, false, SURFACE_NONE},
    {55, "SetHttpQuery", 28, Kind::Method, false, SURFACE_PARAMS(detail::kQuery)},
    {56, "SetLogin", 29, Kind::Method, false, SURFACE_PARAMS(detail::kLogin)},
    {57, "SetPassword", 30, Kind::Method, false, SURFACE_PARAMS(detail::kPassword)},
};

// The events of IShotfeedEvents in their order.
inline constexpr Event kEvents[] = {
    {"OnActivate", 1, SURFACE_NONE},   {"OnClick", 2, SURFACE_NONE},
    {"OnCreate", 3, SURFACE_NONE},     {"OnDblClick", 5, SURFACE_NONE},
    {"OnDestroy", 6, SURFACE_NONE},    {"OnDeactivate", 7, SURFACE_NONE},
    {"OnKeyPress", 11, SURFACE_PARAMS(detail::kKey)}, {"OnPaint", 16, SURFACE_NONE},
};

namespace detail {
// The C++ header emits unscoped enums in one namespace, so constant names must be unique across
// all the enumerations, not just within one.
inline constexpr EnumConstant kBorderStyles[] = {{"afbNone", 0}, {"afbSingle", 1}, {"afbSunken", 2}, {"afbRaised", 3}};
inline constexpr EnumConstant kPrintScales[] = {{"poNone", 0}, {"poProportional", 1}, {"poPrintToFit", 2}};
inline constexpr EnumConstant kMouseButtons[] = {{"mbLeft", 0}, {"mbRight", 1}, {"mbMiddle", 2}};
}  // namespace detail

// The enumerations, in library order; each constant carries its own name as help string
// and member IDs 0x40000000 upwards.
inline constexpr Enumeration kEnumerations[] = {
    {"TxActiveFormBorderStyle", {0x25DB3C4D, 0x7A06, 0x4050, {0xAF, 0x94, 0x98, 0xC5, 0x95, 0x72, 0x79, 0x9F}}, SURFACE_PARAMS(detail::kBorderStyles)},
    {"TxPrintScale", {0x99D28778, 0xE528, 0x4D81, {0x8B, 0x26, 0x01, 0x38, 0xC8, 0x7D, 0x65, 0xB5}}, SURFACE_PARAMS(detail::kPrintScales)},
    {"TxMouseButton", {0x605BC4C7, 0x52A3, 0x4DB5, {0x88, 0xEF, 0x39, 0x90, 0xB0, 0xFD, 0x59, 0xDC}}, SURFACE_PARAMS(detail::kMouseButtons)},
};
// Neither text output prints these IDs; the header and the IDL give only the constants' names and
// values.
inline constexpr int32_t kFirstEnumMemberId = 0x40000000;

#undef SURFACE_PARAMS
#undef SURFACE_NONE

}  // namespace surface
