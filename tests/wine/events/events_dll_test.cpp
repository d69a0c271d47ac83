// The real control's events, from the built DLL: its connection-point container and
// points, the events its own form raises on real window messages, the sixth sink's
// check box, and the sinks let go when the control is released, before its form.
//
// Usage: events_dll_test <path of ShotfeedProj.dll>
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/events/event_sinks.h"

using namespace shotfeed::test;
using namespace ShotfeedProj_TLB;

namespace {

IConnectionPoint* FindPoint(IDispatch* control, REFIID iid) {
  IConnectionPoint* point = nullptr;
  if (auto* container = Query<IConnectionPointContainer>(control, IID_IConnectionPointContainer)) {
    container->FindConnectionPoint(iid, &point);
    container->Release();
  }
  return point;
}

IDispatch* Create(const ServerDll& dll) {
  IDispatch* dispatch = nullptr;
  CHECK(dll.Create(CLSID_FormShotfeed, &dispatch) == S_OK && dispatch);
  return dispatch;
}

// The container's two points in table order, the default source interface, and a point
// keeping the whole control alive.
void CheckDiscovery(const ServerDll& dll) {
  IDispatch* dispatch = Create(dll);
  if (!dispatch) return;
  auto* info = Query<IProvideClassInfo2>(dispatch, IID_IProvideClassInfo2);
  CHECK(info != nullptr);
  if (info) {
    GUID guid{};
    CHECK(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &guid) == S_OK && IsEqualGUID(guid, DIID_IShotfeedEvents));
    CHECK(info->GetGUID(2, &guid) == E_FAIL && IsEqualGUID(guid, GUID_NULL));
    CHECK(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr) == E_POINTER);
    info->Release();
  }
  auto* container = Query<IConnectionPointContainer>(dispatch, IID_IConnectionPointContainer);
  CHECK(container != nullptr);
  if (!container) {
    dispatch->Release();
    return;
  }
  IEnumConnectionPoints* points = nullptr;
  CHECK(container->EnumConnectionPoints(&points) == S_OK && points);
  IConnectionPoint* got[2] = {};
  ULONG fetched = 0;
  if (points) {
    CHECK(points->Next(2, got, &fetched) == S_OK && fetched == 2);
    points->Release();
  }
  const IID* expected[] = {&DIID_IShotfeedEvents, &IID_IPropertyNotifySink};
  for (ULONG i = 0; i < fetched; ++i) {
    IID iid{};
    CHECK(got[i]->GetConnectionInterface(&iid) == S_OK && IsEqualIID(iid, *expected[i]));
    IConnectionPoint* found = nullptr;
    CHECK(container->FindConnectionPoint(*expected[i], &found) == S_OK && found == got[i]);
    if (found) found->Release();
    IConnectionPointContainer* back = nullptr;
    CHECK(got[i]->GetConnectionPointContainer(&back) == S_OK && back == container);
    if (back) back->Release();
  }
  container->Release();
  // Only the event point is left holding the control: it still answers, and its last
  // Release is the control's last.
  CHECK(dispatch->Release() > 0);
  if (fetched == 2) got[1]->Release();
  if (fetched >= 1) {
    IID iid{};
    CHECK(got[0]->GetConnectionInterface(&iid) == S_OK);
    CHECK(got[0]->Release() == 0);
  }
}

// The form's own events on real messages, the key press values, and every sink released
// exactly once when the control goes, so that none hears OnDestroy.
void CheckFormEvents(const ServerDll& dll) {
  IDispatch* dispatch = Create(dll);
  if (!dispatch) return;
  Control control(dispatch);
  HostWindow host(60, 60, 400, 300, RGB(0, 0, 128));
  HWND form = control.Embed(host.Handle(), RECT{0, 0, 400, 300});
  CHECK(form != nullptr);
  IConnectionPoint* point = FindPoint(dispatch, DIID_IShotfeedEvents);
  CHECK(point != nullptr);
  if (!form || !point) {
    if (point) point->Release();
    control.Release();
    return;
  }
  EventSink one(1), two(2);
  DWORD cookies[2] = {};
  CHECK(point->Advise(&one, &cookies[0]) == S_OK && point->Advise(&two, &cookies[1]) == S_OK);
  TraceCapture capture;
  PumpFor(200);

  EventCalls().clear();
  TraceCapture::Lines().clear();
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  CHECK((CalledWith(DISPID_OnPaint) == std::vector<int>{1, 2}));
  const std::vector<std::string> painted(2, "Inv(16) OK, 0x0, retVT(0x1), ErrArg(0)\n");
  CHECK(TraceCapture::Lines() == painted);
  if (TraceCapture::Lines() != painted)
    for (const std::string& line : TraceCapture::Lines()) Note("trace: %s", line.c_str());

  // Character messages, through both sinks.
  for (const KeyPressRow& row : kKeyPressRows)
    if (const wchar_t typed = CharacterOf(row.typed)) TypeThroughTwoSinks(form, one, row, typed);
  one.change_key = false;

  // A sixth sink through the real control: the check box, then the advise limit.
  EventSink sinks[] = {EventSink(3), EventSink(4), EventSink(5), EventSink(6)};
  for (EventSink& sink : sinks) {
    DWORD cookie = 0;
    if (sink.name_ < 6) {
      CHECK(point->Advise(&sink, &cookie) == S_OK);
      continue;
    }
    BoxAnswerer answer(IDNO);
    CHECK(point->Advise(&sink, &cookie) == CONNECT_E_ADVISELIMIT && cookie == 0 && sink.Refs() == 1);
    CHECK(answer.Seen() && answer.Text().rfind("0 @ ", 0) == 0);
  }
  point->Release();

  // The control goes: the sinks first, each once, then the form; none hears OnDestroy.
  EventCalls().clear();
  CHECK(control.Release() == 0);
  CHECK(one.Refs() == 1 && two.Refs() == 1);
  for (EventSink& sink : sinks) CHECK(sink.Refs() == 1);
  CHECK(EventCalls().empty());
  CHECK(CalledWith(DISPID_OnDestroy).empty());
}

