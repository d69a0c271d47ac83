// The control's connection points and event delivery on a small object of this test that
// carries them as the control does: the container's table, the five-slot event source
// with its cookie rules and the consistency-check box, the growing property-notification
// list, the enumerators, the dispatch calls with their trace lines, the key press round
// trip through the relay, and the relays hooked to a real form window.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "control/control_events.h"
#include "platform/com/object.h"
#include "platform/forms/form.h"
#include "tests/wine/harness/error_info.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/events/event_sinks.h"

using namespace shotfeed;
using namespace shotfeed::test;
using ShotfeedProj_TLB::DIID_IShotfeedEvents;

namespace {

class TEventsObject : public com::ObjectRoot, public ControlEvents {
 public:
  static const CLSID& ClassId() noexcept { return ShotfeedProj_TLB::CLSID_FormShotfeed; }

 protected:
  TEventsObject(com::Module& module, IUnknown* outer) noexcept
      : ObjectRoot(module, outer), ControlEvents(*this, module) {}
  ~TEventsObject() override { DisconnectAll(); }
  const com::InterfaceEntry* Interfaces() const noexcept override {
    static const com::InterfaceEntry table[] = {
        {&IID_IConnectionPointContainer, com::InterfaceOf<TEventsObject, IConnectionPointContainer>},
        {nullptr, nullptr}};
    return table;
  }
};

com::Module module;

// A fresh object: its container (one reference, the test's) and its C++ side.
struct Made {
  IConnectionPointContainer* container = nullptr;
  ControlEvents* events = nullptr;
  IConnectionPoint* source = nullptr;  // the IShotfeedEvents point, with a reference
  IConnectionPoint* notify = nullptr;  // the IPropertyNotifySink point, with a reference

  Made() {
    com::CreateInstance<TEventsObject>(module, nullptr, IID_IConnectionPointContainer,
                                       reinterpret_cast<void**>(&container));
    events = static_cast<ControlEvents*>(static_cast<com::ConnectionPointContainer*>(container));
    container->FindConnectionPoint(DIID_IShotfeedEvents, &source);
    container->FindConnectionPoint(IID_IPropertyNotifySink, &notify);
  }
  // Answers the count of the last Release: 0 when nothing else holds the object.
  ULONG Release() {
    source->Release();
    notify->Release();
    return container->Release();
  }
};

ULONG RefsOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

void CheckContainer() {
  Made made;
  CHECK(made.container && made.source && made.notify);
  IID iid{};
  CHECK(made.source->GetConnectionInterface(&iid) == S_OK && IsEqualIID(iid, DIID_IShotfeedEvents));
  CHECK(made.notify->GetConnectionInterface(&iid) == S_OK && IsEqualIID(iid, IID_IPropertyNotifySink));
  CHECK(made.source->GetConnectionInterface(nullptr) == E_POINTER);

  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
  CHECK(made.container->FindConnectionPoint(IID_IDispatch, &point) == CONNECT_E_NOCONNECTION && !point);
  CHECK(made.container->FindConnectionPoint(DIID_IShotfeedEvents, nullptr) == E_POINTER);

  // References on a point are references on the object.
  const ULONG before = RefsOf(made.container);
  CHECK(made.source->AddRef() == before + 1);
  CHECK(RefsOf(made.container) == before + 1);
  made.source->Release();

  // The point's own identity, and nothing else besides IConnectionPoint.
  IUnknown* unknown = nullptr;
  CHECK(made.source->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)) == S_OK &&
           unknown == made.source);
  if (unknown) unknown->Release();
  void* other = reinterpret_cast<void*>(1);
  CHECK(made.source->QueryInterface(IID_IDispatch, &other) == E_NOINTERFACE && !other);
  CHECK(made.source->QueryInterface(IID_IConnectionPoint, nullptr) == E_POINTER);

  IConnectionPointContainer* back = nullptr;
  CHECK(made.notify->GetConnectionPointContainer(&back) == S_OK && back == made.container);
  if (back) back->Release();

  // Both points in table order; Skip, Reset and Clone over the same two.
  IEnumConnectionPoints* points = nullptr;
  CHECK(made.container->EnumConnectionPoints(nullptr) == E_POINTER);
  CHECK(made.container->EnumConnectionPoints(&points) == S_OK && points);
  if (points) {
    IConnectionPoint* got[3] = {};
    ULONG fetched = 0;
    CHECK(points->Next(3, got, &fetched) == S_FALSE && fetched == 2);
    CHECK(got[0] == made.source && got[1] == made.notify);
    for (ULONG i = 0; i < fetched; ++i) got[i]->Release();
    CHECK(points->Next(2, got, nullptr) == E_INVALIDARG);
    CHECK(points->Reset() == S_OK && points->Skip(1) == S_OK);
    IEnumConnectionPoints* clone = nullptr;
    CHECK(points->Clone(&clone) == S_OK && clone);
    CHECK(points->Skip(2) == S_FALSE);
    if (clone) {
      CHECK(clone->Next(1, got, nullptr) == S_OK && got[0] == made.notify);
      got[0]->Release();
      clone->Release();
    }
    // The enumerator's entries hold the object.
    CHECK(RefsOf(made.container) > before);
    points->Release();
  }
  CHECK(made.Release() == 0);
}

