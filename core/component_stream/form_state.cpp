/*
 * Saves a form's state as a component stream and loads it back, with one table, kProperties,
 * driving both directions. WriteFormState walks the table in order, while ReadFormState looks up
 * each name it meets, so loading accepts any order. Each entry's reader checks the value's type
 * and range before storing it, and reports failures through a Context that carries the property's
 * name. Loading works on a copy of the current state: properties absent from the stream keep their
 * values, and an exception leaves the caller's state untouched.
 */
#include "core/component_stream/form_state.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "core/component_stream/component_writer.h"
#include "core/exception.h"
#include "typelib/surface.h"

namespace shotfeed::component_stream {

namespace {

// Has the same member names as surface::EnumConstant, so the templates NamedIn and WriteNamed work
// over either kind of table.
struct Named {
  const char* name;
  int64_t value;
};

// The class library's colour identifiers: standard colours, then system colours.
const Named kColors[] = {
    {"clBlack", 0x000000},   {"clMaroon", 0x000080},     {"clGreen", 0x008000},   {"clOlive", 0x008080},
    {"clNavy", 0x800000},    {"clPurple", 0x800080},     {"clTeal", 0x808000},    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},  {"clRed", 0x0000FF},        {"clLime", 0x00FF00},    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},    {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF},   {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},  {"clDefault", 0x20000000},
    {"clScrollBar", 0x80000000},           {"clBackground", 0x80000001},       {"clActiveCaption", 0x80000002},
    {"clInactiveCaption", 0x80000003},     {"clMenu", 0x80000004},             {"clWindow", 0x80000005},
    {"clWindowFrame", 0x80000006},         {"clMenuText", 0x80000007},         {"clWindowText", 0x80000008},
    {"clCaptionText", 0x80000009},         {"clActiveBorder", 0x8000000A},     {"clInactiveBorder", 0x8000000B},
    {"clAppWorkSpace", 0x8000000C},        {"clHighlight", 0x8000000D},        {"clHighlightText", 0x8000000E},
    {"clBtnFace", 0x8000000F},             {"clBtnShadow", 0x80000010},        {"clGrayText", 0x80000011},
    {"clBtnText", 0x80000012},             {"clInactiveCaptionText", 0x80000013}, {"clBtnHighlight", 0x80000014},
    {"cl3DDkShadow", 0x80000015},          {"cl3DLight", 0x80000016},          {"clInfoText", 0x80000017},
    {"clInfoBk", 0x80000018},              {"clHotLight", 0x8000001A},         {"clGradientActiveCaption", 0x8000001B},
    {"clGradientInactiveCaption", 0x8000001C}, {"clMenuHighlight", 0x8000001D}, {"clMenuBar", 0x8000001E},
};

