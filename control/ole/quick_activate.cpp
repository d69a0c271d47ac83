// IQuickActivate: the container's site, sinks and extent in one call.
#include "control/control_object.h"

#include <cstddef>

#include "control/control_events.h"

namespace shotfeed {

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::QuickActivate(QACONTAINER* container, QACONTROL* control) {
  if (!container || !control) return E_POINTER;
  // Older containers pass shorter records; what is read here is in every version.
  constexpr ULONG kNeeded = offsetof(QACONTAINER, pUnkEventSink) + sizeof(IUnknown*);
  if (container->cbSize < kNeeded || control->cbSize < sizeof(QACONTROL)) return E_INVALIDARG;
  const ULONG size = control->cbSize;
  *control = QACONTROL{};
  control->cbSize = size;

  SetClientSite(container->pClientSite);
  if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
  // A sink that cannot connect leaves its cookie 0; the activation goes on.
  if (container->pPropertyNotifySink)
    PropertyNotifications().Advise(container->pPropertyNotifySink, &control->dwPropNotifyCookie);
  if (container->pUnkEventSink) EventSource().Advise(container->pUnkEventSink, &control->dwEventCookie);

  GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
  GetViewStatus(&control->dwViewStatus);
  // No IPointerInactive: the activation policy stays 0.
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetContentExtent(LPSIZEL size) { return SetExtent(DVASPECT_CONTENT, size); }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetContentExtent(LPSIZEL size) { return GetExtent(DVASPECT_CONTENT, size); }

}  // namespace shotfeed