void CheckAdviseRules() {
  Made made;
  EventSink sinks[] = {EventSink(1), EventSink(2), EventSink(3), EventSink(4), EventSink(5), EventSink(6)};
  DWORD cookie = 99;
  CHECK(made.source->Advise(nullptr, &cookie) == E_POINTER && cookie == 0);
  CHECK(made.source->Advise(&sinks[0], nullptr) == E_POINTER);

  // The sink's query: E_NOINTERFACE means it cannot connect; another failure comes back.
  const struct {
    HRESULT query, advise;
  } refusals[] = {{E_NOINTERFACE, CONNECT_E_CANNOTCONNECT}, {E_FAIL, E_FAIL}, {E_OUTOFMEMORY, E_OUTOFMEMORY}};
  for (const auto& row : refusals) {
    EventSink refusing(9);
    refusing.query_answer = row.query;
    cookie = 99;
    CHECK(made.source->Advise(&refusing, &cookie) == row.advise && cookie == 0);
    CHECK(refusing.Refs() == 1);
  }

  DWORD cookies[5] = {};
  for (int i = 0; i < 5; ++i) {
    CHECK(made.source->Advise(&sinks[i], &cookies[i]) == S_OK && cookies[i] != 0);
    CHECK(sinks[i].Refs() == 2);
    for (int j = 0; j < i; ++j) CHECK(cookies[j] != cookies[i]);
  }

  // Unadvise: 0 and values of no slot change nothing; a slot's cookie twice is S_OK twice.
  const DWORD strangers[] = {0, cookies[0] + cookies[1] + cookies[2] + cookies[3] + cookies[4], 0xFFFFFFFFu};
  for (DWORD stranger : strangers) CHECK(made.source->Unadvise(stranger) == CONNECT_E_NOCONNECTION);
  for (EventSink& sink : sinks) CHECK(sink.Refs() == (sink.name_ == 6 ? 1 : 2));
  CHECK(made.source->Unadvise(cookies[1]) == S_OK && sinks[1].Refs() == 1);
  CHECK(made.source->Unadvise(cookies[1]) == S_OK && sinks[1].Refs() == 1);
  // The next sink takes the emptied slot, with the same cookie, and is called in its place.
  DWORD again = 0;
  CHECK(made.source->Advise(&sinks[5], &again) == S_OK && again == cookies[1]);
  EventCalls().clear();
  made.events->RelayClick();
  CHECK((CalledWith(ShotfeedProj_TLB::DISPID_OnClick) == std::vector<int>{1, 6, 3, 4, 5}));
  // A stale second Unadvise with that cookie now disconnects the newer sink.
  CHECK(made.source->Unadvise(cookies[1]) == S_OK && sinks[5].Refs() == 1);
  CHECK(made.source->Advise(&sinks[1], &again) == S_OK && again == cookies[1]);

  // A sixth sink: the check box for each answer, CONNECT_E_ADVISELIMIT, cookie 0, no reference kept.
  const int buttons[] = {IDNO, IDCANCEL, IDYES};
  HostWindow host(0, 0, 80, 60, RGB(0, 0, 0));
  for (int button : buttons) {
    SetErrorInfo(0, nullptr);
    BoxAnswerer answer(button, host.Handle());
    cookie = 99;
    CHECK(made.source->Advise(&sinks[5], &cookie) == CONNECT_E_ADVISELIMIT && cookie == 0);
    CHECK(sinks[5].Refs() == 1);
    CHECK(answer.Seen() && answer.ThreeButtons() && answer.QuestionIcon());
    CHECK(answer.WatchedDisabled() && IsWindowEnabled(host.Handle()));
    const std::string& text = answer.Text();
    const std::string tail = "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug";
    CHECK(text.rfind("0 @ ", 0) == 0 && text.find("connection_points.cpp/") != std::string::npos &&
             text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0);
    if (!answer.Seen() || text.rfind("0 @ ", 0) != 0) Note("box text: [%s]", text.c_str());
    // Yes ends the call with its failure and says why; No and Cancel leave no error.
    const shotfeed::test::PublishedError error = shotfeed::test::TakeErrorInfo();
    CHECK(error.present == (button == IDYES));
    if (error.present) {
      const std::string said = Narrow(error.description);
      CHECK(said.rfind("0 failed - ", 0) == 0 && said.find("connection_points.cpp/") != std::string::npos);
    }
  }
  for (EventSink& sink : sinks) CHECK(sink.Refs() == (sink.name_ == 6 ? 1 : 2));

  // The connections enumerated: a snapshot in slot order, each sink with a reference.
  IEnumConnections* connections = nullptr;
  CHECK(made.source->EnumConnections(nullptr) == E_POINTER);
  CHECK(made.source->EnumConnections(&connections) == S_OK && connections);
  CHECK(made.source->Unadvise(cookies[4]) == S_OK);
  if (connections) {
    CONNECTDATA got[6] = {};
    ULONG fetched = 0;
    CHECK(connections->Next(6, got, &fetched) == S_FALSE && fetched == 5);
    for (ULONG i = 0; i < fetched; ++i) {
      CHECK(got[i].dwCookie == cookies[i]);
      CHECK(got[i].pUnk == static_cast<IDispatch*>(&sinks[i]));
      got[i].pUnk->Release();
    }
    CHECK(sinks[4].Refs() == 2);  // the snapshot's own reference
    connections->Release();
  }
  CHECK(sinks[4].Refs() == 1);

  // Destruction releases every sink once, and none is called again.
  CHECK(made.Release() == 0);
  for (EventSink& sink : sinks) CHECK(sink.Refs() == 1);
}