// The character sets' identifiers as the platform's headers name them.
const Named kCharsets[] = {
    {"ANSI_CHARSET", 0},        {"DEFAULT_CHARSET", 1},     {"SYMBOL_CHARSET", 2},     {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128},  {"HANGEUL_CHARSET", 129},   {"JOHAB_CHARSET", 130},    {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},    {"ARABIC_CHARSET", 178},    {"BALTIC_CHARSET", 186},   {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},      {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
};

// Shared by StyleIn and WriteStyle, so that what is saved is recognised on loading.
const char kBold[] = "fsBold", kItalic[] = "fsItalic", kUnderline[] = "fsUnderline", kStrikeOut[] = "fsStrikeOut";

// The automation enumerations' constants name the form's byte values.
struct Constants {
  const surface::EnumConstant* constants;
  std::size_t count;
};
// Returns a view into the surface tables, not a copy. A name that is not found gives an empty
// table: values are then written as numbers, and any identifier read is refused.
Constants EnumerationConstants(const char* name) {
  for (const surface::Enumeration& e : surface::kEnumerations)
    if (std::strcmp(e.name, name) == 0) return {e.constants, e.count};
  return {nullptr, 0};
}
const Constants kBorderStyles = EnumerationConstants("TxActiveFormBorderStyle");
const Constants kPrintScales = EnumerationConstants("TxPrintScale");

// Properties of the class library's forms that this control does not carry: read, and
// their values dropped. Event handlers (On...) name methods of the program that wrote
// the stream and are dropped too.
const char* const kIgnored[] = {
    "Left", "Top", "ClientWidth", "ClientHeight", "Visible", "OldCreateOrder", "TextHeight", "TextWidth",
    "ActiveControl", "Align", "Anchors", "BiDiMode", "ParentBiDiMode", "Ctl3D", "Cursor", "DesignSize",
    "ExplicitLeft", "ExplicitTop", "ExplicitWidth", "ExplicitHeight", "Font.Pitch", "Font.Quality", "ParentFont",
    "HelpContext", "HelpKeyword", "HelpType", "Hint", "ShowHint", "ParentShowHint", "PopupMenu", "Position",
    "Tag", "Constraints.MaxHeight", "Constraints.MaxWidth", "Constraints.MinHeight", "Constraints.MinWidth",
};
// The dot belongs to the prefix: "Padding.Left" is dropped, but a property named just "Padding" is
// not.
const char* const kIgnoredGroups[] = {"HorzScrollBar.", "VertScrollBar.", "Padding."};

// Reading ---------------------------------------------------------------------------

struct Context {
  const char* property;
  // Borrowed, so a Context must not outlive the decoder it was made with; ReadFormState makes one
  // for each property it reads.
  const NarrowDecoder& decode;
};

// Marked as never returning, which lets BooleanIn and TextIn end in a failure without a return
// value.
[[noreturn]] void Fail(const Context& context, const std::string& what) {
  throw Exception("Property " + std::string(context.property) + ": " + what);
}

[[noreturn]] void WrongType(const Context& context, const Value& value, const char* expected) {
  Fail(context, std::string("expected ") + expected + ", found " + TagName(static_cast<uint8_t>(value.tag)));
}

bool IsInteger(const Value& value) noexcept {
  return value.tag == ValueTag::Int8 || value.tag == ValueTag::Int16 || value.tag == ValueTag::Int32 ||
         value.tag == ValueTag::Int64;
}

// Takes any integer tag, because a writer picks the width by the value. The bounds are compared in
// 64 bits, before callers narrow the result, so an Int64 value of 4294967297 is refused for Width
// instead of turning into 1.
int64_t IntegerIn(const Value& value, const Context& context, int64_t low, int64_t high) {
  if (!IsInteger(value)) WrongType(context, value, "an integer");
  if (value.integer < low || value.integer > high)
    Fail(context, std::to_string(value.integer) + " is out of range (" + std::to_string(low) + " to " +
                      std::to_string(high) + ")");
  return value.integer;
}

// Integers are not taken as booleans: a 0 or 1 raises the type error.
bool BooleanIn(const Value& value, const Context& context) {
  if (value.tag == ValueTag::True) return true;
  if (value.tag == ValueTag::False) return false;
  WrongType(context, value, "True or False");
}

// An identifier of `names`, or (for values without a name) the number itself.
template <class Entry>
int64_t NamedIn(const Value& value, const Context& context, const Entry* names, std::size_t count, int64_t low,
                int64_t high) {
  // An identifier has to be in the table and gives its value without a range check; low and high
  // apply to plain numbers only. The comparison is case-sensitive.
  if (value.tag == ValueTag::Ident) {
    for (std::size_t i = 0; i < count; ++i)
      if (value.bytes == names[i].name) return names[i].value;
    Fail(context, "unknown identifier " + value.bytes);
  }
  // Tested here as well as in IntegerIn, so that the message says an identifier would have done
  // too.
  if (!IsInteger(value)) WrongType(context, value, "an identifier or an integer");
  return IntegerIn(value, context, low, high);
}

// OLE_COLOR: any 32 bits; the class library writes them as a signed integer.
uint32_t ColorIn(const Value& value, const Context& context) {
  // The range spans both the signed and the unsigned reading of 32 bits, and the cast brings them
  // together: -2147483633 and 2147483663 both become 0x8000000F, clBtnFace.
  const int64_t color = NamedIn(value, context, kColors, std::size(kColors), INT32_MIN, UINT32_MAX);
  return static_cast<uint32_t>(color);
}

uint8_t ByteIn(const Value& value, const Context& context, const Constants& names) {
  // Numbers are held to 0 to 255, but named constants are not, so the values in the tables passed
  // here must fit a byte.
  return static_cast<uint8_t>(NamedIn(value, context, names.constants, names.count, 0, 255));
}

void AppendUtf16(std::u16string& text, uint32_t code) {
  if (code < 0x10000) {
    text.push_back(static_cast<char16_t>(code));
  } else {
    // Above 0xFFFF a character takes a surrogate pair. For U+1F600 the remainder is 0xF600: its
    // upper bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
    code -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::u16string FromUtf8(const std::string& bytes, const Context& context) {
  std::u16string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    // The number of continuation bytes the lead byte calls for, or -1 when it cannot start a
    // character. 80 to BF are continuation bytes themselves, and C0 and C1 could start only
    // overlong forms.
    int more = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
             : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
    // The bytes left include the lead, hence the <=: a lead that needs two more fails with two
    // bytes left. The negative case is tested first because the cast would make it huge. Past this
    // line, the loop below cannot run off the end of the string.
    if (more < 0 || bytes.size() - i <= static_cast<std::size_t>(more)) Fail(context, "the text is not valid UTF-8");
    // The mask keeps the lead's payload: five, four or three bits for one, two or three
    // continuation bytes. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    uint32_t code = more == 0 ? lead : lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) Fail(context, "the text is not valid UTF-8");
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by the number of continuation bytes, this catches overlong forms the lead byte alone
    // does not show: E0 80 80 decodes to 0, below the 0x800 that three bytes must reach.
    const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      Fail(context, "the text is not valid UTF-8");
    AppendUtf16(text, code);
    i += static_cast<std::size_t>(more) + 1;
  }
  return text;
}

std::u16string TextIn(const Value& value, const Context& context) {
  switch (value.tag) {
    case ValueTag::WString:
      return value.wide;
    case ValueTag::Utf8String:
      return FromUtf8(value.bytes, context);
    case ValueTag::String:
    case ValueTag::LString: {
      // Pure ASCII is widened directly. One byte of 0x80 or above sends the whole string to the
      // caller's decoder, since these two tags do not say which encoding they hold.
      bool ascii = true;
      for (char c : value.bytes) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
      if (ascii) return std::u16string(value.bytes.begin(), value.bytes.end());
      return context.decode(value.bytes);
    }
    default:
      WrongType(context, value, "text");
  }
}

void StyleIn(const Value& value, const Context& context, FontState& font) {
  if (value.tag != ValueTag::Set) WrongType(context, value, "a set");
  // The set replaces the whole style: a flag it does not name is switched off, and an empty set
  // clears all four. Without this, styles of the current state would survive a load.
  font.bold = font.italic = font.underline = font.strikeout = false;
  for (const std::string& element : value.set) {
    if (element == kBold) font.bold = true;
    else if (element == kItalic) font.italic = true;
    else if (element == kUnderline) font.underline = true;
    else if (element == kStrikeOut) font.strikeout = true;
    else Fail(context, "unknown font style " + element);
  }
}

// Writing ---------------------------------------------------------------------------

template <class Entry>
void WriteNamed(Writer& writer, int64_t value, const Entry* names, std::size_t count) {
  // The first entry with the value wins, so where two names share a value, the earlier is the one
  // saved.
  for (std::size_t i = 0; i < count; ++i)
    if (names[i].value == value) return writer.WriteIdent(names[i].name);
  // A value without a name goes out as a number. The colour 0x80000019 is not in the table and
  // becomes -2147483623, which ColorIn turns back into the same 32 bits.
  writer.WriteInteger(static_cast<int32_t>(value));
}

void WriteColor(Writer& writer, uint32_t color) {
  // The colour widens without a sign, so system colours such as 0x80000005 match the positive
  // values in the table.
  WriteNamed(writer, color, kColors, std::size(kColors));
}

void WriteStyle(Writer& writer, const FontState& font) {
  std::vector<std::string_view> style;
  if (font.bold) style.push_back(kBold);
  if (font.italic) style.push_back(kItalic);
  if (font.underline) style.push_back(kUnderline);
  if (font.strikeout) style.push_back(kStrikeOut);
  writer.WriteSet(style);
}

// The saved properties, in the order they are written ---------------------------------

struct Property {
  // The full dotted name as it stands in the stream, such as "Font.Name"; the stream has no nested
  // object for the font.
  const char* name;
  // Writes the value alone and exactly one of them; WriteFormState has already written the name.
  // Anything more would be read as the next property's name.
  void (*write)(Writer&, const FormState&);
  // Has to accept each tag that write can produce. It throws on a bad value, and the state it
  // fills is then discarded.
  void (*read)(const Value&, const Context&, FormState&);
};

constexpr int64_t kLargestExtent = 32767;  // the largest window the platform makes

const Property kProperties[] = {
    {"Width", [](Writer& w, const FormState& s) { w.WriteInteger(s.width); },
     [](const Value& v, const Context& c, FormState& s) { s.width = static_cast<int32_t>(IntegerIn(v, c, 0, kLargestExtent)); }},
    {"Height", [](Writer& w, const FormState& s) { w.WriteInteger(s.height); },
     [](const Value& v, const Context& c, FormState& s) { s.height = static_cast<int32_t>(IntegerIn(v, c, 0, kLargestExtent)); }},
    {"AutoScroll", [](Writer& w, const FormState& s) { w.WriteBoolean(s.autoScroll); },
     [](const Value& v, const Context& c, FormState& s) { s.autoScroll = BooleanIn(v, c); }},
    {"AutoSize", [](Writer& w, const FormState& s) { w.WriteBoolean(s.autoSize); },
     [](const Value& v, const Context& c, FormState& s) { s.autoSize = BooleanIn(v, c); }},
    {"AxBorderStyle",
     [](Writer& w, const FormState& s) { WriteNamed(w, s.axBorderStyle, kBorderStyles.constants, kBorderStyles.count); },
     [](const Value& v, const Context& c, FormState& s) { s.axBorderStyle = ByteIn(v, c, kBorderStyles); }},
    {"BorderWidth", [](Writer& w, const FormState& s) { w.WriteInteger(s.borderWidth); },
     [](const Value& v, const Context& c, FormState& s) { s.borderWidth = static_cast<int32_t>(IntegerIn(v, c, INT32_MIN, INT32_MAX)); }},
    {"Caption", [](Writer& w, const FormState& s) { w.WriteText(s.caption); },
     [](const Value& v, const Context& c, FormState& s) { s.caption = TextIn(v, c); }},
    {"Color", [](Writer& w, const FormState& s) { WriteColor(w, s.color); },
     [](const Value& v, const Context& c, FormState& s) { s.color = ColorIn(v, c); }},
    {"DoubleBuffered", [](Writer& w, const FormState& s) { w.WriteBoolean(s.doubleBuffered); },
     [](const Value& v, const Context& c, FormState& s) { s.doubleBuffered = BooleanIn(v, c); }},
    {"DropTarget", [](Writer& w, const FormState& s) { w.WriteBoolean(s.dropTarget); },
     [](const Value& v, const Context& c, FormState& s) { s.dropTarget = BooleanIn(v, c); }},
    {"Enabled", [](Writer& w, const FormState& s) { w.WriteBoolean(s.enabled); },
     [](const Value& v, const Context& c, FormState& s) { s.enabled = BooleanIn(v, c); }},
    {"Font.Charset", [](Writer& w, const FormState& s) { WriteNamed(w, s.font.charset, kCharsets, std::size(kCharsets)); },
     [](const Value& v, const Context& c, FormState& s) {
       // A character set without a name in the table passes as a number from 0 to 255, so the cast
       // loses nothing.
       s.font.charset = static_cast<uint8_t>(NamedIn(v, c, kCharsets, std::size(kCharsets), 0, 255));
     }},
    {"Font.Color", [](Writer& w, const FormState& s) { WriteColor(w, s.font.color); },
     [](const Value& v, const Context& c, FormState& s) { s.font.color = ColorIn(v, c); }},
    {"Font.Height", [](Writer& w, const FormState& s) { w.WriteInteger(s.font.height); },
     [](const Value& v, const Context& c, FormState& s) { s.font.height = static_cast<int32_t>(IntegerIn(v, c, INT32_MIN, INT32_MAX)); }},
    {"Font.Name", [](Writer& w, const FormState& s) { w.WriteText(s.font.name); },
     [](const Value& v, const Context& c, FormState& s) { s.font.name = TextIn(v, c); }},
    {"Font.Style", [](Writer& w, const FormState& s) { WriteStyle(w, s.font); },
     [](const Value& v, const Context& c, FormState& s) { StyleIn(v, c, s.font); }},
    {"HelpFile", [](Writer& w, const FormState& s) { w.WriteText(s.helpFile); },
     [](const Value& v, const Context& c, FormState& s) { s.helpFile = TextIn(v, c); }},
    {"KeyPreview", [](Writer& w, const FormState& s) { w.WriteBoolean(s.keyPreview); },
     [](const Value& v, const Context& c, FormState& s) { s.keyPreview = BooleanIn(v, c); }},
    {"PrintScale",
     [](Writer& w, const FormState& s) { WriteNamed(w, s.printScale, kPrintScales.constants, kPrintScales.count); },
     [](const Value& v, const Context& c, FormState& s) { s.printScale = ByteIn(v, c, kPrintScales); }},
    {"Scaled", [](Writer& w, const FormState& s) { w.WriteBoolean(s.scaled); },
     [](const Value& v, const Context& c, FormState& s) { s.scaled = BooleanIn(v, c); }},
    // As its setter: 0 (not scaled) or above 35.
    {"PixelsPerInch", [](Writer& w, const FormState& s) { w.WriteInteger(s.pixelsPerInch); },
     [](const Value& v, const Context& c, FormState& s) {
       // One range cannot express the gap between 0 and 36, so the gap has its own test: 0 and 36
       // pass, 1 and 35 do not.
       const int64_t ppi = IntegerIn(v, c, 0, INT32_MAX);
       if (ppi != 0 && ppi <= 35) Fail(c, std::to_string(ppi) + " is out of range (0, or 36 and above)");
       s.pixelsPerInch = static_cast<int32_t>(ppi);
     }},
};

// Null is an ordinary answer: the caller then asks Ignored whether the name may be dropped. A
// property in the table is therefore never treated as ignored.
const Property* FindProperty(const std::string& name) noexcept {
  for (const Property& property : kProperties)
    if (name == property.name) return &property;
  return nullptr;
}

bool Ignored(const std::string& name, const Value& value) noexcept {
  for (const char* ignored : kIgnored)
    if (name == ignored) return true;
  for (const char* group : kIgnoredGroups)
    if (name.compare(0, std::strlen(group), group) == 0 && name.size() > std::strlen(group)) return true;
  // The value has to be an identifier, so "OnClick" holding a number is still reported as unknown,
  // as is a property named just "On".
  return name.size() > 2 && name.compare(0, 2, "On") == 0 && value.tag == ValueTag::Ident;
}

}  // namespace

// A field added to the font has to be compared here as well, or two fonts that differ in it alone
// count as equal.
bool operator==(const FontState& a, const FontState& b) noexcept {
  return a.charset == b.charset && a.color == b.color && a.height == b.height && a.name == b.name &&
         a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strikeout == b.strikeout;
}

// Covers the fields that kProperties saves, with the font's compared by the operator above. A
// property added to the table needs its field here too.
bool operator==(const FormState& a, const FormState& b) noexcept {
  return a.width == b.width && a.height == b.height && a.autoScroll == b.autoScroll && a.autoSize == b.autoSize &&
         a.axBorderStyle == b.axBorderStyle && a.borderWidth == b.borderWidth && a.caption == b.caption &&
         a.color == b.color && a.doubleBuffered == b.doubleBuffered && a.dropTarget == b.dropTarget &&
         a.enabled == b.enabled && a.font == b.font && a.helpFile == b.helpFile && a.keyPreview == b.keyPreview &&
         a.printScale == b.printScale && a.scaled == b.scaled && a.pixelsPerInch == b.pixelsPerInch;
}

// Lays out the signature, class name, object name, name and value pairs, and two list ends. Any
// exception from the writer or the sink passes to the caller, and a sink failure can come after
// earlier bufferfuls have gone out.
void WriteFormState(const FormState& state, ByteSink& sink) {
  // Checked before the first byte goes out, so that a refused save leaves the host's
  // stream as it was.
  const std::pair<const char*, const std::u16string*> texts[] = {
      {"Caption", &state.caption}, {"Font.Name", &state.font.name}, {"HelpFile", &state.helpFile}};
  // Asks the same question WriteText will answer later, per text and in the form it would pick, so
  // the writer's own length check cannot stop the save halfway.
  for (const auto& [name, text] : texts)
    if (!Writer::TextFits(*text))
      throw Exception(std::string(name) + " is longer than " + std::to_string(kLargestText) + " bytes and cannot be saved");
  Writer writer(sink);
  writer.WriteSignature();
  writer.WriteShortString(kFormClassName);
  writer.WriteShortString(kFormObjectName);
  for (const Property& property : kProperties) {
    writer.WriteShortString(property.name);
    property.write(writer, state);
  }
  writer.WriteListEnd();  // properties
  writer.WriteListEnd();  // child components: none
  // Sends the last, partly filled buffer; a short form reaches the sink only here.
  writer.Flush();
}

// Returns the new state instead of changing `current`, so the caller can apply it after the whole
// component has proved readable.
LoadedForm ReadFormState(ByteSource& source, const FormState& current, const NarrowDecoder& decode,
                         AfterComponent after, ReaderLimits limits) {
  Reader reader(source, limits);
  reader.ReadSignature();
  const std::string className = reader.ReadShortString();
  // The comparison is exact, case included, and comes before any property is read.
  if (className != kFormClassName)
    throw Exception("The stream holds a " + className + ", not a " + kFormClassName);
  reader.ReadShortString();  // the object's name: any

  LoadedForm loaded{current, 0};
  while (!reader.EndOfList()) {
    const std::string name = reader.ReadShortString();
    // Read before the name is judged, because even a dropped value has to be passed to reach the
    // next name, and Ignored needs its tag.
    const Value value = reader.ReadValue();
    // Nothing tracks names already seen: when a property comes twice, both values are checked and
    // the later one stays.
    if (const Property* property = FindProperty(name)) {
      property->read(value, Context{property->name, decode}, loaded.state);
    } else if (!Ignored(name, value)) {
      throw Exception("Unknown property " + name);
    }
  }
  // The child list follows the properties at once, so its first byte must be the zero that ends
  // it.
  if (!reader.EndOfList()) throw Exception("The form's child list is not empty: child components are not read");
  // Checked only when the component should be the last thing in the source. Otherwise what follows
  // is the caller's, and no further read is made to look for it.
  if (after == AfterComponent::Nothing && !reader.AtEnd())
    throw Exception("Unexpected data after the end of the form");
  // Taken after the last read, since each one changes it. The buffer may hold bytes beyond the
  // form: if a 1000-byte stream is read in one go and the form takes 700, this is 300, the
  // distance the caller has to step back.
  loaded.unread = reader.Unread();
  return loaded;
}

}  // namespace shotfeed::component_stream
