// ISpecifyPropertyPages: the control's properties are data entries only, which yield no
// property page.
#include "control/control_object.h"

namespace shotfeed {

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  return S_OK;
}

}  // namespace shotfeed