// A host that lets the control go from inside one of its events (a document closed on
// a click, say): the delivery that runs still reaches the later sinks, the control and
// its form are gone once the form's message has returned, and each sink is released once.
void CheckReleaseInsideEvent(const ServerDll& dll) {
  // The key press also through a child window, which the form previews.
  const struct {
    DISPID id;
    bool preview;
  } rows[] = {{DISPID_OnClick, false}, {DISPID_OnKeyPress, false}, {DISPID_OnKeyPress, true}, {DISPID_OnPaint, false}};
  for (const auto& row : rows) {
    const DISPID id = row.id;
    IDispatch* dispatch = Create(dll);
    if (!dispatch) return;
    Control control(dispatch);
    HostWindow host(60, 60, 400, 300, RGB(0, 0, 128));
    const HWND form = control.Embed(host.Handle(), RECT{0, 0, 400, 300});
    IConnectionPoint* point = FindPoint(dispatch, DIID_IShotfeedEvents);
    CHECK(form != nullptr && point != nullptr);
    if (!form || !point) {
      if (point) point->Release();
      continue;
    }
    const HWND panel = FindFormParts(form).panel;
    CHECK(panel != nullptr);
    if (row.preview) CHECK(control.Put(L"KeyPreview", Variant::Int(-1)).hr == S_OK);
    EventSink closer(1), later(2);
    DWORD cookie = 0;
    CHECK(point->Advise(&closer, &cookie) == S_OK && point->Advise(&later, &cookie) == S_OK);
    point->Release();
    PumpFor(100);
    closer.during = [&control] {
      if (control.Dispatch()) control.Release();
    };
    EventCalls().clear();
    if (id == DISPID_OnClick) {
      SendMessageW(form, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      SendMessageW(form, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    } else if (id == DISPID_OnKeyPress) {
      SendMessageW(row.preview ? panel : form, WM_CHAR, L'A', 1);
    } else {
      RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    Note("released inside event %d%s", static_cast<int>(id), row.preview ? ", previewed" : "");
    CHECK(control.Dispatch() == nullptr);
    CHECK((CalledWith(id) == std::vector<int>{1, 2}));
    CHECK(!IsWindow(form));
    CHECK(closer.Refs() == 1 && later.Refs() == 1);
    CHECK(dll.CanUnloadNow() == S_OK);
    PumpFor(50);
  }
}

// The control's window procedure stands in front of the form's while the control lives
// and passes the form its messages; the form's own is back on the window before the
// window is destroyed, so nothing calls through the control's once it has gone.
HWND watched_form = nullptr;
int destroy_seen = 0;
bool own_proc_at_destroy = false;

LRESULT CALLBACK WatchDestroy(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && message->hwnd == watched_form && message->message == WM_DESTROY) {
    ++destroy_seen;
    own_proc_at_destroy = GetWindowLongPtrW(message->hwnd, GWLP_WNDPROC) ==
                          static_cast<LONG_PTR>(GetClassLongPtrW(message->hwnd, GCLP_WNDPROC));
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void CheckWindowProcedure(const ServerDll& dll) {
  IDispatch* dispatch = Create(dll);
  if (!dispatch) return;
  Control control(dispatch);
  HostWindow host(60, 60, 400, 300, RGB(0, 0, 128));
  const HWND form = control.Embed(host.Handle(), RECT{0, 0, 400, 300});
  CHECK(form != nullptr);
  if (!form) return;
  CHECK(GetWindowLongPtrW(form, GWLP_WNDPROC) != static_cast<LONG_PTR>(GetClassLongPtrW(form, GCLP_WNDPROC)));
  // The form answers this one itself; the system's default would give no font.
  CHECK(SendMessageW(form, WM_GETFONT, 0, 0) != 0);
  IConnectionPoint* point = FindPoint(dispatch, DIID_IShotfeedEvents);
  EventSink sink(1);
  DWORD cookie = 0;
  CHECK(point && point->Advise(&sink, &cookie) == S_OK);
  if (point) point->Release();
  EventCalls().clear();
  RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  CHECK(CalledWith(DISPID_OnPaint) == std::vector<int>{1});

  watched_form = form;
  destroy_seen = 0;
  own_proc_at_destroy = false;
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchDestroy, nullptr, GetCurrentThreadId());
  CHECK(hook != nullptr);
  CHECK(control.Release() == 0);
  if (hook) UnhookWindowsHookEx(hook);
  CHECK(destroy_seen == 1 && own_proc_at_destroy);
  CHECK(!IsWindow(form) && sink.Refs() == 1);
}

}  // namespace

int main(int argc, char** argv) {
  return RunWithDll(argc, argv, "events_dll_test", [](const ServerDll& dll) {
    CheckDiscovery(dll);
    CheckFormEvents(dll);
    CheckReleaseInsideEvent(dll);
    CheckWindowProcedure(dll);
  });
}