// Every call with the exact parameters, in slot order, one trace line each; failing and
// raising sinks stop nothing; a sink may disconnect or connect others in its handler.
void CheckDelivery() {
  Made made;
  TraceCapture capture;
  EventSink first(1), failing(2), raising(3), late(4), newcomer(5);
  failing.answer = DISP_E_MEMBERNOTFOUND;
  raising.answer = DISP_E_EXCEPTION;
  raising.set_fill_in = true;
  raising.arg_error = 3;
  DWORD cookie[4] = {};
  made.source->Advise(&first, &cookie[0]);
  made.source->Advise(&failing, &cookie[1]);
  made.source->Advise(&raising, &cookie[2]);
  made.source->Advise(&late, &cookie[3]);

  const struct {
    void (ControlEvents::*relay)();
    DISPID id;
  } relays[] = {{&ControlEvents::RelayActivate, 1}, {&ControlEvents::RelayClick, 2},
                {&ControlEvents::RelayCreate, 3},   {&ControlEvents::RelayDblClick, 5},
                {&ControlEvents::RelayDestroy, 6},  {&ControlEvents::RelayDeactivate, 7},
                {&ControlEvents::RelayPaint, 16}};
  for (const auto& row : relays) {
    EventCalls().clear();
    TraceCapture::Lines().clear();
    deferred_fill_ins = 0;
    (made.events->*row.relay)();
    CHECK((CalledWith(row.id) == std::vector<int>{1, 2, 3, 4}) && EventCalls().size() == 4);
    // The test's reference and the slot's: the call itself takes none.
    for (const EventCall& call : EventCalls())
      CHECK(call.plain && call.cleared && call.args == 0 && call.refs == 2);
    CHECK(deferred_fill_ins == 1);
    const std::string id = std::to_string(row.id);
    const std::vector<std::string> expected = {
        "Inv(" + id + ") OK, 0x0, retVT(0x1), ErrArg(0)\n",
        "Inv(" + id + ") FL, 0x80020003, retVT(0x1), ErrArg(0)\n",
        "Inv(" + id + ") FL, 0x80020009, retVT(0x1), ErrArg(3)\n",
        "Inv(" + id + ") OK, 0x0, retVT(0x1), ErrArg(0)\n"};
    CHECK(TraceCapture::Lines() == expected);
    if (TraceCapture::Lines() != expected)
      for (const std::string& line : TraceCapture::Lines()) Note("trace: %s", line.c_str());
  }

  // Slot 1 disconnects slot 4 and connects a newcomer into slot 2 (which it empties
  // first): slots are read as they are visited, so the newcomer is called and 4 is not.
  DWORD newcomer_cookie = 0;
  first.during = [&] {
    made.source->Unadvise(cookie[3]);
    made.source->Unadvise(cookie[1]);
    made.source->Advise(&newcomer, &newcomer_cookie);
  };
  EventCalls().clear();
  made.events->RelayPaint();
  CHECK((CalledWith(16) == std::vector<int>{1, 5, 3}));
  CHECK(newcomer_cookie == cookie[1] && late.Refs() == 1 && failing.Refs() == 1);
  first.during = nullptr;

  // An event raised from inside a handler is delivered at once; the outer one goes on.
  raising.during = [&] {
    raising.during = nullptr;
    made.events->RelayActivate();
  };
  EventCalls().clear();
  made.events->RelayClick();
  CHECK((CalledWith(2) == std::vector<int>{1, 5, 3}) && (CalledWith(1) == std::vector<int>{1, 5, 3}));
  CHECK(EventCalls().size() == 6 && EventCalls()[3].id == 1 && EventCalls()[5].id == 1);

  CHECK(made.Release() == 0);
  CHECK(first.Refs() == 1 && raising.Refs() == 1 && newcomer.Refs() == 1);
  // After the object let them go, nothing reaches them.
  CHECK(EventCalls().size() == 6);
}

