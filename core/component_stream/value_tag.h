// The value tags of the class library's binary component stream. 0 to 20 are numbered
// alike in every published description of the format; 21 is a double here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace shotfeed::component_stream {

enum class ValueTag : uint8_t {
  Null = 0,  // end of a list
  List = 1,
  Int8 = 2,
  Int16 = 3,
  Int32 = 4,
  Extended = 5,  // 10-byte float
  String = 6,    // 1-byte length, then bytes
  Ident = 7,     // like String: an identifier
  False = 8,
  True = 9,
  Binary = 10,  // 4-byte length, then bytes
  Set = 11,     // identifiers as short strings, then an empty one
  LString = 12,  // 4-byte length, then bytes
  Nil = 13,
  Collection = 14,
  Single = 15,
  Currency = 16,
  Date = 17,
  WString = 18,  // 4-byte length in UTF-16 units, then UTF-16 LE
  Int64 = 19,
  Utf8String = 20,  // 4-byte length in bytes, then UTF-8
  Double = 21,
};

// The most bytes one text value may hold: the writer refuses more, so that whatever it
// writes the reader takes back.
inline constexpr std::size_t kLargestText = 1 << 16;

// The stream's first four bytes.
inline constexpr uint8_t kSignature[4] = {'T', 'P', 'F', '0'};

// The name of a tag for messages, "tag 99" for one outside the table.
const char* TagName(uint8_t tag) noexcept;

}  // namespace shotfeed::component_stream
