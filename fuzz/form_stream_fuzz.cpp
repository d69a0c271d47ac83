// The component stream reader on any bytes: it either refuses them with Exception or
// yields a state that writes and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/component_stream/form_state.h"
#include "core/exception.h"

namespace cs = shotfeed::component_stream;

namespace {

const cs::NarrowDecoder kLatin1 = [](const std::string& bytes) {
  std::u16string text;
  for (char c : bytes) text.push_back(static_cast<uint8_t>(c));
  return text;
};

void ReadAndRoundTrip(const uint8_t* data, size_t size, cs::AfterComponent after) {
  cs::MemorySource source(data, size);
  cs::LoadedForm loaded;
  try {
    loaded = cs::ReadFormState(source, cs::FormState{}, kLatin1, after);
  } catch (const shotfeed::Exception&) {
    return;
  }
  if (loaded.unread > size) std::abort();
  cs::MemorySink sink;
  cs::WriteFormState(loaded.state, sink);
  cs::MemorySource again(sink.bytes);
  if (cs::ReadFormState(again, cs::FormState{}, kLatin1, cs::AfterComponent::Nothing).state != loaded.state)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAndRoundTrip(data, size, cs::AfterComponent::HostData);
  ReadAndRoundTrip(data, size, cs::AfterComponent::Nothing);
  return 0;
}
