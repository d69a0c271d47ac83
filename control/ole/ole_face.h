// The control's OLE face: what a container uses to site, activate and size it. One class,
// its interfaces implemented one file each: ole_object.cpp (IOleObject), in_place.cpp
// (IOleInPlaceObject with IOleWindow, IOleInPlaceActiveObject, the activation protocol
// and the window messages that belong to it), ole_control.cpp (IOleControl),
// quick_activate.cpp, property_pages.cpp, simple_frame_site.cpp.
//
// The control class derives from OleFace, answers its interfaces in its interface map,
// hands it the form once the form exists (AttachForm) and lets it go before the form
// goes (DetachForm). The form's window is the control's window: in-place activation
// makes it a child of the container's window, deactivation parks it again.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include "platform/com/handles.h"
#include "platform/com/object.h"

namespace shotfeed {

namespace forms {
class Form;
}
class ControlEvents;

class OleFace : public IOleObject,
                public IOleInPlaceObject,
                public IOleInPlaceActiveObject,
                public IOleControl,
                public IQuickActivate,
                public ISpecifyPropertyPages,
                public ISimpleFrameSite {
 public:
  OleFace(const OleFace&) = delete;
  OleFace& operator=(const OleFace&) = delete;

  // The control's extent in HIMETRIC (the "_cx", "_cy" pair).
  SIZEL Extent() const noexcept { return extent_; }
  bool InPlaceActive() const noexcept { return inPlaceActive_; }

  // The control's window procedure hands over the messages that concern activation,
  // before the form sees them.
  void OnFormMessage(UINT message) noexcept;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                                   LPCRECT bounds) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* userType) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow, for IOleInPlaceObject and IOleInPlaceActiveObject alike: the form.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;

  // IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;

  // IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* msg) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;

  // IQuickActivate
  HRESULT STDMETHODCALLTYPE QuickActivate(QACONTAINER* container, QACONTROL* control) override;
  HRESULT STDMETHODCALLTYPE SetContentExtent(LPSIZEL size) override;
  HRESULT STDMETHODCALLTYPE GetContentExtent(LPSIZEL size) override;

  // ISpecifyPropertyPages
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

  // ISimpleFrameSite
  HRESULT STDMETHODCALLTYPE PreMessageFilter(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                             LRESULT* result, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE PostMessageFilter(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                              LRESULT* result, DWORD cookie) override;

 protected:
  OleFace(com::ObjectRoot& owner, ControlEvents& events, REFCLSID clsid) noexcept;
  ~OleFace();

  // The form is placed by activation from now on; its size gives the first extent.
  void AttachForm(forms::Form& form) noexcept;
  // The extent becomes the form's size again: a loaded state resized it.
  void TakeExtentFromForm() noexcept;
  // Lets every site interface go without calling the container back: the control is
  // being destroyed, and the form goes with it.
  void DetachForm() noexcept;

  // The control's own view, whose advise sink quick activation sets and Close drops; not
  // found through the controlling unknown, which an aggregating object may answer itself.
  virtual IViewObjectEx& View() noexcept = 0;
  // Whether a saved property changed since the last load or save: Close saves then.
  virtual bool NeedsSave() const noexcept = 0;

 private:
  // Makes the control in-place active in the site's window at `bounds` (the window
  // context's position when null), and UI active as well when `ui` is set.
  HRESULT Activate(bool ui, LPCRECT bounds) noexcept;
  HRESULT BecomeInPlaceActive(LPCRECT bounds) noexcept;
  HRESULT BecomeUIActive() noexcept;
  // Puts the form at `position` in the site's window, cut to `clip`; shows it when
  // `show` is set, and otherwise leaves it shown or hidden as it is.
  void Place(const RECT& position, const RECT& clip, bool show) noexcept;
  void HideForm() noexcept;
  // The site's interface `iid`, or null.
  template <class I>
  I* SiteAs(REFIID iid) noexcept {
    I* out = nullptr;
    if (!clientSite_ || FAILED(clientSite_.Get()->QueryInterface(iid, reinterpret_cast<void**>(&out)))) return nullptr;
    return out;
  }
  HRESULT AdviseHolder(IOleAdviseHolder** holder) noexcept;
  void ReadAmbient(IDispatch* ambient, DISPID id) noexcept;

  com::ObjectRoot& owner_;
  ControlEvents& events_;
  const CLSID& clsid_;
  forms::Form* form_ = nullptr;

  com::ComPtr<IOleClientSite> clientSite_;
  com::ComPtr<IOleInPlaceSite> inPlaceSite_;
  com::ComPtr<IOleInPlaceFrame> frame_;
  com::ComPtr<IOleInPlaceUIWindow> uiWindow_;
  com::ComPtr<IOleAdviseHolder> adviseHolder_;

  bool inPlaceActive_ = false;
  bool uiActive_ = false;
  SIZEL extent_{};
};

}  // namespace shotfeed
