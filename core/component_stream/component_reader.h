// Reads the class library's binary component stream through a 4096-byte buffer. Every
// length is checked against the reader's limits before memory is taken, and the whole
// stream against its size limit; what breaks a rule raises Exception with a message
// that names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/component_stream/byte_stream.h"
#include "core/component_stream/value_tag.h"

namespace shotfeed::component_stream {

struct ReaderLimits {
  std::size_t total = 1 << 20;  // bytes of the whole component
  std::size_t text = kLargestText;  // bytes of one string value
  int depth = 16;               // lists and collections inside one another
};

// One value. Scalars keep their contents; lists, collections and the numeric kinds
// that no saved property uses are read past and keep only their tag.
struct Value {
  ValueTag tag = ValueTag::Null;
  int64_t integer = 0;            // Int8, Int16, Int32, Int64
  std::string bytes;              // String, LString, Ident, Utf8String (as UTF-8)
  std::u16string wide;            // WString
  std::vector<std::string> set;   // Set
};

class Reader {
 public:
  Reader(ByteSource& source, ReaderLimits limits = {}) noexcept : source_(source), limits_(limits) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // "TPF0", or "The data is not a component stream".
  void ReadSignature();
  // A length byte and that many bytes.
  std::string ReadShortString();
  // True, having read it, when the next byte ends a list.
  bool EndOfList();
  // A tag and its value.
  Value ReadValue();

  // Whether the source holds no byte after those read so far.
  bool AtEnd();
  // Bytes taken from the source but not read: a host's stream gets them back.
  std::size_t Unread() const noexcept { return filled_ - at_; }

 private:
  Value ReadValue(int depth);
  void ReadListBody(int depth);
  void ReadCollectionBody(int depth);
  void Skip(std::size_t size);
  std::string ReadBytes(std::size_t size);
  uint64_t Little(int bytes);
  uint8_t Peek();
  uint8_t Byte();
  std::size_t Length32(const char* what, std::size_t unitSize);
  bool Fill();

  ByteSource& source_;
  ReaderLimits limits_;
  uint8_t buffer_[4096];
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
  std::size_t consumed_ = 0;  // bytes of the component read so far, the buffer's included
};

}  // namespace shotfeed::component_stream
