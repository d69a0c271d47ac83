// The control's OLE face in our own container, whose site records every protocol call:
// in-place activation, UI activation by a click, deactivation and Close compared call by
// call; every verb; user type, status and verbs from the registration; the extent;
// IQuickActivate's sinks; the ambient reads with their trace lines; odd orders.
//
// Usage: ole_test <path of ShotfeedProj.dll>   (the DLL must be registered)
#include <windows.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/events/event_sinks.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"

namespace {

using namespace shotfeed::test;
using namespace ShotfeedProj_TLB;
using Calls = std::vector<std::string>;

// Host client coordinates, 400 wide (410 - 10) and 300 high (310 - 10). The offset from the origin
// means a form left at (0,0) fails the placement comparison.
const RECT kBounds{10, 10, 410, 310};

std::string Joined(const Calls& calls) {
  std::string text;
  for (const std::string& call : calls) text += (text.empty() ? "" : ", ") + call;
  return text;
}

// The site's calls since the last look, compared with `expected`.
void CheckCalls(OleSite& site, const Calls& expected, const char* what) {
  const Calls calls = site.TakeCalls();
  // Printed as whole lists, because the check below reports just its label and a wrong order is
  // hard to find from that.
  if (calls != expected)
    Note("  %s: calls [%s], expected [%s]", what, Joined(calls).c_str(), Joined(expected).c_str());
  // Check is called directly so that the label can carry `what`. The file and line it gets are
  // this helper's own, whoever calls it, so the label is what tells the callers apart.
  Check(calls == expected, std::string("site calls of ") + what, __FILE__, __LINE__);
}

// A null form counts as not placed. IsWindowVisible also looks at the ancestors, so the host has
// to be visible too.
bool Placed(HWND form, HWND host) { return form && GetParent(form) == host && IsWindowVisible(form); }

// An advise sink (of the extended kind that quick activation hands over) that counts
// OnClose and OnSave.
class AdviseSink final : public IAdviseSinkEx {
 public:
  int closes = 0, saves = 0;
  // Starts at 1 for the test's own hold on a stack object. A count back at 1 therefore means the
  // control has given up its references, and 2 means it holds one.
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // The out pointer is already null here, as COM requires of a refused query.
    if (iid != IID_IUnknown && iid != IID_IAdviseSink && iid != IID_IAdviseSinkEx) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Counts without deleting, since the instances live on the stack and the tests read `refs` after
  // the control has let go.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override {}
  void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
  void STDMETHODCALLTYPE OnSave() override { ++saves; }
  void STDMETHODCALLTYPE OnClose() override { ++closes; }
  void STDMETHODCALLTYPE OnViewStatusChange(DWORD) override {}
};

// A real click at a point of `window` (client coordinates): the system sends
// WM_MOUSEACTIVATE as it does for a user's click.
void ClickAt(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  // SetCursorPos takes screen coordinates, hence the conversion above. The short pump lets the
  // move be handled before the button goes down.
  SetCursorPos(p.x, p.y);
  PumpFor(50);
  // Zeroed, so neither event carries a movement and the click lands where the cursor already is.
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  // Press and release go in one call, so no other input can slip between them.
  SendInput(2, input, sizeof(INPUT));
  // SendInput just queues the events. The window receives them while this pump runs, so the site
  // calls of a click are recorded here and can be compared once it returns.
  PumpFor(300);
}

// The container's teardown: Close, no site, and every site reference given back.
void CloseAndUnsite(IOleObject* ole, OleSite& site) {
  // Close comes first because deactivation makes its calls on the site, which must still be set.
  // The site lives on the caller's stack, so its count has to reach 0 before the caller's scope
  // ends.
  CHECK(ole->Close(OLECLOSE_NOSAVE) == S_OK);
  CHECK(ole->SetClientSite(nullptr) == S_OK);
  CHECK(site.References() == 0);
}

// Returns null when creation fails, and the callers then give up. Otherwise the caller owns the
// one reference, and its final Release is expected to answer 0.
IDispatch* NewControl(const ServerDll& dll) {
  IDispatch* dispatch = nullptr;
  CHECK(dll.Create(CLSID_FormShotfeed, &dispatch) == S_OK);
  return dispatch;
}

// Calls out of order and missing arguments, on a control that has no site yet.
void OddOrders(const ServerDll& dll) {
  CurrentCase() = "odd orders";
  IDispatch* dispatch = NewControl(dll);
  if (!dispatch) return;
  {
    // The block ends the life of these references before the last Release is compared with 0; one
    // still alive would keep the count above it.
    Ref<IOleObject> ole(dispatch, IID_IOleObject);
    Ref<IOleInPlaceObject> inPlace(dispatch, IID_IOleInPlaceObject);
    Ref<IOleControl> control(dispatch, IID_IOleControl);
    Ref<IQuickActivate> quick(dispatch, IID_IQuickActivate);
    Ref<ISpecifyPropertyPages> pages(dispatch, IID_ISpecifyPropertyPages);
    Ref<ISimpleFrameSite> frameSite(dispatch, IID_ISimpleFrameSite);
    CHECK(ole && inPlace && control && quick && pages && frameSite);
    if (!(ole && inPlace && control && quick && pages && frameSite)) return;
    HostWindow host(0, 0, 420, 320, RGB(0, 0, 255));
    const RECT r{0, 0, 100, 100};
    // The teardown calls have to succeed with nothing to tear down, and clearing the site twice is
    // allowed.
    CHECK(ole->Close(OLECLOSE_NOSAVE) == S_OK);
    CHECK(ole->SetClientSite(nullptr) == S_OK);
    CHECK(ole->SetClientSite(nullptr) == S_OK);
    // Both activating verbs need a site: none is set and none is passed, so they are refused. HIDE
    // has nothing to ask a site and succeeds.
    CHECK(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.Handle(), &r) == E_UNEXPECTED);
    CHECK(ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, nullptr, 0, host.Handle(), &r) == E_UNEXPECTED);
    CHECK(ole->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, nullptr, nullptr) == S_OK);
    // Rectangles are accepted while the control is not in place, but both pointers are required.
    CHECK(inPlace->SetObjectRects(&r, &r) == S_OK);
    CHECK(inPlace->SetObjectRects(nullptr, &r) == E_INVALIDARG);
    CHECK(inPlace->SetObjectRects(&r, nullptr) == E_INVALIDARG);
    CHECK(inPlace->UIDeactivate() == S_OK);
    CHECK(inPlace->InPlaceDeactivate() == S_OK);
    CHECK(inPlace->GetWindow(nullptr) == E_POINTER);
    HWND form = nullptr;
    // The form's window exists before any activation, hidden until it is placed.
    CHECK(inPlace->GetWindow(&form) == S_OK && form != nullptr && !IsWindowVisible(form));
    CHECK(ole->GetClientSite(nullptr) == E_POINTER);
    // Starts as a non-null dummy, so the check proves that the method itself wrote the null. The
    // cookie of 1 further down serves the same purpose for a failing Advise.
    IOleClientSite* none = reinterpret_cast<IOleClientSite*>(0x1);
    CHECK(ole->GetClientSite(&none) == S_OK && none == nullptr);
    CHECK(ole->GetExtent(DVASPECT_CONTENT, nullptr) == E_POINTER);
    CHECK(ole->SetExtent(DVASPECT_CONTENT, nullptr) == E_INVALIDARG);
    CHECK(ole->Advise(nullptr, nullptr) == E_POINTER);
    DWORD cookie = 1;
    CHECK(ole->Advise(nullptr, &cookie) == E_INVALIDARG && cookie == 0);
    CHECK(ole->Unadvise(12345) == OLE_E_NOCONNECTION);
    CHECK(ole->GetUserClassID(nullptr) == E_POINTER);
    CHECK(ole->GetUserType(USERCLASSTYPE_FULL, nullptr) == E_POINTER);
    CHECK(ole->GetMiscStatus(DVASPECT_CONTENT, nullptr) == E_POINTER);
    CHECK(ole->EnumVerbs(nullptr) == E_POINTER);
    CHECK(control->GetControlInfo(nullptr) == E_POINTER);
    CHECK(control->OnMnemonic(nullptr) == E_INVALIDARG);
    CHECK(control->OnAmbientPropertyChange(DISPID_UNKNOWN) == S_OK);  // no site to read from
    QACONTROL qaControl{};
    // The answer structure is valid in both calls, so the errors can come from the container
    // argument alone.
    qaControl.cbSize = sizeof qaControl;
    CHECK(quick->QuickActivate(nullptr, &qaControl) == E_POINTER);
    QACONTAINER qaContainer{};
    qaContainer.cbSize = 4;  // too short for the pointers it must carry
    CHECK(quick->QuickActivate(&qaContainer, &qaControl) == E_INVALIDARG);
    CHECK(quick->GetContentExtent(nullptr) == E_POINTER);
    CHECK(pages->GetPages(nullptr) == E_POINTER);
    // Filled with a count of 5 and a dummy pointer: an empty page list must overwrite both fields,
    // not just succeed.
    CAUUID list{5, reinterpret_cast<GUID*>(0x1)};
    CHECK(pages->GetPages(&list) == S_OK && list.cElems == 0 && list.pElems == nullptr);
  }
  CHECK(dispatch->Release() == 0);
  CurrentCase().clear();
}

