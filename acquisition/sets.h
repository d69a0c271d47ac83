// The acquisition object: the one place that holds the frame source's parameters, the
// live source (capture window or HTTP client), the frame bitmap and the frame count.
// Everything runs on the control's apartment thread, so nothing here takes a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/components.h"
#include "core/http/http_client.h"
#include "core/image/bitmap.h"
#include "core/image/jpeg_decoder.h"

namespace shotfeed {

// Source kinds. Any other value is stored as given; Open and Obtain then answer -1.
constexpr std::uint8_t SourceCapture = 0;
constexpr std::uint8_t SourceHttp = 1;

// State values of Open and Obtain.
constexpr std::int32_t StateOk = 1;
constexpr std::int32_t StateFailed = 0;
constexpr std::int32_t StateUnsupported = -1;

class T_SETS {
 public:
  T_SETS();
  ~T_SETS();  // Closes first; an error of that Close is dropped
  T_SETS(const T_SETS&) = delete;
  T_SETS& operator=(const T_SETS&) = delete;

  // The fields, readable by the automation layer. Write them only through the setters,
  // Attach/Detach and the operations below, which keep the invariants: Frame always
  // exists, at most one of CaptureWnd and Http is set, neither after Close.
  std::uint8_t Source = SourceCapture;
  std::uint16_t FrameHeight = 480;
  std::uint16_t FrameWidth = 640;
  std::uintptr_t CaptureWnd = 0;      // capture window while a device is connected
  std::unique_ptr<HttpClient> Http;   // client while the HTTP source is open
  Bitmap Frame;                       // the last grabbed frame
  TimerComponent* Ticker = nullptr;   // the attached form's timer; not owned
  PanelComponent* Host = nullptr;     // parent of the capture window; not owned
  ImageComponent* View = nullptr;     // shows each HTTP picture; not owned
  StatusBarComponent* Status = nullptr;  // panel 1 shows Shots; not owned
  std::int32_t Shots = 0;             // successful Obtain calls since the last Close
  std::string Query;                  // snapshot URL, ANSI bytes
  std::string Login;                  // Basic authentication user name, ANSI bytes
  std::string Password;               // Basic authentication password, ANSI bytes
  std::vector<std::uint8_t> Buffer;   // each HTTP reply body
  std::unique_ptr<JpegDecoder> Jpeg;  // made at HTTP open, kept for all its ticks
  const void* Owner = nullptr;        // the attached form, as identity

  // Parameter setters: Close, then store the argument cut to the field's width. When
  // Close raises, nothing is stored.
  void SetSource(std::int32_t type);
  void SetHeight(std::int32_t height);
  void SetWidth(std::int32_t width);
  void SetQuery(std::string query);
  void SetLogin(std::string login);
  void SetPassword(std::string password);

  // Closes, opens the chosen source and starts the timer with `interval` ms (taken as
  // its unsigned 32-bit pattern). Answers 1 open, 0 device not connected, -1 unknown
  // source kind; the timer runs in every case. Platform errors reach the caller.
  std::int32_t Open(std::int32_t interval);
  // Stops the timer, releases the capture window or HTTP client, zeroes Shots.
  void Close();
  // Grabs a capture frame into Frame and counts it: 1, 0 (nothing obtained, always for
  // the HTTP source), -1 (unknown source kind). Errors of the copy reach the caller
  // with Frame and Shots unchanged.
  std::int32_t Obtain();
  // Writes Frame as a BMP file: 1 written, 0 not (null or empty path, any error). An
  // existing file is replaced only by a complete new one.
  std::int32_t SaveFrame(const char16_t* path);
  std::int32_t SaveFrame(const std::u16string& path);
  // Drops the frame for an empty bitmap; answers 1.
  std::int32_t ResetFrame();
  // One timer event: timer off, one source step with every error swallowed, timer on,
  // Shots to status panel 1.
  void Tick();

  // The form's creation hands over its components: Ticker, Host, Status, View, Owner.
  // One timer paces the object: the previous form's timer stops and the new one takes
  // over its interval and its enabled flag, so Close and Pause reach every tick.
  void Attach(const FormComponents& form);
  // The form `owner` is going away. Closes the source if it was opened on that form and
  // forgets that form's components, so nothing touches them once destroyed. When it was
  // the attached form, the most recently created form still alive takes its place and
  // its timer takes over.
  void Detach(const void* owner) noexcept;

  // The platform's capture device; without one, source 0 never connects.
  void SetCaptureLayer(CaptureLayer* capture) { capture_ = capture; }

 private:
  void ResizeFrame();
  std::int32_t OpenCapture();
  void GrabForDisplay();
  std::int32_t GrabAndCopy();
  void ReleaseCapture();
  std::int32_t OpenHttp();
  void FetchAndShow();
  void Become(const FormComponents& form);
  void ForgetForm(const void* owner) noexcept;

  CaptureLayer* capture_ = nullptr;
  std::vector<FormComponents> forms_;  // every attached form still alive, oldest first
  const void* opened_on_ = nullptr;  // Owner when the open source was opened
};

// The module's one acquisition object. CreateSets builds it with its defaults (a second
// call keeps the existing one); DestroySets closes and destroys it. Sets() raises
// Exception when it does not exist.
void CreateSets();
void DestroySets() noexcept;
bool SetsExist() noexcept;
T_SETS& Sets();

}  // namespace shotfeed