// The key as the form hands it over (a char), as each sink saw it and what it set, and
// what the form gets back.
void CheckKeyPress() {
  Made made;
  EventSink one(1), two(2);
  // No sink: the key comes back unchanged.
  for (const KeyPressRow& row : kKeyPressRows) {
    char key = static_cast<char>(row.typed);
    made.events->RelayKeyPress(key);
    CHECK(static_cast<unsigned char>(key) == row.typed);
  }

  DWORD cookies[2] = {};
  made.source->Advise(&one, &cookies[0]);
  made.source->Advise(&two, &cookies[1]);
  for (const KeyPressRow& row : kKeyPressRows) {
    one.change_key = row.change;
    one.new_key = row.set;
    EventCalls().clear();
    char key = static_cast<char>(row.typed);
    made.events->RelayKeyPress(key);
    CHECK(EventCalls().size() == 2);
    if (EventCalls().size() != 2) continue;
    const EventCall& first = EventCalls()[0];
    const EventCall& second = EventCalls()[1];
    CHECK(first.id == 11 && first.plain && first.args == 1 && first.vt == (VT_I2 | VT_BYREF));
    CHECK(first.key == row.seen);
    // The second sink sees what the first left.
    CHECK(second.key == (row.change ? row.set : row.seen));
    CHECK(static_cast<unsigned char>(key) == row.back);
  }
  CHECK(made.Release() == 0);
}

