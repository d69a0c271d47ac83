// The control drawing itself for a host, under Wine: IViewObject::Draw into a memory
// device context compared pixel by pixel with what the window shows, at 1:1 and scaled,
// with one OnPaint per drawing; OnViewChange and OnDataChange as new pictures arrive
// from the snapshot server; a frozen view; IDataObject's metafiles played back; and the
// documented answers to calls with missing or wrong arguments.
//
// view_test <ShotfeedProj.dll> <server port> [full-resolution]
//   the server sends 320 x 240 pictures, RGB (32, 96, 192) with a white bar moving
//   across the lower half; with full-resolution, 1920 x 1080 ones, which a 640 x 400
//   form shows decoded at a reduced scale, and only the recordings of its drawing
//   (GetData's metafiles, a frozen view) are checked: they hold the whole picture.
#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "platform/win32/bitmap_info.h"
#include "tests/wine/events/event_sinks.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/picture/picture_fit.h"

using namespace shotfeed::test;

namespace {

constexpr SIZE kPicture{320, 240};
constexpr DWORD kPatience = 8000;

// A view and data advise sink that counts what it is told. The test owns it.
class AdviseSink : public IAdviseSink {
 public:
  LONG refs = 1;
  int view_changes = 0, data_changes = 0;
  bool plain_view_change = true;  // every OnViewChange for the content, the whole object

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IAdviseSink)) return E_NOINTERFACE;
    *out = static_cast<IAdviseSink*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override { ++data_changes; }
  void STDMETHODCALLTYPE OnViewChange(DWORD aspect, LONG index) override {
    ++view_changes;
    plain_view_change = plain_view_change && aspect == DVASPECT_CONTENT && index == -1;
  }
  void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override {}
};

// A 32-bit top-down bitmap in a memory device context, filled with one colour.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill = RGB(1, 2, 3)) : width_(width), height_(height) {
    const BITMAPINFO info = shotfeed::win32::BitmapInfo(width, -height, 32);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    if (bitmap_) old_ = SelectObject(dc_, bitmap_);
    const RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool Valid() const noexcept { return bits_ != nullptr; }
  HDC Dc() const noexcept { return dc_; }
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  COLORREF At(int x, int y) const noexcept {
    GdiFlush();
    const uint32_t p = bits_[static_cast<size_t>(y) * width_ + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  bool SameAs(const Canvas& other) const noexcept {
    if (width_ != other.width_ || height_ != other.height_) return false;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) != other.At(x, y)) return false;
    return true;
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// Pixels of `drawn` that differ by more than `tolerance` from the screen shot `shown`
// stretched to its size by taking the nearest pixel; every pixel is compared.
long Mismatches(const Canvas& drawn, const ScreenShot& shown, int tolerance = 0) {
  long differ = 0;
  for (int y = 0; y < drawn.Height(); ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y) * shown.Height() / drawn.Height());
    for (int x = 0; x < drawn.Width(); ++x) {
      const int sx = static_cast<int>(static_cast<long long>(x) * shown.Width() / drawn.Width());
      if (!Near(drawn.At(x, y), shown.At(sx, sy), tolerance)) ++differ;
    }
  }
  return differ;
}

size_t Paints() { return CalledWith(ShotfeedProj_TLB::DISPID_OnPaint).size(); }

