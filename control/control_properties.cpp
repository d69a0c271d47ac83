// The form properties of IShotfeed.
#include "control/control_object.h"

namespace shotfeed {

using namespace ShotfeedProj_TLB;

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Visible(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Visible(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_AutoScroll(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_AutoScroll(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_AutoSize(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_AutoSize(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_AxBorderStyle(TxActiveFormBorderStyle*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_AxBorderStyle(TxActiveFormBorderStyle) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_BorderWidth(long*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_BorderWidth(long) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Caption(BSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Caption(BSTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Color(OLE_COLOR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Color(OLE_COLOR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Font(IFontDisp**) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Font(IFontDisp*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::putref_Font(IFontDisp**) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_KeyPreview(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_KeyPreview(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_PixelsPerInch(long*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_PixelsPerInch(long) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_PrintScale(TxPrintScale*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_PrintScale(TxPrintScale) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Scaled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Scaled(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Active(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_DropTarget(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_DropTarget(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_HelpFile(BSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_HelpFile(BSTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_DoubleBuffered(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_DoubleBuffered(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_AlignDisabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_VisibleDockClientCount(long*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::get_Enabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::put_Enabled(VARIANT_BOOL) { return E_NOTIMPL; }

}  // namespace shotfeed
