/*
 * Encodes tags, numbers and text into a buffer that goes to the sink whenever it is full and more
 * bytes come. All output passes through Bytes. Callers supply the signature, names, values and
 * list ends in stream order, which is not checked here, and must finish with Flush, because
 * destroying a Writer does not send what is still buffered.
 */
#include "core/component_stream/component_writer.h"

#include <cstring>
#include <string>

#include "core/exception.h"

namespace shotfeed::component_stream {

namespace {

bool IsAscii(std::u16string_view text) noexcept {
  for (char16_t unit : text)
    if (unit >= 0x80) return false;
  return true;
}

uint32_t TextLength(std::size_t units, std::size_t unitSize) {
  // Units are compared with the divided limit, so no product can overflow. A wide text may have
  // half as many units as a narrow one.
  if (units > kLargestText / unitSize)
    throw Exception("A text is longer than " + std::to_string(kLargestText) + " bytes and cannot be saved");
  return static_cast<uint32_t>(units);
}

}  // namespace

void Writer::Flush() {
  if (used_ != 0 && !sink_.Write(buffer_, used_)) throw Exception("The stream cannot be written");
  used_ = 0;
}

void Writer::Bytes(const void* data, std::size_t size) {
  const uint8_t* from = static_cast<const uint8_t*>(data);
  while (size != 0) {
    // A full buffer waits for the next byte or for Flush. Writing 5000 bytes into an empty one
    // copies 4096, flushes, then copies 904.
    if (used_ == kBufferSize) Flush();
    const std::size_t part = size < kBufferSize - used_ ? size : kBufferSize - used_;
    std::memcpy(buffer_ + used_, from, part);
    used_ += part;
    from += part;
    size -= part;
  }
}

void Writer::Byte(uint8_t value) { Bytes(&value, 1); }

// Every number in the format is little-endian.
void Writer::Little(uint64_t value, int bytes) {
  // Lowest byte first: 0x1234 in two bytes goes out as 34 12.
  for (int i = 0; i < bytes; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
}

void Writer::Tag(ValueTag tag) { Byte(static_cast<uint8_t>(tag)); }

void Writer::WriteSignature() { Bytes(kSignature, sizeof kSignature); }

void Writer::WriteShortString(std::string_view name) {
  if (name.size() > 255) throw Exception("A name is longer than 255 bytes");
  Byte(static_cast<uint8_t>(name.size()));
  Bytes(name.data(), name.size());
}

// The same zero byte that the reader's EndOfList looks for.
void Writer::WriteListEnd() { Tag(ValueTag::Null); }

void Writer::WriteInt8(int8_t value) {
  Tag(ValueTag::Int8);
  Little(static_cast<uint8_t>(value), 1);
}

void Writer::WriteInt16(int16_t value) {
  Tag(ValueTag::Int16);
  Little(static_cast<uint16_t>(value), 2);
}

void Writer::WriteInt32(int32_t value) {
  Tag(ValueTag::Int32);
  Little(static_cast<uint32_t>(value), 4);
}

void Writer::WriteString(std::string_view bytes) {
  // Checked before the tag goes out, so a refused string leaves no tag without a value.
  if (bytes.size() > 255) throw Exception("A short string is longer than 255 bytes");
  Tag(ValueTag::String);
  WriteShortString(bytes);
}

void Writer::WriteLString(std::string_view bytes) {
  const uint32_t length = TextLength(bytes.size(), 1);
  Tag(ValueTag::LString);
  Little(length, 4);
  Bytes(bytes.data(), bytes.size());
}

void Writer::WriteWString(std::u16string_view text) {
  const uint32_t length = TextLength(text.size(), 2);
  Tag(ValueTag::WString);
  Little(length, 4);
  for (char16_t unit : text) Little(unit, 2);
}

void Writer::WriteIdent(std::string_view identifier) {
  if (identifier.size() > 255) throw Exception("An identifier is longer than 255 bytes");
  Tag(ValueTag::Ident);
  WriteShortString(identifier);
}

void Writer::WriteFalse() { Tag(ValueTag::False); }
void Writer::WriteTrue() { Tag(ValueTag::True); }

void Writer::WriteSet(const std::vector<std::string_view>& elements) {
  Tag(ValueTag::Set);
  for (std::string_view element : elements) WriteShortString(element);
  // The empty name is the terminator, so an empty element would end the set early.
  WriteShortString({});
}

void Writer::WriteInteger(int32_t value) {
  // 127 goes out as Int8, 128 as Int16 and 40000 as Int32.
  if (value >= INT8_MIN && value <= INT8_MAX)
    WriteInt8(static_cast<int8_t>(value));
  else if (value >= INT16_MIN && value <= INT16_MAX)
    WriteInt16(static_cast<int16_t>(value));
  else
    WriteInt32(value);
}

void Writer::WriteBoolean(bool value) {
  if (value)
    WriteTrue();
  else
    WriteFalse();
}

bool Writer::TextFits(std::u16string_view text) noexcept {
  // Has to follow WriteText's choice of form: other than ASCII, each unit costs two bytes, so half
  // as many fit.
  return text.size() <= (IsAscii(text) ? kLargestText : kLargestText / 2);
}

void Writer::WriteText(std::u16string_view text) {
  if (!IsAscii(text)) return WriteWString(text);
  // Narrowing loses nothing here, since each unit is below 0x80.
  std::string bytes(text.begin(), text.end());
  if (bytes.size() <= 255)
    WriteString(bytes);
  else
    WriteLString(bytes);
}

}  // namespace shotfeed::component_stream
