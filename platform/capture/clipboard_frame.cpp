#include "platform/capture/clipboard_frame.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "platform/win32/bitmap_info.h"
#include "platform/win32/device_contexts.h"

namespace shotfeed {
namespace {

// Whatever leaves the scope, the clipboard is closed again for other applications.
class OpenedClipboard {
 public:
  // When this throws, the destructor does not run, so only a successful open is closed.
  OpenedClipboard() {
    if (!OpenClipboard(nullptr)) throw Exception("Cannot open clipboard");
  }
  ~OpenedClipboard() { CloseClipboard(); }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
};

}  // namespace

bool DibBufferSize(int width, int height, std::size_t& stride, std::size_t& total) {
  if (width < 0 || height < 0) return false;
  // Rounds the row up to a multiple of 4: a width of 5 gives 15 bytes, and (15 + 3) & ~3 is 16.
  const uint64_t row = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  const uint64_t all = row * static_cast<uint64_t>(height);  // < 2^65 / 2^31: no wrap
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
  // On a 32-bit build, 30000 x 30000 needs 2,700,000,000 bytes, above the limit of 2,147,483,647,
  // and is refused. The outputs are then left unwritten.
  if (all > limit) return false;
  stride = static_cast<std::size_t>(row);
  total = static_cast<std::size_t>(all);
  return true;
}

Bitmap FrameFromBitmap(HBITMAP bitmap) {
  BITMAP info{};
  if (GetObjectW(bitmap, sizeof info, &info) != sizeof info)
    throw Exception("Cannot read the clipboard bitmap");
  const int width = info.bmWidth;
  const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;

  Bitmap frame;
  frame.format = PixelFormat::Bgr24;
  if (width <= 0 || height <= 0) return frame;

  std::size_t stride = 0;
  std::size_t total = 0;
  if (!DibBufferSize(width, height, stride, total)) throw std::bad_alloc();
  std::vector<uint8_t> rows(total);

  // A negative height asks GDI for top-down rows; GDI converts any depth to 24 bits.
  BITMAPINFO request = win32::BitmapInfo(width, -height, 24);
  {
    const win32::ScreenDc screen;
    if (screen.Get() == nullptr || GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(height), rows.data(), &request,
                  DIB_RGB_COLORS) != height)
      throw Exception("Cannot read the clipboard bitmap");
  }

  // GDI's rows are the Bitmap's rows.
  frame.width = width;
  frame.height = height;
  frame.pixels = std::move(rows);
  return frame;
}

Bitmap ReadClipboardFrame() {
  OpenedClipboard clipboard;
  // The handle stays the clipboard's; it is only read here, never freed.
  HANDLE data = GetClipboardData(CF_BITMAP);
  if (data == nullptr) throw Exception("Unsupported clipboard format");
  // The frame is built before the guard closes the clipboard, which matters because the handle may
  // not be used after that.
  return FrameFromBitmap(static_cast<HBITMAP>(data));
}

}  // namespace shotfeed
