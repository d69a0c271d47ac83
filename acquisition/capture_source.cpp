// Source kind 0: a capture device behind the platform's capture layer.
#include "acquisition/sets.h"

namespace shotfeed {

std::int32_t T_SETS::OpenCapture() {
  // No form yet means no panel to hold the capture window.
  if (capture_ == nullptr || host_ == nullptr) return StateFailed;
  capture_wnd_ = capture_->Open(host_->WindowHandle(), frame_width_, frame_height_);
  return capture_wnd_ != 0 ? StateOk : StateFailed;
}

void T_SETS::GrabForDisplay() {
  if (capture_ != nullptr && capture_wnd_ != 0) capture_->GrabForDisplay(capture_wnd_);
}

std::int32_t T_SETS::GrabAndCopy() {
  if (capture_ == nullptr || capture_wnd_ == 0) return StateFailed;
  // Into a fresh bitmap first, so a refused or failed copy leaves Frame as it was.
  Bitmap grabbed;
  if (!capture_->GrabAndCopy(capture_wnd_, grabbed)) return StateFailed;
  grabbed.format = PixelFormat::Bgr24;
  frame_ = std::move(grabbed);
  return StateOk;
}

void T_SETS::ReleaseCapture() {
  if (capture_ != nullptr) capture_->Release(capture_wnd_);
}

}  // namespace shotfeed
