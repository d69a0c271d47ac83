// The form's window on the real platform, under Xvfb: the parking window of each thread,
// the hand-over to the acquisition object and back at destruction, and the events of the
// form's own surface (mouse, paint, keys, activation).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/wine/forms/forms_support.h"

using namespace shotfeed::test::forms_support;

namespace {

// A second thread's part in a parking test: it parks, tells `parked`, and waits for `go`.
struct ParkedElsewhere {
  HANDLE parked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND parking = nullptr;
  bool left = true;  // its parking window was still there after it released it
  ~ParkedElsewhere() {
    CloseHandle(parked);
    CloseHandle(go);
  }
};

// Runs `thread` beside this one: `meanwhile` once it has parked, then it goes on and ends.
void BesideParked(LPTHREAD_START_ROUTINE thread, ParkedElsewhere& shared, const std::function<void()>& meanwhile) {
  HANDLE handle = CreateThread(nullptr, 0, thread, &shared, 0, nullptr);
  CHECK(handle != nullptr && WaitForSingleObject(shared.parked, 5000) == WAIT_OBJECT_0);
  meanwhile();
  SetEvent(shared.go);
  if (handle != nullptr) {
    WaitForSingleObject(handle, 5000);
    CloseHandle(handle);
  }
}

// Makes a form, leaves a child under the parking window, lets the form go, and answers
// messages until told to go on, so that a window wrongly parented here cannot hang.
DWORD WINAPI ParkAndWait(void* data) {
  auto* shared = static_cast<ParkedElsewhere*>(data);
  HWND child = nullptr;
  {
    auto form = shotfeed::CreateFormShotfeed();
    shared->parking = forms::ParkingWindow();
    child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, shared->parking, nullptr, nullptr, nullptr);
  }  // the form and its claim go; the child keeps the parking window
  SetEvent(shared->parked);
  while (MsgWaitForMultipleObjects(1, &shared->go, FALSE, 5000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DestroyWindow(child);
  return 0;
}

// A thread whose last form went while a child window kept its parking window alive: the
// next thread's forms park under a window of that thread's own.
void TestParkingWindowPerThread() {
  Begin("a parking window kept by a child is not lent to the next thread");
  ParkedElsewhere shared;
  BesideParked(ParkAndWait, shared, [&] {
    CHECK(shared.parking != nullptr && IsWindow(shared.parking));
    auto form = shotfeed::CreateFormShotfeed();
    const HWND parent = GetParent(form->Handle());
    CHECK(parent != shared.parking);
    CHECK(GetWindowThreadProcessId(parent, nullptr) == GetCurrentThreadId());
  });
}

// Parks a child under this thread's parking window, waits while another thread parks,
// then lets the child go and releases the parking window.
DWORD WINAPI ParkThenRelease(void* data) {
  auto* shared = static_cast<ParkedElsewhere*>(data);
  shared->parking = forms::ParkingWindow();
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, shared->parking, nullptr, nullptr, nullptr);
  SetEvent(shared->parked);
  WaitForSingleObject(shared->go, 5000);
  DestroyWindow(child);
  forms::ReleaseParkingWindow();
  shared->left = IsWindow(shared->parking) != FALSE;
  return 0;
}

// Another thread's parking window stays that thread's to release: one thread parking
// while another's window is in use must not orphan it, or its class could never be
// unregistered while that thread lives.
void TestParkingWindowReleasedByItsThread() {
  Begin("each thread releases its own parking window, whoever parked since");
  ParkedElsewhere shared;
  HWND mine = nullptr;
  BesideParked(ParkThenRelease, shared, [&] {
    mine = forms::ParkingWindow();
    CHECK(mine != shared.parking);
  });
  CHECK(!shared.left);
  CHECK(IsWindow(mine));
  forms::ReleaseParkingWindow();
  CHECK(!IsWindow(mine));
}

// ---- Hand-over and destruction -------------------------------------------------------

void TestDetachOnDestroy() {
  Begin("a destroyed form detaches from the acquisition object");
  auto first = shotfeed::CreateFormShotfeed();
  auto second = shotfeed::CreateFormShotfeed();
  CHECK(Sets().Owner() == second.get() && Sets().Ticker() == second->Components().ticker);

  first.reset();  // not the attached form: the newest keeps its place
  CHECK(Sets().Owner() == second.get() && Sets().View() == second->Components().view);

  // An open source of that form is closed before its components go.
  Sets().SetSource(shotfeed::SourceHttp);
  Sets().SetQuery("http://127.0.0.1:9/snapshot.jpg");
  CHECK(Sets().Open(5000) == shotfeed::StateOk);
  CHECK(Sets().Http() != nullptr && second->Timer.Enabled());
  int destroyed = 0;
  bool detached_first = false;
  second->OnDestroy = [&] {
    ++destroyed;
    detached_first = Sets().Owner() == nullptr && Sets().Ticker() == nullptr && !Sets().Http();
  };
  second.reset();
  CHECK(destroyed == 1);
  CHECK(detached_first);
  CHECK(Sets().Ticker() == nullptr && Sets().Host() == nullptr && Sets().Status() == nullptr && Sets().View() == nullptr &&
        Sets().Owner() == nullptr);
  CHECK(Sets().Http() == nullptr && Sets().Shots() == 0);
  Sets().Tick();  // with nothing attached, a tick touches nothing
  CHECK(Sets().Open(100) == shotfeed::StateOk);
  Sets().Close();

  // A later form attaches as usual.
  auto third = shotfeed::CreateFormShotfeed();
  CHECK(Sets().Owner() == third.get() && Sets().Status() == third->Components().status);
  third.reset();
  Sets().SetSource(shotfeed::SourceCapture);
}

// ---- Events of the form's own surface ------------------------------------------------

struct Counts {
  int activate = 0, deactivate = 0, click = 0, dblclick = 0, paint = 0;
};

void Hook(forms::Form& form, Counts& c) {
  form.OnActivate = [&c] { ++c.activate; };
  form.OnDeactivate = [&c] { ++c.deactivate; };
  form.OnClick = [&c] { ++c.click; };
  form.OnDblClick = [&c] { ++c.dblclick; };
  form.OnPaint = [&c] { ++c.paint; };
}

void TestMouseAndPaint() {
  Begin("clicks and paints of the form's own surface");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  Counts c;
  Hook(*form, c);
  HWND w = form->Handle();
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  CHECK(c.click == 1);
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5000, 5));  // released outside
  CHECK(c.click == 1);
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));  // a release without a press
  CHECK(c.click == 1);
  SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  CHECK(c.click == 2 && c.dblclick == 1);
  // A click on the panel is the panel's, not the form's.
  SendMessageW(form->PanelActiveForm.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(form->PanelActiveForm.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  CHECK(c.click == 2);

  // Every paint message of the form's window; a new picture repaints only the panel.
  c.paint = 0;
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  CHECK(c.paint == 1);
  SendMessageW(w, WM_PAINT, 0, 0);
  CHECK(c.paint == 2);
  ShowJpeg(form->Image, TwoColourJpeg(8, 8, kRed, kBlue));
  Settle(w);
  CHECK(c.paint == 2);
}

void TestKeyPress() {
  Begin("character messages");
  auto form = shotfeed::CreateFormShotfeed();
  std::vector<int> seen;
  char reply = -1;  // -1: leave the key as it is
  form->OnKeyPress = [&](char& key) {
    seen.push_back(static_cast<signed char>(key));
    if (reply != -1) key = reply;
  };

  WPARAM ch = L'A';
  CHECK(form->PressKey(ch) && ch == L'A');
  reply = 'a';
  CHECK(form->PressKey(ch) && ch == L'a');
  reply = 0;
  ch = L'A';
  CHECK(!form->PressKey(ch));
  CHECK(seen.size() == 3 && seen[0] == 65 && seen[2] == 65);

  // A byte above 127 of the ANSI code page reaches the handler as that one byte.
  if (GetACP() != CP_UTF8) {
    char byte = static_cast<char>(0xDF);
    wchar_t wide = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) == 1 && wide != L'?') {
      seen.clear();
      reply = -1;
      ch = wide;
      CHECK(form->PressKey(ch) && ch == wide);
      CHECK(seen.size() == 1 && seen[0] == -33);
    }
  }
  // A character with no one-byte ANSI form passes unseen.
  seen.clear();
  ch = 0x4E2D;
  char probe[4];
  BOOL defaulted = FALSE;
  const wchar_t han = 0x4E2D;
  if (WideCharToMultiByte(CP_ACP, 0, &han, 1, probe, 4, nullptr, GetACP() == CP_UTF8 ? nullptr : &defaulted) != 1 ||
      defaulted) {
    CHECK(form->PressKey(ch) && ch == 0x4E2D && seen.empty());
  }

  // Messages: the form's own character messages always; a child's only with KeyPreview.
  seen.clear();
  reply = -1;
  SendMessageW(form->Handle(), WM_CHAR, L'x', 1);
  CHECK(seen.size() == 1 && seen[0] == 'x');
  SendMessageW(form->PanelActiveForm.Handle(), WM_CHAR, L'y', 1);
  CHECK(seen.size() == 1);
  form->SetKeyPreview(true);
  SendMessageW(form->PanelActiveForm.Handle(), WM_CHAR, L'y', 1);
  CHECK(seen.size() == 2 && seen[1] == 'y');
}