// The whole site protocol of one control, call by call.
void SiteProtocol(const ServerDll& dll) {
  CurrentCase() = "site protocol";
  IDispatch* dispatch = NewControl(dll);
  if (!dispatch) return;
  HostWindow host(0, 0, 520, 420, RGB(0, 0, 255));
  // Takes over the reference from NewControl. That is why there is no dispatch->Release here and
  // control.Release at the end must answer 0.
  Control control(dispatch);
  const HWND form = control.Embed(host.Handle(), kBounds);
  CHECK(form != nullptr);
  OleSite* site = control.Site();
  if (!form || !site) return;
  // Plain in-place activation stops short of the UI calls, so the site must have no active object
  // yet.
  CheckCalls(*site, {"CanInPlaceActivate", "OnInPlaceActivate", "GetWindow", "GetWindowContext", "ShowObject"},
             "in-place activation");
  CHECK(Placed(form, host.Handle()));
  RECT r{};
  GetWindowRect(form, &r);
  // GetWindowRect answers in screen coordinates; a null source window means the screen, and the
  // RECT is converted as its two corner points.
  MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&r), 2);
  CHECK(EqualRect(&r, &kBounds));
  CHECK(site->ActiveObject() == nullptr);

  // The container moves the control and clips it.
  Ref<IOleInPlaceObject> inPlace(dispatch, IID_IOleInPlaceObject);
  CHECK(bool(inPlace));
  if (!inPlace) return;
  // The position is 300 x 200 and the clip shares its top left corner but ends at x = 220. In the
  // window's own coordinates the visible part is 220 - 20 = 200 wide and 230 - 30 = 200 high,
  // which is the region box expected below.
  const RECT moved{20, 30, 320, 230}, clip{20, 30, 220, 230};
  CHECK(inPlace->SetObjectRects(&moved, &clip) == S_OK);
  GetWindowRect(form, &r);
  MapWindowPoints(nullptr, host.Handle(), reinterpret_cast<POINT*>(&r), 2);
  CHECK(EqualRect(&r, &moved));
  // GetWindowRgn copies into a region that must already exist, so the test makes an empty one and
  // deletes it itself.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  CHECK(GetWindowRgn(form, region) == SIMPLEREGION);
  RECT box{};
  GetRgnBox(region, &box);
  CHECK(box.left == 0 && box.top == 0 && box.right == 200 && box.bottom == 200);
  // A clip equal to the position hides nothing, so the region must be removed altogether;
  // GetWindowRgn answers ERROR for a window without one. This also puts the form back under the
  // clicks that follow.
  CHECK(inPlace->SetObjectRects(&kBounds, &kBounds) == S_OK);
  CHECK(GetWindowRgn(form, region) == ERROR);  // no clipping left
  DeleteObject(region);
  CheckCalls(*site, {}, "moving");

  // A click UI-activates the control and puts the focus into it.
  ClickAt(form, 100, 100);
  CheckCalls(*site, {"OnUIActivate", "OnFocus(1)", "SetActiveObject(object)", "SetBorderSpace(null)"},
             "UI activation by a click");
  // The focus may go to the form or to one of its child windows.
  CHECK(GetFocus() == form || IsChild(form, GetFocus()));
  CHECK(site->ActiveObject() != nullptr);
  if (IOleInPlaceActiveObject* active = site->ActiveObject()) {
    MSG tab{form, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    CHECK(active->TranslateAccelerator(&tab) == S_FALSE);  // the site's answer
    CHECK(active->TranslateAccelerator(nullptr) == E_INVALIDARG);
    CHECK(active->OnFrameWindowActivate(TRUE) == S_OK);
    CHECK(active->OnDocWindowActivate(TRUE) == S_OK);
    CHECK(active->ResizeBorder(&kBounds, nullptr, TRUE) == S_OK);
    CHECK(active->EnableModeless(TRUE) == S_OK);
    HWND window = nullptr;
    CHECK(active->GetWindow(&window) == S_OK && window == form);
  }
  // One entry for two calls: the null message is refused before it reaches the site, and the
  // frame, border and modeless calls send the site nothing.
  CheckCalls(*site, {"TranslateAccelerator(0)"}, "an accelerator offered");
  ClickAt(form, 120, 120);  // already UI active
  CheckCalls(*site, {}, "a second click");

  // The two deactivations are made separately to show which site calls belong to each. Close
  // further down has to produce the same three in the same order.
  CHECK(inPlace->UIDeactivate() == S_OK);
  CheckCalls(*site, {"SetActiveObject(null)", "OnUIDeactivate(0)"}, "UI deactivation");
  CHECK(inPlace->InPlaceDeactivate() == S_OK);
  CheckCalls(*site, {"OnInPlaceDeactivate"}, "in-place deactivation");
  // Deactivation takes the form out of the host but does not destroy it, so the same handle can be
  // placed again below.
  CHECK(!IsWindowVisible(form) && GetParent(form) != host.Handle() && IsWindow(form));

  // Straight to UI activation, then Close, with an advise sink to hear it and a view
  // sink that Close lets go.
  Ref<IOleObject> ole(dispatch, IID_IOleObject);
  AdviseSink advise, view;
  DWORD cookie = 0;
  CHECK(ole->Advise(&advise, &cookie) == S_OK && cookie != 0);
  Ref<IViewObject> viewObject(dispatch, IID_IViewObject);
  // The second reference is the control's own hold on the view sink.
  CHECK(viewObject->SetAdvise(DVASPECT_CONTENT, 0, &view) == S_OK && view.refs == 2);
  CHECK(ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site, 0, host.Handle(), &kBounds) == S_OK);
  // The verb gives the in-place calls, then the UI calls, and ShowObject last, after the control
  // is already UI active.
  CheckCalls(*site,
             {"CanInPlaceActivate", "OnInPlaceActivate", "GetWindow", "GetWindowContext", "OnUIActivate", "OnFocus(1)",
              "SetActiveObject(object)", "SetBorderSpace(null)", "ShowObject"},
             "UI activation by the verb");
  CHECK(Placed(form, host.Handle()));
  CHECK(ole->Close(OLECLOSE_NOSAVE) == S_OK);
  CheckCalls(*site, {"SetActiveObject(null)", "OnUIDeactivate(0)", "OnInPlaceDeactivate"}, "Close");
  CHECK(advise.closes == 1);
  // Close has released the view sink, and GetAdvise must agree by replacing the dummy pointer with
  // null.
  CHECK(view.refs == 1);
  IAdviseSink* viewSink = reinterpret_cast<IAdviseSink*>(0x1);
  CHECK(viewObject->GetAdvise(nullptr, nullptr, &viewSink) == S_OK && viewSink == nullptr);
  // Let go here, as the references on `ole` and `inPlace` are later; otherwise the final
  // control.Release could not answer 0.
  viewObject.Reset();
  CHECK(!IsWindowVisible(form) && GetParent(form) != host.Handle());
  CHECK(ole->Close(OLECLOSE_NOSAVE) == S_OK);
  CheckCalls(*site, {}, "a second Close");
  CHECK(advise.saves == 0);

  // Closing with saving: a clean control asks for nothing, a changed one has its site
  // save it.
  CHECK(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, host.Handle(), &kBounds) == S_OK);
  // Discards the activation calls, already checked above, so that the next comparison sees Close
  // alone.
  site->TakeCalls();
  CHECK(ole->Close(OLECLOSE_SAVEIFDIRTY) == S_OK);
  CheckCalls(*site, {"OnInPlaceDeactivate"}, "Close of a clean control");
  // Setting the caption is what makes the control dirty for the Close below.
  CHECK(control.Put(L"Caption", Variant::Text(L"Changed")).hr == S_OK);
  CHECK(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, host.Handle(), &kBounds) == S_OK);
  site->TakeCalls();
  CHECK(ole->Close(OLECLOSE_PROMPTSAVE) == S_OK);
  // The save is asked of the site after the control has left its place.
  CheckCalls(*site, {"OnInPlaceDeactivate", "SaveObject"}, "Close of a changed control");
  // Four closes: the first Close, the second one that made no site calls, the clean one and this
  // one. Just the last of them saved.
  CHECK(advise.saves == 1 && advise.closes == 4);
  CHECK(ole->Unadvise(cookie) == S_OK);
  // A cookie is good for one Unadvise.
  CHECK(ole->Unadvise(cookie) == OLE_E_NOCONNECTION);
  CHECK(advise.refs == 1);
  ole.Reset();
  inPlace.Reset();
  bool siteReleased = false;
  CHECK(control.Release(&siteReleased) == 0);
  CHECK(siteReleased);
  CurrentCase().clear();
}