HRESULT DrawInto(IViewObject* view, HDC dc, const RECTL& bounds, DWORD aspect = DVASPECT_CONTENT, LONG index = -1) {
  return view->Draw(aspect, index, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
}

// The control placed in a host window, connected to the server, with an event sink on
// its events point and the screen rectangles of its window and image area.
struct Scene {
  HostWindow host;
  Control control;
  HWND form = nullptr;
  RECT window{};  // the form window, frame included, on the screen
  RECT image{};   // the image area on the screen
  IViewObjectEx* view = nullptr;
  IDataObject* data = nullptr;
  IConnectionPoint* events = nullptr;
  EventSink painter{1};
  DWORD events_cookie = 0;

  // The control's window is `size` large, frame included.
  explicit Scene(const ServerDll& dll, SIZE size = SIZE{480, 360})
      : host(20, 20, size.cx + 20, size.cy + 20, RGB(255, 0, 255)), control(Create(dll)) {
    if (!control.Dispatch()) return;
    view = Query<IViewObjectEx>(control.Dispatch(), IID_IViewObjectEx);
    data = Query<IDataObject>(control.Dispatch(), IID_IDataObject);
    if (auto* points = Query<IConnectionPointContainer>(control.Dispatch(), IID_IConnectionPointContainer)) {
      points->FindConnectionPoint(ShotfeedProj_TLB::DIID_IShotfeedEvents, &events);
      points->Release();
    }
    if (events) events->Advise(&painter, &events_cookie);
    form = control.Embed(host.Handle(), RECT{10, 10, 10 + size.cx, 10 + size.cy});
    const FormParts parts = form ? FindFormParts(form) : FormParts{};
    if (!parts.Complete()) return;
    PumpFor(200);
    GetWindowRect(form, &window);
    image = ClientOnScreen(parts.image);
    if (parts.image == parts.panel) InflateRect(&image, -1, -1);  // the image sits inside the bevel
  }
  ~Scene() {
    if (events) {
      events->Unadvise(events_cookie);
      events->Release();
    }
    if (data) data->Release();
    if (view) view->Release();
    CHECK(control.Release() == 0);
    CHECK(painter.Refs() == 1);
  }

  bool Ready() const { return view && data && events_cookie != 0 && image.right > image.left; }
  int Width() const { return window.right - window.left; }
  int Height() const { return window.bottom - window.top; }
  bool ShowsPicture() const { return Near(ScreenPixel(image.left + 3, image.top + 3), kBackground, kJpegTolerance); }

  void Connect(const std::wstring& url) const {
    CHECK(control.Call(L"SetSource", {Variant::Int(1)}).hr == S_OK);
    CHECK(control.Call(L"SetHttpQuery", {Variant::Text(url.c_str())}).hr == S_OK);
    CHECK(control.CallWithState(L"Connect", {Variant::Int(100)}).state.IsInt(1));
  }

  static IDispatch* Create(const ServerDll& dll) {
    IDispatch* dispatch = nullptr;
    const HRESULT hr = dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch);
    if (FAILED(hr)) Note("cannot create the control: %s", HexResult(hr).c_str());
    return dispatch;
  }
};

// While pictures arrive, the view sink hears OnViewChange and a data sink OnDataChange;
// a frozen view keeps drawing what it showed when it was frozen.
void CheckChangesAndFreeze(Scene& scene, const std::wstring& url) {
  CurrentCase() = "view and data sinks as pictures arrive";
  AdviseSink sink;
  CHECK(scene.view->SetAdvise(DVASPECT_CONTENT, 0, &sink) == S_OK);
  FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  DWORD connection = 0;
  CHECK(scene.data->DAdvise(&format, ADVF_NODATA, &sink, &connection) == S_OK && connection != 0);
  CHECK(sink.view_changes == 0 && sink.data_changes == 0);
  scene.Connect(url);
  CHECK(PumpUntil(kPatience, [&] { return sink.view_changes >= 2 && sink.data_changes >= 2; }));
  CHECK(sink.plain_view_change);
  CHECK(scene.ShowsPicture());

  DWORD aspects = 0, flags = 7;
  IAdviseSink* current = nullptr;
  CHECK(scene.view->GetAdvise(&aspects, &flags, &current) == S_OK);
  CHECK(current == &sink && aspects == DVASPECT_CONTENT && flags == 0);
  if (current) current->Release();
  IEnumSTATDATA* connections = nullptr;
  CHECK(scene.data->EnumDAdvise(&connections) == S_OK && connections != nullptr);
  if (connections) {
    STATDATA row{};
    ULONG got = 0;
    CHECK(connections->Next(1, &row, &got) == S_OK && got == 1 && row.dwConnection == connection);
    if (got == 1 && row.pAdvSink) row.pAdvSink->Release();
    connections->Release();
  }

  CurrentCase() = "a frozen view draws what it showed when frozen";
  const int w = scene.Width(), h = scene.Height();
  DWORD cookie = 0, again = 0;
  CHECK(scene.view->Freeze(DVASPECT_CONTENT, -1, nullptr, &cookie) == S_OK && cookie != 0);
  CHECK(scene.view->Freeze(DVASPECT_CONTENT, -1, nullptr, &again) == VIEW_S_ALREADY_FROZEN && again == cookie);
  Canvas at_freeze(w, h), later(w, h), thawed(w, h);
  CHECK(DrawInto(scene.view, at_freeze.Dc(), RECTL{0, 0, w, h}) == S_OK);
  const int seen = sink.view_changes;
  CHECK(PumpUntil(kPatience, [&] { return sink.view_changes >= seen + 2; }));
  CHECK(DrawInto(scene.view, later.Dc(), RECTL{0, 0, w, h}) == S_OK);
  CHECK(later.SameAs(at_freeze));
  CHECK(scene.view->Unfreeze(cookie + 1) == OLE_E_NOCONNECTION);
  CHECK(scene.view->Unfreeze(cookie) == S_OK);
  CHECK(scene.view->Unfreeze(cookie) == OLE_E_NOCONNECTION);
  CHECK(DrawInto(scene.view, thawed.Dc(), RECTL{0, 0, w, h}) == S_OK);
  CHECK(!thawed.SameAs(at_freeze));  // the bar has moved on since

  CHECK(scene.control.Call(L"DeConnect").hr == S_OK);
  CHECK(scene.view->SetAdvise(DVASPECT_CONTENT, 0, nullptr) == S_OK);
  CHECK(scene.data->DUnadvise(connection) == S_OK);
  CHECK(scene.data->DUnadvise(connection) == OLE_E_NOCONNECTION);
  CHECK(sink.refs == 1);
}