void TestActivation() {
  Begin("activation follows the focus among the module's forms");
  auto a = shotfeed::CreateFormShotfeed();
  auto b = shotfeed::CreateFormShotfeed();
  Show(*a);
  Show(*b);
  SetWindowPos(b->Handle(), nullptr, 10, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetForegroundWindow(host);
  SetFocus(host);
  PumpFor(20);
  Counts ca, cb;
  Hook(*a, ca);
  Hook(*b, cb);

  SetFocus(a->Handle());
  CHECK(ca.activate == 1 && ca.deactivate == 0 && cb.activate == 0);
  CHECK(a->Active() && !b->Active());
  SetFocus(b->PanelActiveForm.Handle());  // focus onto a child of the other form
  CHECK(ca.deactivate == 1 && cb.activate == 1);
  CHECK(!a->Active() && b->Active());
  SetFocus(host);  // a window of the host: nothing
  CHECK(ca.activate == 1 && ca.deactivate == 1 && cb.activate == 1 && cb.deactivate == 0);
  CHECK(b->Active());
  SetFocus(b->Handle());  // already the focused form
  CHECK(cb.activate == 1);
  b.reset();  // the focused form goes: no form is focused
  SetFocus(a->Handle());
  CHECK(ca.activate == 2);

  // A click gives the form the focus.
  SetFocus(host);
  SendMessageW(a->PanelActiveForm.Handle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(host),
               MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  CHECK(GetFocus() == a->Handle());
}

}  // namespace

int main() {
  return RunCases({TestParkingWindowPerThread,
                   TestParkingWindowReleasedByItsThread,
                   TestDetachOnDestroy,
                   TestMouseAndPaint,
                   TestKeyPress,
                   TestActivation});
}
