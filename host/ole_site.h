// The container's side of an embedded control: one object that is the client site, the
// in-place site, the control site, the frame and the ambient-property dispatch. It keeps
// a log of the protocol calls the control makes on it, so that tests can compare
// sequences, and counts its references, so that they can tell whether the control gave
// every one back.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <string>
#include <vector>

namespace shotfeed::host {

class OleSite final : public IOleClientSite,
                      public IOleInPlaceSite,
                      public IOleControlSite,
                      public IOleInPlaceFrame,
                      public IDispatch {
 public:
  // `parent`: the window the control is placed in; `bounds`: its place there, which
  // GetWindowContext reports.
  OleSite(HWND parent, const RECT& bounds) noexcept;
  ~OleSite();
  OleSite(const OleSite&) = delete;
  OleSite& operator=(const OleSite&) = delete;

  LONG References() const noexcept { return references_; }
  void SetBounds(const RECT& bounds) noexcept { bounds_ = bounds; }
  HWND Parent() const noexcept { return parent_; }

  // The protocol calls since the last TakeCalls, each a name with its argument where it
  // matters ("OnFocus(1)", "SetActiveObject(object)", "Ambient(-701)").
  std::vector<std::string> TakeCalls();
  // The active object the frame holds now (with a reference of its own), or null.
  IOleInPlaceActiveObject* ActiveObject() const noexcept { return active_; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
  HRESULT STDMETHODCALLTYPE ShowObject() override;
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL show) override;
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override;

  // IOleWindow, for the in-place site and the frame alike: the parent window.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override;

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnUIActivate() override;
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                             RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) override;
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override;
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL undoable) override;
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override;
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override;
  HRESULT STDMETHODCALLTYPE OnPosRectChange(const RECT* position) override;

  // IOleControlSite
  HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override;
  HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL lock) override;
  HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** control) override;
  HRESULT STDMETHODCALLTYPE TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg, DWORD modifiers) override;
  HRESULT STDMETHODCALLTYPE OnFocus(BOOL got) override;
  HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override;

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no tool space, no menus.
  HRESULT STDMETHODCALLTYPE GetBorder(RECT*) override;
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(const BORDERWIDTHS*) override;
  HRESULT STDMETHODCALLTYPE SetBorderSpace(const BORDERWIDTHS* widths) override;
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override;
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) override;
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override;
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override;
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, WORD) override;

  // IDispatch: the ambient properties, read by DISPID (back colour, fore colour, font,
  // user mode); names are not looked up.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override;

 private:
  void Record(std::string call);

  HWND parent_;
  RECT bounds_;
  LONG references_ = 0;
  IOleInPlaceActiveObject* active_ = nullptr;
  IFontDisp* font_ = nullptr;
  std::vector<std::string> calls_;
};

}  // namespace shotfeed::host
