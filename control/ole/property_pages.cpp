// ISpecifyPropertyPages: the control's properties are data entries only, which yield no
// property page.
#include "control/ole/ole_face.h"

namespace shotfeed {

HRESULT STDMETHODCALLTYPE OleFace::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  return S_OK;
}

}  // namespace shotfeed