// Every verb, each from a deactivated control.
void Verbs(const ServerDll& dll) {
  IDispatch* dispatch = NewControl(dll);
  if (!dispatch) return;
  HostWindow host(0, 0, 520, 420, RGB(0, 0, 255));
  {
    Ref<IOleObject> ole(dispatch, IID_IOleObject);
    Ref<IOleInPlaceObject> inPlace(dispatch, IID_IOleInPlaceObject);
    OleSite site(host.Handle(), kBounds);
    CHECK(ole->SetClientSite(&site) == S_OK);
    HWND form = nullptr;
    inPlace->GetWindow(&form);
    struct Row {
      const char* name;
      LONG verb;
      HRESULT hr;
      bool placed, uiActive;
    };
    // INPLACEACTIVATE is the one row that places the form without UI activating it; SHOW and OPEN
    // do both. An unknown positive verb gets a success code, an unknown negative one an error, and
    // neither places the form.
    const Row rows[] = {
        {"INPLACEACTIVATE", OLEIVERB_INPLACEACTIVATE, S_OK, true, false},
        {"UIACTIVATE", OLEIVERB_UIACTIVATE, S_OK, true, true},
        {"SHOW", OLEIVERB_SHOW, S_OK, true, true},
        {"OPEN", OLEIVERB_OPEN, S_OK, true, true},
        {"PRIMARY (Properties, no page)", OLEIVERB_PRIMARY, S_OK, false, false},
        {"PROPERTIES", OLEIVERB_PROPERTIES, S_OK, false, false},
        {"DISCARDUNDOSTATE", OLEIVERB_DISCARDUNDOSTATE, S_OK, false, false},
        {"unknown positive", 7, OLEOBJ_S_INVALIDVERB, false, false},
        {"unknown negative", -100, E_NOTIMPL, false, false},
    };
    for (const Row& row : rows) {
      CurrentCase() = std::string("verb ") + row.name;
      CHECK(ole->DoVerb(row.verb, nullptr, &site, 0, host.Handle(), &kBounds) == row.hr);
      CHECK(Placed(form, host.Handle()) == row.placed);
      CHECK((site.ActiveObject() != nullptr) == row.uiActive);
      // Brings each row back to the same start, and must also succeed for rows that placed
      // nothing. No UIDeactivate comes first, so it has to clear the site's active object itself.
      CHECK(inPlace->InPlaceDeactivate() == S_OK);
      CHECK(!IsWindowVisible(form) && site.ActiveObject() == nullptr);
    }
    // HIDE: the control stays in place but is not shown, and is no longer UI active.
    CurrentCase() = "verb HIDE";
    // UI activated first, so that HIDE has both a visible window and an active object to undo.
    CHECK(ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, host.Handle(), &kBounds) == S_OK);
    CHECK(ole->DoVerb(OLEIVERB_HIDE, nullptr, &site, 0, host.Handle(), &kBounds) == S_OK);
    // The parent is still the host, which is what sets HIDE apart from InPlaceDeactivate.
    CHECK(GetParent(form) == host.Handle() && !IsWindowVisible(form) && site.ActiveObject() == nullptr);
    CHECK(inPlace->SetObjectRects(&kBounds, &kBounds) == S_OK && !IsWindowVisible(form));  // moved, still hidden
    CHECK(ole->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, host.Handle(), &kBounds) == S_OK);
    CHECK(Placed(form, host.Handle()));
    CloseAndUnsite(ole.p, site);
  }
  CHECK(dispatch->Release() == 0);
  CurrentCase().clear();
}

