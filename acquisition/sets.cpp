#include "acquisition/sets.h"

#include <utility>

#include "core/exception.h"
#include "core/file/replace_file.h"
#include "core/image/bmp_writer.h"

namespace shotfeed {

T_SETS::T_SETS() { Frame.format = PixelFormat::Bgr24; }

T_SETS::~T_SETS() {
  try {
    Close();
  } catch (...) {
    // Module unload: nobody is left to tell.
  }
}

void T_SETS::SetSource(std::int32_t type) {
  Close();
  Source = static_cast<std::uint8_t>(type);  // low 8 bits
}

void T_SETS::SetHeight(std::int32_t height) {
  Close();
  FrameHeight = static_cast<std::uint16_t>(height);  // low 16 bits
}

void T_SETS::SetWidth(std::int32_t width) {
  Close();
  FrameWidth = static_cast<std::uint16_t>(width);  // low 16 bits
}

void T_SETS::SetQuery(std::string query) {
  Close();
  Query = std::move(query);
}

void T_SETS::SetLogin(std::string login) {
  Close();
  Login = std::move(login);
}

void T_SETS::SetPassword(std::string password) {
  Close();
  Password = std::move(password);
}

std::int32_t T_SETS::Open(std::int32_t interval) {
  Close();
  ResizeFrame();
  std::int32_t state = StateUnsupported;
  switch (Source) {
    case SourceCapture:
      state = OpenCapture();
      break;
    case SourceHttp:
      state = OpenHttp();
      break;
    default:
      break;
  }
  if (CaptureWnd != 0 || Http) opened_on_ = Owner;
  // The timer runs whatever the state: ticks with nothing open refresh the count.
  if (Ticker != nullptr) {
    Ticker->SetInterval(static_cast<std::uint32_t>(interval));  // two's-complement pattern
    Ticker->SetEnabled(true);
  }
  return state;
}

void T_SETS::Close() {
  if (Ticker != nullptr) Ticker->SetEnabled(false);
  if (CaptureWnd != 0) {
    ReleaseCapture();
    CaptureWnd = 0;
  }
  Http.reset();
  Shots = 0;
  opened_on_ = nullptr;
}

std::int32_t T_SETS::Obtain() {
  std::int32_t state = StateUnsupported;
  switch (Source) {
    case SourceCapture:
      state = GrabAndCopy();
      break;
    case SourceHttp:
      state = StateFailed;  // HTTP pictures go to View, never into Frame
      break;
    default:
      break;
  }
  if (state == StateOk) {
    Shots = static_cast<std::int32_t>(static_cast<std::uint32_t>(Shots) + 1u);  // wraps
  }
  return state;
}

std::int32_t T_SETS::SaveFrame(const char16_t* path) {
  return SaveFrame(path != nullptr ? std::u16string(path) : std::u16string());
}

std::int32_t T_SETS::SaveFrame(const std::u16string& path) {
  if (path.empty()) return 0;
  try {
    const std::vector<std::uint8_t> file = EncodeBmp(Frame);  // empty frame: 0 bytes
    return WriteFileByReplacing(path, file.data(), file.size()) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

std::int32_t T_SETS::ResetFrame() {
  Frame = Bitmap();  // pixel format unset until the next grab
  return 1;
}

void T_SETS::Tick() {
  // Off while working: the next tick comes one interval after this one ends.
  if (Ticker != nullptr) Ticker->SetEnabled(false);
  try {
    switch (Source) {
      case SourceCapture:
        GrabForDisplay();
        break;
      case SourceHttp:
        FetchAndShow();
        break;
      default:
        break;
    }
  } catch (...) {
    // A failed step is silent: the picture shown stays, the next tick tries again.
  }
  if (Ticker != nullptr) Ticker->SetEnabled(true);
  if (Status != nullptr) Status->SetPanelText(1, std::to_string(Shots));
}

void T_SETS::Attach(const FormComponents& form) {
  ForgetForm(form.owner);
  forms_.push_back(form);
  Become(form);
}

void T_SETS::ForgetForm(const void* owner) noexcept {
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->owner == owner) {
      forms_.erase(it);
      return;
    }
  }
}

// Makes `form` the attached one. The timer running so far hands over: an older form's
// timer left running would go on calling Tick where neither Close nor Pause reach it.
void T_SETS::Become(const FormComponents& form) {
  TimerComponent* previous = Ticker;
  Ticker = form.ticker;
  Host = form.host;
  Status = form.status;
  View = form.view;
  Owner = form.owner;
  if (previous == nullptr || Ticker == nullptr || previous == Ticker) return;
  const bool enabled = previous->Enabled();
  const std::uint32_t interval = previous->Interval();
  previous->SetEnabled(false);
  Ticker->SetInterval(interval);
  Ticker->SetEnabled(enabled);
}

void T_SETS::Detach(const void* owner) noexcept {
  if (owner == nullptr) return;
  if (opened_on_ == owner && (CaptureWnd != 0 || Http)) {
    try {
      Close();
    } catch (...) {
      // The capture window is a child of that form's panel and goes with it; the
      // client is ours to drop. Either way no handle outlives the form.
      CaptureWnd = 0;
      Http.reset();
      Shots = 0;
      opened_on_ = nullptr;
    }
  }
  ForgetForm(owner);
  if (Owner != owner) return;
  if (forms_.empty()) {
    Ticker = nullptr;
    Host = nullptr;
    Status = nullptr;
    View = nullptr;
    Owner = nullptr;
    return;
  }
  try {
    Become(forms_.back());  // the leaving form's timer is still there to hand over
  } catch (...) {
    // A timer that cannot start leaves the object paused on the remaining form.
  }
}

void T_SETS::ResizeFrame() {
  const std::uint64_t pixels = std::uint64_t{FrameWidth} * FrameHeight;
  // 65535 x 65535 x 3 bytes would overflow a 32-bit size and ask for gigabytes.
  if (pixels > JpegDecoder::kMaxPixels) {
    throw Exception("frame of " + std::to_string(FrameWidth) + " x " +
                    std::to_string(FrameHeight) + " pixels exceeds the limit of 64 Mi pixels");
  }
  const std::size_t bytes = Bitmap::StrideOf(FrameWidth) * FrameHeight;
  if (Frame.width != FrameWidth || Frame.height != FrameHeight || Frame.pixels.size() != bytes) {
    Frame.pixels.assign(bytes, 0);
  }
  Frame.height = FrameHeight;
  Frame.width = FrameWidth;
  Frame.format = PixelFormat::Bgr24;
}

namespace {
// A plain pointer, never an object with a destructor: at process exit the C runtime runs
// the module's static destructors after the layers below are gone, so only the unit
// finalization may close and destroy the acquisition object.
T_SETS* g_sets = nullptr;
}  // namespace

void CreateSets() {
  if (!g_sets) g_sets = new T_SETS();
}

void DestroySets() noexcept {
  delete g_sets;
  g_sets = nullptr;
}

bool SetsExist() noexcept { return g_sets != nullptr; }

T_SETS& Sets() {
  if (!g_sets) throw Exception("the acquisition object does not exist");
  return *g_sets;
}

}  // namespace shotfeed
