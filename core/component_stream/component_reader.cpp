/*
 * Decodes a component stream one byte at a time. Fill brings in a bufferful, Peek checks the size
 * limit and the early end, and Byte takes what Peek has shown, so numbers, strings and skipped
 * values all pass the same two checks. ReadValue turns a tag into a Value and recurses through
 * list and collection bodies, whose contents are read only to get past them. The position never
 * moves back, so callers must ask for signature, names, values and list ends in the order the
 * stream holds them.
 */
#include "core/component_stream/component_reader.h"

#include <cstring>

#include "core/exception.h"

namespace shotfeed::component_stream {

namespace {

const char* const kTagNames[] = {
    "Null",   "List", "Int8",    "Int16", "Int32",      "Extended", "String", "Ident",
    "False",  "True", "Binary",  "Set",   "LString",    "Nil",      "Collection",
    "Single", "Currency", "Date", "WString", "Int64",   "UTF8String", "Double",
};

}  // namespace

const char* TagName(uint8_t tag) noexcept {
  return tag < sizeof kTagNames / sizeof kTagNames[0] ? kTagNames[tag] : "an unknown tag";
}

bool Reader::Fill() {
  // Refills only once the buffer is used up, so no unread byte is overwritten. A read of 0 bytes
  // means the end, not a failure.
  if (at_ < filled_) return true;
  std::size_t got = 0;
  if (!source_.Read(buffer_, sizeof buffer_, got)) throw Exception("The stream cannot be read");
  filled_ = got;
  at_ = 0;
  return got != 0;
}

uint8_t Reader::Byte() {
  // Peek throws before either counter moves and leaves the byte at at_ in the buffer.
  const uint8_t byte = Peek();
  ++consumed_;
  ++at_;
  return byte;
}

void Reader::Skip(std::size_t size) {
  while (size-- != 0) Byte();
}

// The size was checked against a limit by the caller; the string grows only with bytes
// that are really there.
std::string Reader::ReadBytes(std::size_t size) {
  std::string bytes;
  // A length of 10000 reserves just 4096 bytes here; the rest is allocated as bytes arrive.
  bytes.reserve(size < sizeof buffer_ ? size : sizeof buffer_);
  while (bytes.size() < size) bytes.push_back(static_cast<char>(Byte()));
  return bytes;
}

uint64_t Reader::Little(int bytes) {
  uint64_t value = 0;
  // Widened before the shift, since the eighth byte moves up by 56 bits. The bytes 34 12 give
  // 0x1234.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(Byte()) << (8 * i);
  return value;
}

// A length in units of `unitSize` bytes, checked before anything is taken for it.
std::size_t Reader::Length32(const char* what, std::size_t unitSize) {
  const uint32_t length = static_cast<uint32_t>(Little(4));
  // Dividing the limit avoids multiplying the length, which could wrap in a 32-bit size_t:
  // 0x80000001 units of 2 bytes would come out as 2.
  if (length > limits_.text / unitSize)
    throw Exception(std::string(what) + " value is longer than " + std::to_string(limits_.text) + " bytes");
  return length;
}

void Reader::ReadSignature() {
  uint8_t signature[sizeof kSignature];
  for (uint8_t& byte : signature) byte = Byte();
  if (std::memcmp(signature, kSignature, sizeof kSignature) != 0)
    throw Exception("The data is not a component stream: it does not begin with TPF0");
}

std::string Reader::ReadShortString() { return ReadBytes(Byte()); }

uint8_t Reader::Peek() {
  if (consumed_ >= limits_.total)
    throw Exception("The component stream is longer than " + std::to_string(limits_.total) + " bytes");
  if (!Fill()) throw Exception("The component stream ends early");
  return buffer_[at_];
}

bool Reader::EndOfList() {
  if (Peek() != 0) return false;
  Byte();
  return true;
}

// Asks Fill rather than Peek, so that the end is an answer instead of an exception, and a
// component of exactly the limit's size can still be tested. It may fetch another bufferful, which
// Unread then counts.
bool Reader::AtEnd() { return !Fill(); }

Value Reader::ReadValue() { return ReadValue(0); }

Value Reader::ReadValue(int depth) {
  Value value;
  const uint8_t tag = Byte();
  value.tag = static_cast<ValueTag>(tag);
  switch (value.tag) {
    case ValueTag::Int8:
      // The signed cast extends the sign: the byte FF becomes -1, not 255.
      value.integer = static_cast<int8_t>(Little(1));
      break;
    case ValueTag::Int16:
      value.integer = static_cast<int16_t>(Little(2));
      break;
    case ValueTag::Int32:
      value.integer = static_cast<int32_t>(Little(4));
      break;
    case ValueTag::Int64:
      value.integer = static_cast<int64_t>(Little(8));
      break;
    case ValueTag::String:
    case ValueTag::Ident:
      value.bytes = ReadShortString();
      break;
    case ValueTag::LString:
    case ValueTag::Utf8String:
      value.bytes = ReadBytes(Length32(TagName(tag), 1));
      break;
    case ValueTag::WString: {
      const std::size_t units = Length32("WString", 2);
      value.wide.reserve(units < sizeof buffer_ ? units : sizeof buffer_);
      while (value.wide.size() < units) value.wide.push_back(static_cast<char16_t>(Little(2)));
      break;
    }
    case ValueTag::Set:
      // A set has no count; an empty name, a single zero length byte, ends it.
      for (std::string element = ReadShortString(); !element.empty(); element = ReadShortString())
        value.set.push_back(std::move(element));
      break;
    case ValueTag::False:
    case ValueTag::True:
    case ValueTag::Nil:
    case ValueTag::Null:
      break;
    case ValueTag::Single:
      Skip(4);
      break;
    case ValueTag::Currency:
    case ValueTag::Date:
    case ValueTag::Double:
      Skip(8);
      break;
    case ValueTag::Extended:
      Skip(10);
      break;
    case ValueTag::Binary:
      Skip(static_cast<uint32_t>(Little(4)));  // within the total limit, taking no memory
      break;
    case ValueTag::List:
      ReadListBody(depth + 1);
      break;
    case ValueTag::Collection:
      ReadCollectionBody(depth + 1);
      break;
    default:
      throw Exception("The component stream holds an unknown value tag " + std::to_string(tag));
  }
  return value;
}

void Reader::ReadListBody(int depth) {
  // Tested before going deeper, which bounds the recursion: with a limit of 16, the sixteenth
  // level is read and the seventeenth throws.
  if (depth > limits_.depth) throw Exception("Values are nested deeper than " + std::to_string(limits_.depth));
  while (!EndOfList()) ReadValue(depth);
}

// Items, each with an optional integer index and a property list.
void Reader::ReadCollectionBody(int depth) {
  if (depth > limits_.depth) throw Exception("Values are nested deeper than " + std::to_string(limits_.depth));
  while (!EndOfList()) {
    const auto next = static_cast<ValueTag>(Peek());
    // Peek leaves the tag in place, so ReadValue can take the whole index, which is then dropped.
    if (next == ValueTag::Int8 || next == ValueTag::Int16 || next == ValueTag::Int32) ReadValue(depth);
    if (Byte() != static_cast<uint8_t>(ValueTag::List)) throw Exception("A collection item has no property list");
    while (!EndOfList()) {
      ReadShortString();
      ReadValue(depth);
    }
  }
}

}  // namespace shotfeed::component_stream
