// Source kind 1: a JPEG snapshot fetched over HTTP once per tick.
#include "acquisition/sets.h"

#include "core/exception.h"

namespace shotfeed {

std::int32_t T_SETS::OpenHttp() {
  // At most one buffer and one decoder at a time: the old ones go before the new ones
  // are made. The decoder comes before the client, so a failure leaves nothing open.
  Jpeg.reset();
  Buffer = std::vector<std::uint8_t>();
  Jpeg = std::make_unique<JpegDecoder>();
  Http = std::make_unique<HttpClient>(Login, Password);
  return StateOk;  // nothing is sent before the first tick
}

void T_SETS::FetchAndShow() {
  if (!Http) return;
  if (!Jpeg) throw Exception("no JPEG decoder");
  Http->Get(Query, Buffer);  // leaves exactly the reply body
  if (View == nullptr) {
    Bitmap unseen;
    Jpeg->Decode(Buffer.data(), Buffer.size(), unseen);
    return;
  }
  // Straight into the image's spare rows; the shown picture stays until this one is whole.
  Jpeg->Decode(Buffer.data(), Buffer.size(), View->Spare());
  View->ShowSpare();
}

}  // namespace shotfeed
