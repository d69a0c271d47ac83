// The control form's saved properties in the class library's component stream: a
// "TFormShotfeed" object whose property list holds the form's extent and every
// property that the automation surface carries and can set, in the class library's
// order (the extent first, then the published properties by name, then PixelsPerInch,
// which the class library writes after them), and an empty child list.
//
// Reading takes the whole component first and checks every value against the range the
// property's setter takes; only a stream that passes completely yields a state.
// Properties that the class library's forms publish but this control does not carry
// (position, text metrics, event handlers ...) are read and ignored. Properties that
// the stream does not name keep the values they had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/component_stream/byte_stream.h"
#include "core/component_stream/component_reader.h"

namespace shotfeed::component_stream {

inline constexpr char kFormClassName[] = "TFormShotfeed";
inline constexpr char kFormObjectName[] = "FormShotfeed";

struct FontState {
  uint8_t charset = 1;           // DEFAULT_CHARSET
  uint32_t color = 0x80000008;   // window text
  int32_t height = -13;          // pixels; negative: character height
  std::u16string name = u"MS Sans Serif";
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
};

// Colours are OLE_COLOR values: the high bit marks a system colour.
struct FormState {
  int32_t width = 0;   // pixels, the whole form
  int32_t height = 0;
  bool autoScroll = true;
  bool autoSize = false;
  uint8_t axBorderStyle = 1;  // afbSingle
  int32_t borderWidth = 0;
  std::u16string caption;
  uint32_t color = 0x8000000F;  // button face
  bool doubleBuffered = false;
  bool dropTarget = false;
  bool enabled = true;
  FontState font;
  std::u16string helpFile;
  bool keyPreview = false;
  uint8_t printScale = 1;  // poProportional
  bool scaled = true;
  int32_t pixelsPerInch = 96;  // what the form reads, also while not scaled
};

bool operator==(const FontState& a, const FontState& b) noexcept;
bool operator==(const FormState& a, const FormState& b) noexcept;
inline bool operator!=(const FormState& a, const FormState& b) noexcept { return !(a == b); }

// Text that the stream holds in a one-byte code page (String, LString values with bytes
// above 127), as UTF-16: the ANSI code page on Windows.
using NarrowDecoder = std::function<std::u16string(const std::string& bytes)>;

// What may follow the component. A host's stream may hold the host's own data after
// ours; a stream of our own must end with the component.
enum class AfterComponent { HostData, Nothing };

struct LoadedForm {
  FormState state;
  std::size_t unread = 0;  // bytes read from the source past the component's end
};

// Writes the whole component and flushes. Raises Exception when the sink fails.
void WriteFormState(const FormState& state, ByteSink& sink);

// Reads one component over `current`. Raises Exception, naming what was wrong, for a
// stream that is not entirely valid.
LoadedForm ReadFormState(ByteSource& source, const FormState& current, const NarrowDecoder& decode,
                         AfterComponent after, ReaderLimits limits = {});

}  // namespace shotfeed::component_stream