void CheckPropertyNotifications() {
  Made made;
  NotifySink sinks[] = {NotifySink(1), NotifySink(2), NotifySink(3), NotifySink(4)};
  NotifySink refusing(9);
  refusing.refuse_interface = true;
  DWORD cookie = 99;
  CHECK(made.notify->Advise(&refusing, &cookie) == CONNECT_E_CANNOTCONNECT && cookie == 0);
  cookie = 99;
  CHECK(made.notify->Advise(nullptr, &cookie) == E_POINTER && cookie == 0);

  // Each connection has a cookie of its own, never 0; a disconnected sink's entry goes
  // to the next one.
  DWORD cookies[4] = {};
  for (int i = 0; i < 3; ++i) {
    CHECK(made.notify->Advise(&sinks[i], &cookies[i]) == S_OK);
    CHECK(cookies[i] != 0);
    for (int j = 0; j < i; ++j) CHECK(cookies[i] != cookies[j]);
  }
  // The same sink twice: two connections, each of its own cookie (a cookie made from the
  // sink's pointer would name both).
  DWORD twice = 0;
  CHECK(made.notify->Advise(&sinks[2], &twice) == S_OK && twice != 0 && twice != cookies[2]);
  CHECK(made.notify->Unadvise(twice) == S_OK && sinks[2].Refs() == 2);
  CHECK(made.notify->Unadvise(twice) == CONNECT_E_NOCONNECTION);
  CHECK(made.notify->Unadvise(0) == CONNECT_E_NOCONNECTION);
  DWORD unused = 1;
  while (unused == cookies[0] || unused == cookies[1] || unused == cookies[2]) ++unused;
  CHECK(made.notify->Unadvise(unused) == CONNECT_E_NOCONNECTION);
  CHECK(made.notify->Unadvise(cookies[1]) == S_OK && sinks[1].Refs() == 1);
  CHECK(made.notify->Unadvise(cookies[1]) == CONNECT_E_NOCONNECTION);
  CHECK(made.notify->Advise(&sinks[3], &cookies[3]) == S_OK);

  IEnumConnections* connections = nullptr;
  CHECK(made.notify->EnumConnections(&connections) == S_OK && connections);
  if (connections) {
    CONNECTDATA got[4] = {};
    ULONG fetched = 0;
    CHECK(connections->Next(4, got, &fetched) == S_FALSE && fetched == 3);
    const int expected[] = {0, 3, 2};
    for (ULONG i = 0; i < fetched && i < 3; ++i) {
      CHECK(got[i].pUnk == static_cast<IPropertyNotifySink*>(&sinks[expected[i]]));
      CHECK(got[i].dwCookie == cookies[expected[i]]);
      got[i].pUnk->Release();
    }
    connections->Release();
  }

  // The setters' walk: asked in list order, the first S_FALSE ends it; failures consent.
  std::vector<int> order;
  for (NotifySink& sink : sinks) sink.order = &order;
  sinks[0].edit_answer = E_FAIL;
  CHECK(com::RequestEdit(made.container, -518));
  CHECK((order == std::vector<int>{1, 4, 3}));
  order.clear();
  sinks[3].edit_answer = S_FALSE;
  CHECK(!com::RequestEdit(made.container, -501));
  CHECK((order == std::vector<int>{1, 4}));
  com::NotifyChanged(made.container, 7);
  CHECK(sinks[0].changed == std::vector<DISPID>{7} && sinks[3].changed == std::vector<DISPID>{7} &&
           sinks[2].changed == std::vector<DISPID>{7} && sinks[1].changed.empty());
  // An object without connection points allows every change.
  EventSink plain(1);
  CHECK(com::RequestEdit(&plain, 1));

  CHECK(made.Release() == 0);
  for (NotifySink& sink : sinks) CHECK(sink.Refs() == 1);
}

// A sink that advises another one onto its point while the object lets it go.
class ReadvisingSink : public NotifySink {
 public:
  using NotifySink::NotifySink;
  IConnectionPoint* point = nullptr;  // no reference: only used while the object lives
  NotifySink* next = nullptr;
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = NotifySink::Release();
    if (IConnectionPoint* to = std::exchange(point, nullptr)) {
      DWORD cookie = 0;
      to->Advise(next, &cookie);
    }
    return left;
  }
};

