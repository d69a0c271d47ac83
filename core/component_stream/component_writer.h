// Writes the class library's binary component stream through a 4096-byte buffer. Each
// value tag has its own routine, the mirror of the reader's; WriteInteger and
// WriteText pick the tag the class library picks for the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/component_stream/byte_stream.h"
#include "core/component_stream/value_tag.h"

namespace shotfeed::component_stream {

inline constexpr std::size_t kBufferSize = 4096;

class Writer {
 public:
  explicit Writer(ByteSink& sink) noexcept : sink_(sink) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void WriteSignature();
  // Names: class, object and property names, set elements. At most 255 bytes.
  void WriteShortString(std::string_view name);
  // Ends a property list, a child list or a list value.
  void WriteListEnd();

  void WriteInt8(int8_t value);
  void WriteInt16(int16_t value);
  void WriteInt32(int32_t value);
  void WriteString(std::string_view bytes);   // up to 255 bytes
  void WriteLString(std::string_view bytes);  // any length
  void WriteWString(std::u16string_view text);
  void WriteIdent(std::string_view identifier);
  void WriteFalse();
  void WriteTrue();
  void WriteSet(const std::vector<std::string_view>& elements);

  // The smallest integer tag that holds the value.
  void WriteInteger(int32_t value);
  void WriteBoolean(bool value);
  // Text of ASCII characters as String or LString; any other as WString, which
  // readers of every version of the format take for a text property.
  void WriteText(std::u16string_view text);
  // Whether WriteText takes `text`: at most kLargestText bytes in the form it picks.
  static bool TextFits(std::u16string_view text) noexcept;

  // Hands the buffered bytes to the sink. Raises Exception when the sink fails.
  void Flush();

 private:
  void Tag(ValueTag tag);
  void Bytes(const void* data, std::size_t size);
  void Byte(uint8_t value);
  void Little(uint64_t value, int bytes);

  ByteSink& sink_;
  uint8_t buffer_[kBufferSize];
  std::size_t used_ = 0;
};

}  // namespace shotfeed::component_stream