// Draw at the window's size gives exactly what the screen shows; scaled, what it shows
// stretched, with the picture drawn again from its source by the fit rule. Every
// drawing raises one OnPaint.
void CheckDraw(Scene& scene) {
  CurrentCase() = "Draw at 1:1 and scaled";
  PumpFor(300);  // the last picture painted
  const int w = scene.Width(), h = scene.Height();

  // Every border style: the frame is drawn as the window shows it.
  for (int style : {0, 2, 3, 1}) {
    CurrentCase() = "Draw at 1:1, border style " + std::to_string(style);
    CHECK(scene.control.Put(L"AxBorderStyle", Variant::Int(style)).hr == S_OK);
    PumpFor(200);
    const ScreenShot styled = ScreenShot::Take(scene.window);
    const size_t before = Paints();
    Canvas same(w + 20, h + 20);
    CHECK(DrawInto(scene.view, same.Dc(), RECTL{10, 10, 10 + w, 10 + h}) == S_OK);
    CHECK(Paints() == before + 1);
    long differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) differ += same.At(10 + x, 10 + y) != styled.At(x, y);
    Note("border style %d, 1:1: %ld of %d pixels differ from the screen", style, differ, w * h);
    CHECK(differ == 0);
    CHECK(same.At(5, 5) == RGB(1, 2, 3) && same.At(w + 15, h + 15) == RGB(1, 2, 3));  // nothing outside
  }
  CurrentCase() = "Draw scaled";
  const ScreenShot shown = ScreenShot::Take(scene.window);
  CHECK(shown.Valid());
  size_t before = Paints();
  Canvas twice(2 * w, 2 * h);
  CHECK(DrawInto(scene.view, twice.Dc(), RECTL{0, 0, 2 * w, 2 * h}) == S_OK);
  CHECK(Paints() == before + 1);
  // The picture is drawn again from its source: its pixels come within JPEG's noise, and
  // only along its edges may they round to a neighbour.
  long differ = Mismatches(twice, shown, kJpegTolerance);
  Note("2:1: %ld of %d pixels differ from the screen stretched", differ, 4 * w * h);
  CHECK(differ * 200 < 4L * w * h);

  // Twice as wide only: the image area is 2 cw x ch, and the picture keeps its aspect in it.
  const int ix = scene.image.left - scene.window.left, iy = scene.image.top - scene.window.top;
  const int cw = scene.image.right - scene.image.left, ch = scene.image.bottom - scene.image.top;
  Canvas wide(2 * w, h);
  before = Paints();
  CHECK(DrawInto(scene.view, wide.Dc(), RECTL{0, 0, 2 * w, h}) == S_OK);
  CHECK(Paints() == before + 1);
  const SIZE fit = Fitted(kPicture.cx, kPicture.cy, 2 * cw, ch);
  int right = -1;
  for (int x = 2 * ix; x < 2 * (ix + cw); ++x)
    if (Near(wide.At(x, iy + fit.cy / 4), kBackground, kJpegTolerance)) right = x;
  Note("twice as wide: picture %d wide, %ld by the fit rule", right + 1 - 2 * ix, fit.cx);
  CHECK(std::abs(right + 1 - 2 * ix - fit.cx) <= 2);

  // A mapping mode whose y axis runs upwards: the drawing still comes out upright.
  Canvas flipped(w, h);
  SetMapMode(flipped.Dc(), MM_ANISOTROPIC);
  SetWindowExtEx(flipped.Dc(), w, -h, nullptr);
  SetViewportExtEx(flipped.Dc(), w, h, nullptr);
  SetWindowOrgEx(flipped.Dc(), 0, h, nullptr);
  CHECK(DrawInto(scene.view, flipped.Dc(), RECTL{0, h, w, 0}) == S_OK);
  SetMapMode(flipped.Dc(), MM_TEXT);
  SetWindowOrgEx(flipped.Dc(), 0, 0, nullptr);
  differ = Mismatches(flipped, shown);
  Note("y upwards: %ld of %d pixels differ", differ, w * h);
  CHECK(differ * 100 < 1L * w * h);
}

