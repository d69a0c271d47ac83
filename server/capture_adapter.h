// The platform's capture layer as the CaptureLayer the acquisition object drives. The capture
// layer knows nothing of acquisition; this adapter joins the two on the server's side,
// where the unit makes both.
#pragma once

#include <cstdint>

#include "acquisition/components.h"
#include "platform/capture/vfw_capture.h"

namespace shotfeed::server {

class CaptureAdapter final : public CaptureLayer {
 public:
  explicit CaptureAdapter(VfwCaptureLayer& layer) : layer_(layer) {}
  uintptr_t Open(uintptr_t parent, int width, int height) override {
    return layer_.Open(parent, width, height);
  }
  void GrabForDisplay(uintptr_t window) override { layer_.GrabForDisplay(window); }
  bool GrabAndCopy(uintptr_t window, Bitmap& frame) override { return layer_.GrabAndCopy(window, frame); }
  void Release(uintptr_t window) override { layer_.Release(window); }

 private:
  VfwCaptureLayer& layer_;
};

}  // namespace shotfeed::server