// User type, status and verbs from the registration; the extent in HIMETRIC.
void RegistrationAndExtent(const ServerDll& dll) {
  CurrentCase() = "registration";
  IDispatch* dispatch = NewControl(dll);
  if (!dispatch) return;
  {
    Ref<IOleObject> ole(dispatch, IID_IOleObject);
    CLSID clsid{};
    CHECK(ole->GetUserClassID(&clsid) == S_OK && clsid == CLSID_FormShotfeed);
    LPOLESTR type = nullptr;
    CHECK(ole->GetUserType(USERCLASSTYPE_FULL, &type) == S_OK);
    CHECK(type && std::wstring(type) == L"Shotfeed Control");
    // The string belongs to the caller, as do the verb names below; CoTaskMemFree accepts null.
    CoTaskMemFree(type);
    DWORD status = 1;
    CHECK(ole->GetMiscStatus(DVASPECT_CONTENT, &status) == S_OK && status == 131473);
    // Set to a nonzero value again, so that the 0 for the icon aspect must have been written by
    // the call.
    status = 1;
    CHECK(SUCCEEDED(ole->GetMiscStatus(DVASPECT_ICON, &status)) && status == 0);
    IEnumOLEVERB* verbs = nullptr;
    CHECK(ole->EnumVerbs(&verbs) == S_OK && verbs);
    if (verbs) {
      OLEVERB verb[2] = {};
      ULONG fetched = 0;
      // Asking for two and getting one with S_FALSE shows that the registration lists exactly one
      // verb.
      CHECK(verbs->Next(2, verb, &fetched) == S_FALSE && fetched == 1);
      CHECK(verb[0].lVerb == 0 && verb[0].lpszVerbName && std::wstring(verb[0].lpszVerbName) == L"Properties");
      CHECK(verb[0].fuFlags == 0 && verb[0].grfAttribs == OLEVERBATTRIB_ONCONTAINERMENU);
      for (ULONG i = 0; i < fetched; ++i) CoTaskMemFree(verb[i].lpszVerbName);
      verbs->Release();
    }

    CurrentCase() = "extent";
    SIZEL size{};
    CHECK(ole->GetExtent(DVASPECT_CONTENT, &size) == S_OK && size.cx > 0 && size.cy > 0);
    // HIMETRIC has 2540 units to the inch, so this is 2 inches by 1. The values must come back
    // exactly, not rounded.
    SIZEL set{5080, 2540};
    CHECK(ole->SetExtent(DVASPECT_CONTENT, &set) == S_OK);
    CHECK(ole->GetExtent(DVASPECT_CONTENT, &size) == S_OK && size.cx == 5080 && size.cy == 2540);
    CHECK(ole->SetExtent(DVASPECT_ICON, &set) == DV_E_DVASPECT);
    CHECK(ole->GetExtent(DVASPECT_ICON, &size) == E_INVALIDARG);
    Ref<IQuickActivate> quick(dispatch, IID_IQuickActivate);
    // Both interfaces work on one extent: set through IOleObject and read here, then set here and
    // read through IOleObject.
    CHECK(quick->GetContentExtent(&size) == S_OK && size.cx == 5080 && size.cy == 2540);
    SIZEL content{1000, 3000};
    CHECK(quick->SetContentExtent(&content) == S_OK);
    CHECK(ole->GetExtent(DVASPECT_CONTENT, &size) == S_OK && size.cx == 1000 && size.cy == 3000);

    // Placed, the window keeps the container's rectangle whatever extent it is given.
    HostWindow host(0, 0, 520, 420, RGB(0, 0, 255));
    OleSite site(host.Handle(), kBounds);
    CHECK(ole->SetClientSite(&site) == S_OK);
    CHECK(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, host.Handle(), &kBounds) == S_OK);
    // 100 inches each way, far beyond the placed window, which must stay 410 - 10 = 400 by 310 -
    // 10 = 300.
    SIZEL huge{254000, 254000};
    CHECK(ole->SetExtent(DVASPECT_CONTENT, &huge) == S_OK);
    HWND form = nullptr;
    Ref<IOleWindow> window(dispatch, IID_IOleWindow);
    window->GetWindow(&form);
    RECT r{};
    GetWindowRect(form, &r);
    CHECK(r.right - r.left == 400 && r.bottom - r.top == 300);
    CloseAndUnsite(ole.p, site);
  }
  CHECK(dispatch->Release() == 0);
  CurrentCase().clear();
}