// GetData renders the same drawing as a metafile picture and as an enhanced metafile;
// played back at the window's size each gives what the screen shows, since these
// pictures are drawn larger than they are and the screen has every pixel of them.
void CheckMetafiles(Scene& scene) {
  CurrentCase() = "GetData as metafiles";
  const ScreenShot shown = ScreenShot::Take(scene.window);
  const int w = scene.Width(), h = scene.Height();

  FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  CHECK(scene.data->QueryGetData(&format) == S_OK);
  STGMEDIUM medium{};
  size_t before = Paints();
  CHECK(scene.data->GetData(&format, &medium) == S_OK && medium.tymed == TYMED_MFPICT);
  CHECK(Paints() == before + 1);
  if (medium.tymed == TYMED_MFPICT && medium.hMetaFilePict) {
    const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    // Its suggested size is the drawing's, in HIMETRIC.
    HDC screen = GetDC(nullptr);
    const LONG cx = MulDiv(w, 2540, GetDeviceCaps(screen, LOGPIXELSX));
    const LONG cy = MulDiv(h, 2540, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    CHECK(picture && picture->mm == MM_ANISOTROPIC && picture->xExt == cx && picture->yExt == cy);
    Canvas played(w, h);
    if (picture) {
      SetMapMode(played.Dc(), MM_ANISOTROPIC);
      SetViewportExtEx(played.Dc(), w, h, nullptr);
      CHECK(PlayMetaFile(played.Dc(), picture->hMF));
      SetMapMode(played.Dc(), MM_TEXT);
    }
    GlobalUnlock(medium.hMetaFilePict);
    const long differ = Mismatches(played, shown);
    Note("metafile picture: %ld of %d pixels differ from the screen", differ, w * h);
    CHECK(differ == 0);
  }
  ReleaseStgMedium(&medium);

  format = FORMATETC{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
  CHECK(scene.data->QueryGetData(&format) == S_OK);
  medium = STGMEDIUM{};
  CHECK(scene.data->GetData(&format, &medium) == S_OK && medium.tymed == TYMED_ENHMF);
  if (medium.tymed == TYMED_ENHMF && medium.hEnhMetaFile) {
    Canvas played(w, h);
    const RECT all{0, 0, w, h};
    CHECK(PlayEnhMetaFile(played.Dc(), medium.hEnhMetaFile, &all));
    const long differ = Mismatches(played, shown);
    Note("enhanced metafile: %ld of %d pixels differ from the screen", differ, w * h);
    CHECK(differ == 0);
  }
  ReleaseStgMedium(&medium);

  IEnumFORMATETC* formats = nullptr;
  CHECK(scene.data->EnumFormatEtc(DATADIR_GET, &formats) == S_OK && formats);
  if (formats) {
    FORMATETC rows[3]{};
    ULONG got = 0;
    formats->Next(3, rows, &got);
    CHECK(got == 2 && rows[0].cfFormat == CF_METAFILEPICT && rows[0].tymed == TYMED_MFPICT &&
             rows[1].cfFormat == CF_ENHMETAFILE && rows[1].tymed == TYMED_ENHMF);
    formats->Release();
  }
}

// Missing and wrong arguments get their documented answers, draw nothing and raise no
// OnPaint; the remaining view calls answer for an opaque control.
void CheckOddCalls(Scene& scene) {
  CurrentCase() = "odd calls";
  IViewObjectEx* view = scene.view;
  Canvas canvas(40, 40);
  const RECTL bounds{0, 0, 40, 40}, empty{5, 5, 5, 30};
  const size_t before = Paints();
  struct DrawRow {
    const char* what;
    HDC dc;
    const RECTL* bounds;
    DWORD aspect;
    LONG index;
    HRESULT expected;
  } draws[] = {
      {"null device context", nullptr, &bounds, DVASPECT_CONTENT, -1, E_INVALIDARG},
      {"null bounds", canvas.Dc(), nullptr, DVASPECT_CONTENT, -1, E_INVALIDARG},
      {"icon aspect", canvas.Dc(), &bounds, DVASPECT_ICON, -1, DV_E_DVASPECT},
      {"unknown aspect", canvas.Dc(), &bounds, 0x40, -1, DV_E_DVASPECT},
      {"part of the object", canvas.Dc(), &bounds, DVASPECT_CONTENT, 2, DV_E_LINDEX},
      {"empty bounds", canvas.Dc(), &empty, DVASPECT_CONTENT, -1, OLE_E_INVALIDRECT},
  };
  for (const DrawRow& row : draws) {
    CurrentCase() = std::string("Draw: ") + row.what;
    CHECK(view->Draw(row.aspect, row.index, nullptr, nullptr, nullptr, row.dc, row.bounds, nullptr, nullptr, 0) ==
             row.expected);
  }
  CurrentCase() = "odd calls";
  CHECK(Paints() == before);
  CHECK(canvas.At(20, 20) == RGB(1, 2, 3));

  SIZEL size{};
  CHECK(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, nullptr) == E_INVALIDARG);
  CHECK(view->GetExtent(DVASPECT_ICON, -1, nullptr, &size) == DV_E_DVASPECT);
  CHECK(view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &size) == S_OK && size.cx > 0 && size.cy > 0);
  DWORD status = 0;
  CHECK(view->GetViewStatus(&status) == S_OK && status == VIEWSTATUS_OPAQUE);
  CHECK(view->GetViewStatus(nullptr) == E_POINTER);
  const RECT area{10, 10, 110, 60};
  DWORD hit = 99;
  CHECK(view->QueryHitPoint(DVASPECT_CONTENT, &area, POINT{50, 20}, 0, &hit) == S_OK && hit == HITRESULT_HIT);
  CHECK(view->QueryHitPoint(DVASPECT_CONTENT, &area, POINT{5, 20}, 0, &hit) == S_OK && hit == HITRESULT_OUTSIDE);
  CHECK(view->QueryHitPoint(DVASPECT_CONTENT, nullptr, POINT{50, 20}, 0, &hit) == E_INVALIDARG);
  const RECT overlapping{100, 50, 200, 90}, apart{200, 200, 210, 210};
  CHECK(view->QueryHitRect(DVASPECT_CONTENT, &area, &overlapping, 0, &hit) == S_OK && hit == HITRESULT_HIT);
  CHECK(view->QueryHitRect(DVASPECT_CONTENT, &area, &apart, 0, &hit) == S_OK && hit == HITRESULT_OUTSIDE);
  RECTL rect{};
  CHECK(view->GetRect(DVASPECT_CONTENT, &rect) == S_OK && rect.right == size.cx && rect.bottom == size.cy);
  CHECK(view->GetRect(DVASPECT_TRANSPARENT, &rect) == DV_E_DVASPECT);
  DVEXTENTINFO content{sizeof(DVEXTENTINFO), DVEXTENT_CONTENT, {0, 0}};
  SIZEL natural{};
  CHECK(view->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &content, &natural) == S_OK &&
           natural.cx > 0 && natural.cy > 0);
  LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(1);
  CHECK(view->GetColorSet(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &palette) == S_FALSE &&
           palette == nullptr);
  DWORD cookie = 5;
  CHECK(view->Freeze(DVASPECT_ICON, -1, nullptr, &cookie) == DV_E_DVASPECT && cookie == 0);
  CHECK(view->Unfreeze(0) == OLE_E_NOCONNECTION);

  // The first notification comes at once, and with it the connection ends.
  AdviseSink once;
  CHECK(view->SetAdvise(DVASPECT_CONTENT, ADVF_PRIMEFIRST | ADVF_ONLYONCE, &once) == S_OK);
  CHECK(once.view_changes == 1 && once.refs == 1);
  IAdviseSink* current = reinterpret_cast<IAdviseSink*>(1);
  CHECK(view->GetAdvise(nullptr, nullptr, &current) == S_OK && current == nullptr);

  struct DataRow {
    const char* what;
    FORMATETC format;
    HRESULT expected;
  } formats[] = {
      {"text", {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
      {"metafile in global memory", {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_TYMED},
      {"metafile of the icon", {CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT}, DV_E_DVASPECT},
      {"part of the object", {CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, 1, TYMED_ENHMF}, DV_E_LINDEX},
  };
  for (DataRow& row : formats) {
    CurrentCase() = std::string("GetData: ") + row.what;
    STGMEDIUM medium{};
    CHECK(scene.data->QueryGetData(&row.format) == row.expected);
    CHECK(scene.data->GetData(&row.format, &medium) == row.expected && medium.tymed == TYMED_NULL);
  }
  CurrentCase() = "odd calls";
  FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  CHECK(scene.data->GetData(&picture, nullptr) == E_INVALIDARG);
  CHECK(scene.data->GetData(nullptr, nullptr) == E_INVALIDARG);
  CHECK(scene.data->QueryGetData(nullptr) == E_INVALIDARG);
  STGMEDIUM here{};
  CHECK(scene.data->GetDataHere(&picture, &here) == DV_E_TYMED);
  IEnumFORMATETC* none = reinterpret_cast<IEnumFORMATETC*>(1);
  CHECK(scene.data->EnumFormatEtc(DATADIR_SET, &none) == E_NOTIMPL && none == nullptr);
  DWORD connection = 1;
  CHECK(scene.data->DAdvise(&picture, 0, nullptr, &connection) == E_INVALIDARG && connection == 0);
  CHECK(scene.data->DUnadvise(12345) == OLE_E_NOCONNECTION);
  CHECK(Paints() == before);
}

// A control that no host has placed yet draws all the same, at the size of its layout.
void CheckUnplacedDraw(const ServerDll& dll) {
  CurrentCase() = "Draw before the control is placed";
  Control control(Scene::Create(dll));
  IViewObject* view = control.Dispatch() ? Query<IViewObject>(control.Dispatch(), IID_IViewObject) : nullptr;
  CHECK(view != nullptr);
  if (!view) return;
  Canvas canvas(200, 120);
  CHECK(DrawInto(view, canvas.Dc(), RECTL{0, 0, 200, 120}) == S_OK);
  CHECK(canvas.At(100, 50) == GetSysColor(COLOR_BTNFACE));  // the panel, stretched
  CHECK(canvas.At(0, 0) != RGB(1, 2, 3) && canvas.At(199, 119) != RGB(1, 2, 3));
  view->Release();
  CHECK(control.Release() == 0);
}

// The source sizes of the pictures a metafile draws from rows of its own.
int CALLBACK EnhancedSources(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
  if (record->iType == EMR_STRETCHDIBITS) {
    const auto* draw = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
    reinterpret_cast<std::vector<SIZE>*>(data)->push_back(SIZE{draw->cxSrc, draw->cySrc});
  }
  return 1;
}

// The parameters of a metafile's bitmap records run backwards: ..., source height and
// width, then the raster code (and for META_STRETCHDIB the colour usage) last.
int CALLBACK MetafileSources(HDC, HANDLETABLE*, METARECORD* record, int, LPARAM data) {
  auto* sizes = reinterpret_cast<std::vector<SIZE>*>(data);
  if (record->rdFunction == META_STRETCHDIB) sizes->push_back(SIZE{record->rdParm[4], record->rdParm[3]});
  if (record->rdFunction == META_DIBSTRETCHBLT) sizes->push_back(SIZE{record->rdParm[3], record->rdParm[2]});
  return 1;
}

std::string SizesText(const std::vector<SIZE>& sizes) {
  std::string text;
  for (const SIZE& size : sizes) text += " " + std::to_string(size.cx) + "x" + std::to_string(size.cy);
  return text.empty() ? " none" : text;
}

// Whether one of `sizes` is the whole 1920 x 1080 picture.
bool HoldsTheWholePicture(const char* what, const std::vector<SIZE>& sizes) {
  Note("%s: pictures drawn from rows of%s", what, SizesText(sizes).c_str());
  for (const SIZE& size : sizes)
    if (size.cx == 1920 && size.cy == 1080) return true;
  return false;
}

// A 1920 x 1080 camera in a 640 x 400 form: the screen shows a reduced decode, and each
// recording of the drawing (GetData's two metafiles, a frozen view) holds the picture
// at its full 1920 x 1080, to be printed or played at any size.
void CheckFullResolution(const ServerDll& dll, const std::wstring& url) {
  CurrentCase() = "a metafile of a large picture in a small form holds the whole picture";
  Scene scene(dll, SIZE{640, 400});
  CHECK(scene.Ready());
  if (!scene.Ready()) return;
  scene.Connect(url);
  CHECK(PumpUntil(kPatience, [&] { return scene.ShowsPicture(); }));
  CHECK(scene.control.Call(L"DeConnect").hr == S_OK);  // the picture stays
  PumpFor(200);

  FORMATETC format{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
  STGMEDIUM medium{};
  CHECK(scene.data->GetData(&format, &medium) == S_OK && medium.tymed == TYMED_ENHMF);
  std::vector<SIZE> sources;
  if (medium.tymed == TYMED_ENHMF && medium.hEnhMetaFile)
    EnumEnhMetaFile(nullptr, medium.hEnhMetaFile, EnhancedSources, &sources, nullptr);
  CHECK(HoldsTheWholePicture("enhanced metafile", sources));
  ReleaseStgMedium(&medium);

  CurrentCase() = "a metafile picture of a large picture in a small form holds the whole picture";
  format = FORMATETC{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
  medium = STGMEDIUM{};
  CHECK(scene.data->GetData(&format, &medium) == S_OK && medium.tymed == TYMED_MFPICT);
  sources.clear();
  if (medium.tymed == TYMED_MFPICT && medium.hMetaFilePict) {
    const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    if (picture) EnumMetaFile(nullptr, picture->hMF, MetafileSources, reinterpret_cast<LPARAM>(&sources));
    GlobalUnlock(medium.hMetaFilePict);
  }
  CHECK(HoldsTheWholePicture("metafile picture", sources));
  ReleaseStgMedium(&medium);

  CurrentCase() = "a frozen view of a large picture in a small form plays the whole picture";
  DWORD cookie = 0;
  CHECK(scene.view->Freeze(DVASPECT_CONTENT, -1, nullptr, &cookie) == S_OK);
  HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  CHECK(DrawInto(scene.view, recorder, RECTL{0, 0, scene.Width(), scene.Height()}) == S_OK);
  HENHMETAFILE played = CloseEnhMetaFile(recorder);
  sources.clear();
  EnumEnhMetaFile(nullptr, played, EnhancedSources, &sources, nullptr);
  DeleteEnhMetaFile(played);
  CHECK(HoldsTheWholePicture("frozen view", sources));
  CHECK(scene.view->Unfreeze(cookie) == S_OK);
}

int Usage() {
  std::fprintf(stderr, "usage: view_test <ShotfeedProj.dll> <server port> [full-resolution]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return Usage();
  const int port = std::atoi(argv[2]);
  if (port <= 0 || port > 65535) return Usage();
  const bool full_resolution = argc == 4 && std::strcmp(argv[3], "full-resolution") == 0;
  if (argc == 4 && !full_resolution) return Usage();
  Apartment apartment;
  CHECK(apartment.Ok());
  {
    ServerDll dll(Widen(argv[1]));
    CHECK(dll.Loaded());
    if (dll.Loaded()) {
      const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/snapshot.jpg";
      if (full_resolution) {
        CheckFullResolution(dll, url);
        CHECK(dll.CanUnloadNow() == S_OK);
        return Verdict();
      }
      Scene scene(dll);
      CHECK(scene.Ready());
      if (scene.Ready()) {
        CheckChangesAndFreeze(scene, url);
        CheckDraw(scene);
        CheckMetafiles(scene);
        CheckOddCalls(scene);
      }
    }
    if (dll.Loaded()) CheckUnplacedDraw(dll);
    CHECK(dll.CanUnloadNow() == S_OK);
  }
  return Verdict();
}
