// The component stream: known bytes of the form's saved properties, round trips, the
// buffering, and the reader's refusals.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/component_stream/component_writer.h"
#include "core/component_stream/form_state.h"
#include "core/exception.h"
#include "tests/support/component_stream_fixture.h"

namespace shotfeed::component_stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Test decoder for one-byte text: Latin-1.
const NarrowDecoder kLatin1 = [](const std::string& b) {
  std::u16string text;
  // The cast matters where char is signed: byte 0xE9 would otherwise be sign-extended to 0xFFE9
  // instead of becoming U+00E9.
  for (char c : b) text.push_back(static_cast<uint8_t>(c));
  return text;
};

Bytes Write(const FormState& state) {
  MemorySink sink;
  WriteFormState(state, sink);
  return sink.bytes;
}

// Properties found in the stream are applied over `current`, and those it lacks keep the value
// they have there. Tests choose `current` to make a missing or ignored property visible.
LoadedForm Read(const Bytes& bytes, const FormState& current = {}, AfterComponent after = AfterComponent::Nothing,
                ReaderLimits limits = {}) {
  MemorySource source(bytes);
  return ReadFormState(source, current, kLatin1, after, limits);
}

// The message of the Exception that reading `bytes` raises; empty when it succeeds.
std::string Refusal(const Bytes& bytes, ReaderLimits limits = {}) {
  // Only the project's Exception counts as a refusal. Any other exception type escapes and fails
  // the test.
  try {
    Read(bytes, {}, AfterComponent::Nothing, limits);
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

// Sizes come from the fixture that also supplies the expected bytes, so the two stay in step.
// Fields not set here keep the defaults of FormState.
FormState Fresh() {
  FormState state;
  state.width = test_fixture::kFreshFormWidth;
  state.height = test_fixture::kFreshFormHeight;
  state.font.height = test_fixture::kFreshFontHeight;
  state.caption = u"Shotfeed Control (support@example.org)";
  state.pixelsPerInch = 96;
  return state;
}

// The numbers are spread so that the writer needs different integer widths: 40 fits one signed
// byte, 1000 needs two and -70000 needs four. Changing a value can change its tag in the expected
// bytes below.
FormState EveryPropertyChanged() {
  FormState state;
  state.width = 1000;
  state.height = 40;
  state.autoScroll = false;
  state.autoSize = true;
  state.axBorderStyle = 3;  // afbRaised
  state.borderWidth = -70000;
  state.caption = u"Caf\u00e9 \u041a\u0430\u043c\u0435\u0440\u0430";  // not ASCII: WString
  state.color = 0x00123456;  // no name: an integer
  state.doubleBuffered = true;
  state.dropTarget = true;
  state.enabled = false;
  state.font.charset = 204;  // RUSSIAN_CHARSET
  state.font.color = 0x000000FF;  // clRed
  state.font.height = -200;
  state.font.name = u"Tahoma";
  state.font.bold = true;
  state.font.strikeout = true;
  state.helpFile = u"help.hlp";
  state.keyPreview = true;
  state.printScale = 7;  // no name: an integer
  state.scaled = false;
  // Past 127, the largest signed byte, so it is stored as a two-byte integer, 03 90 00.
  state.pixelsPerInch = 144;
  return state;
}

// Streams written by hand, as another writer of the format would write them.
class Hand {
 public:
  // Signature, class, object name: what every form stream begins with.
  explicit Hand(const char* className = kFormClassName) : writer_(sink_) {
    writer_.WriteSignature();
    writer_.WriteShortString(className);
    writer_.WriteShortString("FormShotfeed");
  }
  Writer& W() { return writer_; }
  // Writes a property name and returns the object, so that a value can follow through Raw or the
  // writer.
  Hand& Name(const char* name) {
    writer_.WriteShortString(name);
    return *this;
  }
  // The writer buffers, so its pending bytes must be flushed before raw ones are appended straight
  // to the sink. Otherwise the raw bytes would land ahead of the name they belong to.
  Hand& Raw(Bytes bytes) {
    writer_.Flush();
    sink_.bytes.insert(sink_.bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Ends the property and child lists.
  Bytes End() {
    writer_.WriteListEnd();
    writer_.WriteListEnd();
    return Take();
  }
  // Returns the stream without adding list ends, for a test that writes its own ending, such as
  // the one with a child component.
  Bytes Take() {
    writer_.Flush();
    return sink_.bytes;
  }

 private:
  // Declared before the writer, which is constructed on it and flushes into it.
  MemorySink sink_;
  Writer writer_;
};

// Fixed bytes catch a format change made in writer and reader alike, which a round trip would not
// notice.
TEST(FormStream, FreshFormMatchesKnownBytes) {
  EXPECT_EQ(Write(Fresh()), test_fixture::FreshFormStream());
}

TEST(FormStream, EveryPropertyChangedMatchesKnownBytes) {
  // Names carry a one-byte length, then comes a value tag and the value, low byte first: 03 E8 03
  // is the two-byte integer 0x03E8, or 1000, and 04 90 EE FE FF is -70000. Tags 08 and 09 are
  // False and True. The caption's length of 0B counts 11 UTF-16 units, not bytes. A set lists its
  // names up to an empty one, and the last two zeros end the property and child lists.
  const Bytes expected = test_fixture::ParseBytes(
      "'TPF0' 0D'TFormShotfeed' 0C'FormShotfeed'"
      " 05'Width' 03 E8 03  06'Height' 02 28"
      " 0A'AutoScroll' 08  08'AutoSize' 09  0D'AxBorderStyle' 07 09'afbRaised'"
      " 0B'BorderWidth' 04 90 EE FE FF"
      " 07'Caption' 12 0B 00 00 00 43 00 61 00 66 00 E9 00 20 00 1A 04 30 04 3C 04 35 04 40 04 30 04"
      " 05'Color' 04 56 34 12 00"
      " 0E'DoubleBuffered' 09  0A'DropTarget' 09  07'Enabled' 08"
      " 0C'Font.Charset' 07 0F'RUSSIAN_CHARSET'  0A'Font.Color' 07 05'clRed'"
      " 0B'Font.Height' 03 38 FF  09'Font.Name' 06 06'Tahoma'"
      " 0A'Font.Style' 0B 06'fsBold' 0B'fsStrikeOut' 00"
      " 08'HelpFile' 06 08'help.hlp'  0A'KeyPreview' 09  0A'PrintScale' 02 07"
      " 06'Scaled' 08  0D'PixelsPerInch' 03 90 00"
      " 00 00");
  EXPECT_EQ(Write(EveryPropertyChanged()), expected);
}

// Reading over two different states shows that the writer leaves no property out: a skipped one
// would keep the base state's value and break equality with at least one base that differs there.
TEST(FormStream, RoundTripsOverAnotherState) {
  FormState extremes = EveryPropertyChanged();
  extremes.borderWidth = INT32_MIN;
  extremes.font.height = INT32_MAX;
  extremes.color = 0xFFFFFFFF;
  extremes.pixelsPerInch = 0;
  extremes.caption = std::u16string(5000, u'\u044f');  // past one buffer of 4096 bytes
  // 300 characters do not fit the one-byte length of a String, whose maximum is 255.
  extremes.helpFile = std::u16string(300, u'h');      // LString
  // An empty name has to be written as well, or the base state's font name would survive the load.
  extremes.font.name.clear();
  for (const FormState& state : {Fresh(), EveryPropertyChanged(), extremes}) {
    EXPECT_EQ(Read(Write(state), Fresh()).state, state);
    EXPECT_EQ(Read(Write(state), EveryPropertyChanged()).state, state);
  }
}

// A sink and a source that record the sizes of the calls they get.
class ChunkSink final : public ByteSink {
 public:
  // Returning true reports the bytes as taken; a sink that returns false makes the save raise.
  bool Write(const uint8_t* data, std::size_t size) override {
    sizes.push_back(size);
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::size_t> sizes;
  Bytes bytes;
};

class ChunkSource final : public ByteSource {
 public:
  explicit ChunkSource(const Bytes& bytes) : inner_(bytes) {}
  bool Read(uint8_t* data, std::size_t size, std::size_t& got) override {
    // Records the size asked for, not the amount delivered, so a short read at the end of the data
    // still shows the reader's buffer size.
    sizes.push_back(size);
    return inner_.Read(data, size, got);
  }
  std::vector<std::size_t> sizes;

 private:
  MemorySource inner_;
};

TEST(FormStream, WritesAndReadsThroughFourKilobyteBuffers) {
  FormState state = Fresh();
  state.caption = std::u16string(6000, u'\u00e9');  // 12000 bytes of WString
  ChunkSink sink;
  WriteFormState(state, sink);
  // Three full buffers hold 12288 bytes. The 12000 of the caption and the remaining properties
  // together go past that, so a fourth, partly filled write follows, and its size is left
  // unchecked.
  ASSERT_EQ(sink.sizes.size(), 4u);
  EXPECT_EQ(sink.sizes[0], 4096u);
  EXPECT_EQ(sink.sizes[1], 4096u);
  EXPECT_EQ(sink.sizes[2], 4096u);

  ChunkSource source(sink.bytes);
  EXPECT_EQ(ReadFormState(source, {}, kLatin1, AfterComponent::Nothing).state, state);
  for (std::size_t size : source.sizes) EXPECT_EQ(size, 4096u);
}

// What the writer takes, the reader takes back; longer text is refused at the save.
TEST(FormStream, TextLimitIsTheSameForWriterAndReader) {
  FormState longest = Fresh();
  longest.caption = std::u16string(kLargestText, u'a');
  longest.helpFile = std::u16string(kLargestText / 2, u'\u00e9');
  EXPECT_EQ(Read(Write(longest)).state, longest);
  // The first text is one byte too long at 65537, the second one character too long at 32769,
  // which makes 65538 bytes.
  for (std::u16string text : {std::u16string(kLargestText + 1, u'a'), std::u16string(kLargestText / 2 + 1, u'\u00e9')}) {
    FormState tooLong = longest;  // a long caption that would fill buffers before the help file
    tooLong.helpFile = text;
    MemorySink sink;
    try {
      WriteFormState(tooLong, sink);
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "HelpFile is longer than 65536 bytes and cannot be saved");
    }
    // The length check must come before any output. The 65536-byte caption alone would fill
    // sixteen 4096-byte buffers, so a check made on reaching the help file would leave a partial
    // stream in the sink.
    EXPECT_TRUE(sink.bytes.empty());
  }
}

// A false return is the sink's sole sign of failure here, and the writer has to turn it into an
// exception instead of reporting a finished save.
TEST(FormStream, FailingSinkRaises) {
  class Broken final : public ByteSink {
    bool Write(const uint8_t*, std::size_t) override { return false; }
  } broken;
  EXPECT_THROW(WriteFormState(Fresh(), broken), Exception);
}

TEST(FormStream, HostDataAfterTheComponentIsLeftUnread) {
  Bytes bytes = Write(Fresh());
  const std::size_t component = bytes.size();
  bytes.insert(bytes.end(), 5000, 0xAB);  // the host's own data, past the first buffer
  const LoadedForm loaded = Read(bytes, {}, AfterComponent::HostData);
  EXPECT_EQ(loaded.state, Fresh());
  // The reader took one buffer of 4096 bytes, of which the component used the first part. The
  // remainder is reported so that the host can find where its own data starts.
  EXPECT_EQ(loaded.unread, 4096 - component);
  // The same bytes are an error under the default mode, in which nothing may follow the component.
  EXPECT_EQ(Refusal(bytes), "Unexpected data after the end of the form");
}

// What the class library itself writes for this form loads: its own defaults left out,
// the designer's position, text metrics and event handlers read and dropped.
TEST(FormStream, ClassLibraryStreamLoadsWithUncarriedPropertiesIgnored) {
  // The writer reference and the chained calls share one buffer, so a name written through `hand`
  // and a value written through `w` stay in order; the comma operator runs the left side first.
  Hand hand;
  Writer& w = hand.W();
  hand.Name("Left"), w.WriteInteger(341);
  hand.Name("Top"), w.WriteInteger(235);
  hand.Name("Width"), w.WriteInteger(619);
  hand.Name("Height"), w.WriteInteger(354);
  hand.Name("Caption"), w.WriteString("Camera \xC9");  // one-byte code page
  hand.Name("Color"), w.WriteIdent("clBtnFace");
  hand.Name("Font.Charset"), w.WriteIdent("DEFAULT_CHARSET");
  hand.Name("Font.Color"), w.WriteIdent("clWindowText");
  hand.Name("Font.Height"), w.WriteInteger(-13);
  hand.Name("Font.Name"), w.WriteString("MS Sans Serif");
  hand.Name("Font.Style"), w.WriteSet({});
  hand.Name("OldCreateOrder"), w.WriteFalse();
  hand.Name("OnCreate"), w.WriteIdent("ActiveFormCreate");
  hand.Name("HorzScrollBar.Range"), w.WriteInteger(10);
  // 01 opens the list, 03 6B 02 is 619, 03 1F 01 is 287 and 00 closes it. The reader has to step
  // over the whole value to find the next property name.
  hand.Name("DesignSize").Raw({0x01, 0x03, 0x6B, 0x02, 0x03, 0x1F, 0x01, 0x00});  // a list of two integers
  // Ten bytes follow the tag: a mantissa with just its top bit set, then the exponent 0x3FFF, low
  // byte first.
  hand.Name("Padding.Left").Raw({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});  // Extended 1.0
  // The four-byte length of 2 tells the reader how much to skip.
  hand.Name("Constraints.MinWidth").Raw({0x0A, 0x02, 0, 0, 0, 0xDE, 0xAD});       // Binary
  hand.Name("PixelsPerInch"), w.WriteInteger(120);
  hand.Name("TextHeight"), w.WriteInteger(16);
  // Starting from a state with changed values shows that properties the stream does not mention
  // keep them, instead of falling back to defaults.
  FormState current = EveryPropertyChanged();
  const FormState loaded = Read(hand.End(), current).state;

  FormState expected = current;
  expected.width = 619;
  expected.height = 354;
  expected.caption = u"Camera \u00c9";
  // clBtnFace is a system colour: the high bit marks it as such, and 0x0F is the index of the
  // button face.
  expected.color = 0x8000000F;
  // The five font properties in the stream restore the default font, and the empty style set
  // clears the bold and strikeout of the starting state.
  expected.font = FontState{};
  expected.pixelsPerInch = 120;
  EXPECT_EQ(loaded, expected);
}

TEST(FormStream, TextInEveryStringForm) {
  struct Case {
    const char* what;
    Bytes value;
    std::u16string text;
  };
  // The first byte is the tag. String has a one-byte length and the others a four-byte one, which
  // counts UTF-16 units for WString and bytes for UTF8String. There, six bytes decode to one
  // Cyrillic letter of two bytes and one camera sign of four, which becomes a surrogate pair.
  const Case cases[] = {
      {"String", {0x06, 2, 'h', 'i'}, u"hi"},
      {"LString", {0x0C, 2, 0, 0, 0, 'h', 'i'}, u"hi"},
      {"WString", {0x12, 1, 0, 0, 0, 0x1A, 0x04}, u"\u041a"},
      {"UTF8String", {0x14, 6, 0, 0, 0, 0xD0, 0x9A, 0xF0, 0x9F, 0x93, 0xB7}, u"\u041a\U0001F4F7"},
      {"String in the code page", {0x06, 1, 0xE9}, u"\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(Hand().Name("Caption").Raw(c.value).End()).state.caption, c.text);
  }
}

TEST(FormStream, EveryPrefixIsRefusedAsTruncated) {
  const Bytes whole = Write(EveryPropertyChanged());
  // The loop starts with no bytes at all, where the answer must be the truncation message and not
  // the one for a wrong signature, and stops one byte short of the complete stream.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Refusal(Bytes(whole.begin(), whole.begin() + size)), "The component stream ends early");
  }
}

TEST(FormStream, MalformedStreamsAreRefusedWithWhatWasWrong) {
  // Wraps the value in an otherwise well-formed stream, so that the refusal can be traced to that
  // value alone.
  auto property = [](const char* name, Bytes value) { return Hand().Name(name).Raw(value).End(); };
  // Opens 21 lists against a limit of 16. They are not all closed, so a reader without the depth
  // check would report a truncated stream instead.
  Bytes nested = {0x01};
  for (int i = 0; i < 20; ++i) nested.push_back(0x01);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  // Numeric cases sit next to their limits: 04 00 80 00 00 is 32768, one above the largest extent,
  // and 35 is one below the smallest accepted resolution. The colour uses the eight-byte integer
  // tag 13 to hold 4294967296, one more than 32 bits can carry.
  const Case cases[] = {
      {"wrong signature", test_fixture::ParseBytes("'TPF1' 0D'TFormShotfeed' 00 00 00"),
       "The data is not a component stream: it does not begin with TPF0"},
      {"wrong class", Hand("TFormOther").End(), "The stream holds a TFormOther, not a TFormShotfeed"},
      {"unknown property", property("Bogus", {0x08}), "Unknown property Bogus"},
      {"event handler that is not an identifier", property("OnCreate", {0x02, 1}), "Unknown property OnCreate"},
      {"text for an integer", property("Width", {0x06, 1, '5'}), "Property Width: expected an integer, found String"},
      {"integer for a Boolean", property("Enabled", {0x02, 1}), "Property Enabled: expected True or False, found Int8"},
      {"integer for text", property("Caption", {0x02, 1}), "Property Caption: expected text, found Int8"},
      {"integer for a set", property("Font.Style", {0x02, 1}), "Property Font.Style: expected a set, found Int8"},
      {"negative extent", property("Height", {0x02, 0xFF}), "Property Height: -1 is out of range (0 to 32767)"},
      {"extent past the largest window", property("Width", {0x04, 0x00, 0x80, 0, 0}),
       "Property Width: 32768 is out of range (0 to 32767)"},
      {"pixels per inch the setter ignores", property("PixelsPerInch", {0x02, 35}),
       "Property PixelsPerInch: 35 is out of range (0, or 36 and above)"},
      {"border style past one byte", property("AxBorderStyle", {0x03, 0x00, 0x01}),
       "Property AxBorderStyle: 256 is out of range (0 to 255)"},
      {"unknown border style", property("AxBorderStyle", {0x07, 7, 'a', 'f', 'b', 'B', 'o', 'l', 'd'}),
       "Property AxBorderStyle: unknown identifier afbBold"},
      {"unknown colour", property("Color", {0x07, 6, 'c', 'l', 'P', 'i', 'n', 'k'}),
       "Property Color: unknown identifier clPink"},
      {"colour past 32 bits", property("Color", {0x13, 0, 0, 0, 0, 1, 0, 0, 0}),
       "Property Color: 4294967296 is out of range (-2147483648 to 4294967295)"},
      {"unknown character set", property("Font.Charset", {0x07, 3, 'X', 'Y', 'Z'}),
       "Property Font.Charset: unknown identifier XYZ"},
      {"unknown font style", property("Font.Style", {0x0B, 6, 'f', 's', 'B', 'l', 'u', 'e', 0}),
       "Property Font.Style: unknown font style fsBlue"},
      {"overlong UTF-8", property("Caption", {0x14, 2, 0, 0, 0, 0xC0, 0x80}),
       "Property Caption: the text is not valid UTF-8"},
      {"UTF-8 surrogate", property("Caption", {0x14, 3, 0, 0, 0, 0xED, 0xA0, 0x80}),
       "Property Caption: the text is not valid UTF-8"},
      {"UTF-8 cut short", property("Caption", {0x14, 2, 0, 0, 0, 0xE2, 0x82}),
       "Property Caption: the text is not valid UTF-8"},
      {"huge text length", property("Caption", {0x0C, 0xFF, 0xFF, 0xFF, 0x7F}),
       "LString value is longer than 65536 bytes"},
      {"huge wide text length", property("Caption", {0x12, 0x01, 0x00, 0x01, 0x00}),
       "WString value is longer than 65536 bytes"},
      // One past the limit, which counts bytes: 65537 of them, or 32769 wide units.
      {"text one byte past the limit", property("Caption", {0x0C, 0x01, 0x00, 0x01, 0x00}),
       "LString value is longer than 65536 bytes"},
      {"wide text one unit past the limit", property("Caption", {0x12, 0x01, 0x80, 0x00, 0x00}),
       "WString value is longer than 65536 bytes"},
      {"lists nested too deep", property("DesignSize", nested), "Values are nested deeper than 16"},
      {"unknown value tag", property("Left", {99}), "The component stream holds an unknown value tag 99"},
      {"child component", Hand().Raw({0x00}).Raw(test_fixture::ParseBytes("0A'TStatusBar' 01'S' 00 00 00")).Take(),
       "The form's child list is not empty: child components are not read"},
      {"trailing garbage", [] {
         Bytes b = Hand().End();
         // A single zero byte after both list ends is enough to be refused.
         b.push_back(0);
         return b;
       }(),
       "Unexpected data after the end of the form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole messages are compared, so property names, found types and ranges are part of what this
    // test fixes.
    EXPECT_EQ(Refusal(c.bytes), c.message);
  }
}

TEST(FormStream, TotalSizeIsBounded) {
  ReaderLimits limits;
  limits.total = 64;
  // The tag, then a length of 100 in four bytes, low byte first.
  Bytes binary = {0x0A, 100, 0, 0, 0};
  // Adds the 100 bytes the length promises, so the refusal comes from the 64-byte limit and not
  // from missing data.
  binary.resize(binary.size() + 100, 0xEE);
  EXPECT_EQ(Refusal(Hand().Name("Constraints.MinWidth").Raw(binary).End(), limits),
            "The component stream is longer than 64 bytes");
  // A length beyond what is there takes no memory: the stream just ends.
  EXPECT_EQ(Refusal(Hand().Name("Constraints.MinWidth").Raw({0x0A, 0xFF, 0xFF, 0xFF, 0xFF}).End()),
            "The component stream ends early");
  // No single value of the fresh form is near the limit, so this shows that the bound applies to
  // the sum of the stream.
  EXPECT_EQ(Refusal(Write(Fresh()), limits), "The component stream is longer than 64 bytes");
}

}  // namespace
}  // namespace shotfeed::component_stream
