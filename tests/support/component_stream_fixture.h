// The saved bytes of a freshly made control's form at 96 pixels per inch, shared by the
// native tests of the stream and the Wine tests of the control's persistence.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace shotfeed::test_fixture {

// A fresh form at 96 pixels per inch: its extent, single border included, and its font's
// height, both scaled from the stored layout's 120 pixels per inch.
inline constexpr int32_t kFreshFormWidth = 483;
inline constexpr int32_t kFreshFormHeight = 247;
inline constexpr int32_t kFreshFontHeight = -10;

// Hexadecimal bytes and 'quoted' ASCII text, separated by blanks as one likes.
inline std::vector<uint8_t> ParseBytes(const std::string& notation) {
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < notation.size();) {
    const char c = notation[i];
    if (c == '\'') {
      const std::size_t end = notation.find('\'', i + 1);
      for (std::size_t k = i + 1; k < end; ++k) bytes.push_back(static_cast<uint8_t>(notation[k]));
      i = end + 1;
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(notation.substr(i, 2), nullptr, 16)));
      i += 2;
    } else {
      ++i;
    }
  }
  return bytes;
}

inline std::vector<uint8_t> FreshFormStream() {
  return ParseBytes(
      "'TPF0' 0D'TFormShotfeed' 0C'FormShotfeed'"
      " 05'Width' 03 E3 01  06'Height' 03 F7 00"
      " 0A'AutoScroll' 09  08'AutoSize' 08  0D'AxBorderStyle' 07 09'afbSingle'"
      " 0B'BorderWidth' 02 00"
      " 07'Caption' 06 26'Shotfeed Control (support@example.org)'"
      " 05'Color' 07 09'clBtnFace'"
      " 0E'DoubleBuffered' 08  0A'DropTarget' 08  07'Enabled' 09"
      " 0C'Font.Charset' 07 0F'DEFAULT_CHARSET'  0A'Font.Color' 07 0C'clWindowText'"
      " 0B'Font.Height' 02 F6  09'Font.Name' 06 0D'MS Sans Serif'  0A'Font.Style' 0B 00"
      " 08'HelpFile' 06 00  0A'KeyPreview' 08  0A'PrintScale' 07 0E'poProportional'"
      " 06'Scaled' 09  0D'PixelsPerInch' 02 60"
      " 00 00");
}

}  // namespace shotfeed::test_fixture