// IQuickActivate connects the container's sinks; an event then reaches the event sink,
// frozen or not, and a property change the notification sink.
void QuickActivation(const ServerDll& dll) {
  CurrentCase() = "quick activation";
  IDispatch* dispatch = NewControl(dll);
  if (!dispatch) return;
  HostWindow host(0, 0, 520, 420, RGB(0, 0, 255));
  // Both sinks are declared outside the block, so they outlive the references held inside it.
  EventSink events(1);
  NotifySink notify(1);
  {
    OleSite site(host.Handle(), kBounds);
    Ref<IQuickActivate> quick(dispatch, IID_IQuickActivate);
    QACONTAINER container{};
    container.cbSize = sizeof container;
    container.pClientSite = &site;
    container.pUnkEventSink = static_cast<IDispatch*>(&events);
    container.pPropertyNotifySink = &notify;
    AdviseSink view;
    container.pAdviseSink = &view;
    QACONTROL answer{};
    answer.cbSize = sizeof answer;
    // A marker value: each cookie must differ from it and from 0, so a field left untouched fails
    // as surely as a missing connection.
    answer.dwEventCookie = answer.dwPropNotifyCookie = 0xDEAD;
    CHECK(quick->QuickActivate(&container, &answer) == S_OK);
    CHECK(answer.cbSize == sizeof answer && answer.dwMiscStatus == 131473);
    CHECK(answer.dwEventCookie != 0 && answer.dwEventCookie != 0xDEAD);
    CHECK(answer.dwPropNotifyCookie != 0 && answer.dwPropNotifyCookie != 0xDEAD);
    CHECK(events.Refs() > 1 && notify.Refs() > 1);
    CHECK(answer.dwViewStatus == VIEWSTATUS_OPAQUE && answer.dwPointerActivationPolicy == 0);
    // The advise sink is the view's.
    IAdviseSink* viewSink = nullptr;
    // Both start different from the expected results, so that an unwritten output is noticed.
    DWORD aspects = 0, advf = 1;
    CHECK(Ref<IViewObject>(dispatch, IID_IViewObject)->GetAdvise(&aspects, &advf, &viewSink) == S_OK);
    CHECK(viewSink == &view && aspects == DVASPECT_CONTENT && advf == 0);
    // GetAdvise hands out a reference. Kept, it would break the view.refs == 1 check at the end,
    // as a kept client site would break the site's count.
    if (viewSink) viewSink->Release();
    Ref<IOleObject> ole(dispatch, IID_IOleObject);
    IOleClientSite* held = nullptr;
    CHECK(ole->GetClientSite(&held) == S_OK && held == &site);
    if (held) held->Release();

    // Frozen events are delivered all the same.
    Ref<IOleControl> control(dispatch, IID_IOleControl);
    control->FreezeEvents(TRUE);
    CHECK(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, host.Handle(), &kBounds) == S_OK);
    HWND form = nullptr;
    Ref<IOleWindow>(dispatch, IID_IOleWindow)->GetWindow(&form);
    // Emptied after placing, so a paint event found below comes from the forced redraw.
    // RDW_UPDATENOW paints before it returns, so no pumping is needed.
    EventCalls().clear();
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CHECK(!CalledWith(DISPID_OnPaint).empty());
    control->FreezeEvents(FALSE);

    Ref<IShotfeed> shotfeed(dispatch, IID_IShotfeed);
    BSTR caption = SysAllocString(L"Gate");
    CHECK(shotfeed->put_Caption(caption) == S_OK);
    SysFreeString(caption);
    // Exactly one notification for one property set; the placing and painting before it must not
    // have added any.
    CHECK(notify.changed.size() == 1);

    // The cookies are the points' own.
    Ref<IConnectionPointContainer> points(dispatch, IID_IConnectionPointContainer);
    IConnectionPoint* point = nullptr;
    CHECK(points->FindConnectionPoint(DIID_IShotfeedEvents, &point) == S_OK);
    if (point) {
      // Succeeds only if quick activation connected the sink at this very connection point; the
      // notification sink's cookie is tried the same way.
      CHECK(point->Unadvise(answer.dwEventCookie) == S_OK);
      point->Release();
    }
    CHECK(points->FindConnectionPoint(IID_IPropertyNotifySink, &point) == S_OK);
    if (point) {
      CHECK(point->Unadvise(answer.dwPropNotifyCookie) == S_OK);
      point->Release();
    }
    CHECK(events.Refs() == 1 && notify.Refs() == 1);
    // A null sink ends the view connection, so the control drops `view` before it goes out of
    // scope.
    CHECK(Ref<IViewObject>(dispatch, IID_IViewObject)->SetAdvise(DVASPECT_CONTENT, 0, nullptr) == S_OK);
    CHECK(view.refs == 1);
    CloseAndUnsite(ole.p, site);
  }
  CHECK(dispatch->Release() == 0);
  CurrentCase().clear();
}