// Destruction releases every sink once, also one that a going sink advised meanwhile.
void CheckReadviseWhileDisconnecting() {
  Made made;
  NotifySink late(2);
  ReadvisingSink going(1);
  going.next = &late;
  DWORD cookie = 0;
  CHECK(made.notify->Advise(&going, &cookie) == S_OK);
  going.point = made.notify;
  CHECK(made.Release() == 0);
  CHECK(going.Refs() == 1 && late.Refs() == 1);
}

// A form of the forms layer in a visible host, hooked as the control hooks its own:
// window messages reach the sinks as the form raises its events, and a typed character
// comes back to the form as the sinks left it.
void CheckFormRelays() {
  Made made;
  HostWindow host(40, 40, 320, 240, RGB(0, 128, 0));
  auto form = std::make_unique<forms::Form>(host.Handle());
  form->SetBounds(0, 0, 320, 240);
  form->SetVisible(true);
  made.events->HookFormEvents(*form);
  EventSink one(1), two(2);
  DWORD cookies[2] = {};
  made.source->Advise(&one, &cookies[0]);
  made.source->Advise(&two, &cookies[1]);
  TraceCapture capture;

  // Each of the form's eight slots carries its own event, OnCreate and OnDestroy too.
  const struct {
    std::function<void()> forms::Form::*slot;
    DISPID id;
  } slots[] = {{&forms::Form::OnActivate, 1}, {&forms::Form::OnClick, 2},    {&forms::Form::OnCreate, 3},
               {&forms::Form::OnDblClick, 5}, {&forms::Form::OnDestroy, 6},  {&forms::Form::OnDeactivate, 7},
               {&forms::Form::OnPaint, 16}};
  for (const auto& row : slots) {
    EventCalls().clear();
    CHECK(static_cast<bool>((*form).*row.slot));
    if ((*form).*row.slot) ((*form).*row.slot)();
    CHECK((CalledWith(row.id) == std::vector<int>{1, 2}) && EventCalls().size() == 2);
  }
  EventCalls().clear();
  char key = 'x';
  CHECK(static_cast<bool>(form->OnKeyPress));
  if (form->OnKeyPress) form->OnKeyPress(key);
  CHECK((CalledWith(11) == std::vector<int>{1, 2}) && key == 'x');

  // A real paint of the form's surface.
  PumpFor(100);
  EventCalls().clear();
  TraceCapture::Lines().clear();
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  CHECK((CalledWith(16) == std::vector<int>{1, 2}));
  CHECK((TraceCapture::Lines() ==
            std::vector<std::string>(2, "Inv(16) OK, 0x0, retVT(0x1), ErrArg(0)\n")));

  // Clicks on the client surface.
  EventCalls().clear();
  SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  SendMessageW(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  SendMessageW(form->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
  CHECK((CalledWith(2) == std::vector<int>{1, 2}) && (CalledWith(5) == std::vector<int>{1, 2}));

  // Typed characters as character messages, through both sinks to the form.
  for (const KeyPressRow& row : kKeyPressRows) {
    const wchar_t typed = CharacterOf(row.typed);
    if (typed == 0 || !TypeThroughTwoSinks(form->Handle(), one, row, typed)) continue;
    // What the form goes on with, through the same path as its character message.
    WPARAM character = typed;
    CHECK(form->PressKey(character) == row.kept);
    if (row.kept) CHECK(character == CharacterOf(row.back));
  }
  one.change_key = false;

  // As the control goes: sinks first, then the form, whose destruction reaches no one.
  EventCalls().clear();
  made.events->DisconnectAll();
  CHECK(one.Refs() == 1 && two.Refs() == 1);
  form.reset();
  CHECK(EventCalls().empty());
  CHECK(made.Release() == 0);
}

}  // namespace

int main() {
  Apartment apartment;
  CHECK(apartment.Ok());
  CheckContainer();
  CheckAdviseRules();
  CheckDelivery();
  CheckKeyPress();
  CheckPropertyNotifications();
  CheckReadviseWhileDisconnecting();
  CheckFormRelays();
  CHECK(module.LockCount() == 0);
  return Verdict();
}