// The ambient properties are read through the site's IDispatch, each read with its
// trace line.
void Ambients(const ServerDll& dll) {
  CurrentCase() = "ambient properties";
  IDispatch* dispatch = NewControl(dll);
  if (!dispatch) return;
  HostWindow host(0, 0, 100, 100, RGB(0, 0, 255));
  {
    OleSite site(host.Handle(), kBounds);
    Ref<IOleObject> ole(dispatch, IID_IOleObject);
    Ref<IOleControl> control(dispatch, IID_IOleControl);
    // No calls are taken between here and the first row, so setting the site and GetControlInfo
    // must not read any ambient property themselves.
    CHECK(ole->SetClientSite(&site) == S_OK);
    CONTROLINFO info{};
    CHECK(control->GetControlInfo(&info) == S_OK);
    CHECK(info.cb == sizeof info && info.hAccel == nullptr && info.cAccel == 0);

    struct Row {
      DISPID announced;
      Calls reads;
      std::vector<std::string> lines;
    };
    // DISPID_UNKNOWN announces that anything may have changed, so all three properties are read,
    // in this order. A named one causes its own read alone, and user mode causes none. In the
    // trace lines the type is 0x3 (VT_I4) for the colours and 0x9 (VT_DISPATCH) for the font.
    const Row rows[] = {
        {DISPID_UNKNOWN,
         {"Ambient(-701)", "Ambient(-704)", "Ambient(-703)"},
         {"Inv(-701) OK, 0x0, retVT(0x3), ErrArg(0)\n", "Inv(-704) OK, 0x0, retVT(0x3), ErrArg(0)\n",
          "Inv(-703) OK, 0x0, retVT(0x9), ErrArg(0)\n"}},
        {DISPID_AMBIENT_FORECOLOR, {"Ambient(-704)"}, {"Inv(-704) OK, 0x0, retVT(0x3), ErrArg(0)\n"}},
        {DISPID_AMBIENT_FONT, {"Ambient(-703)"}, {"Inv(-703) OK, 0x0, retVT(0x9), ErrArg(0)\n"}},
        {DISPID_AMBIENT_USERMODE, {}, {}},
    };
    for (const Row& row : rows) {
      CurrentCase() = "ambient change " + std::to_string(row.announced);
      TraceCapture trace;
      // The lines are shared by all captures, so those of the row before must go first.
      TraceCapture::Lines().clear();
      CHECK(control->OnAmbientPropertyChange(row.announced) == S_OK);
      CheckCalls(site, row.reads, "the ambient reads");
      CHECK(TraceCapture::Lines() == row.lines);
    }
    // No Close is needed, since this control was never activated; dropping the site must return
    // every reference.
    CHECK(ole->SetClientSite(nullptr) == S_OK);
    CHECK(site.References() == 0);
  }
  CHECK(dispatch->Release() == 0);
  CurrentCase().clear();
}

}  // namespace

int main(int argc, char** argv) {
  return RunWithDll(argc, argv, "ole_test", [](const ServerDll& dll) {
    OddOrders(dll);
    SiteProtocol(dll);
    Verbs(dll);
    RegistrationAndExtent(dll);
    QuickActivation(dll);
    Ambients(dll);
    // Asked last, once each scenario has released its control: an object still alive from any of
    // them would keep the DLL from answering S_OK.
    CHECK(dll.CanUnloadNow() == S_OK);
  });
}
