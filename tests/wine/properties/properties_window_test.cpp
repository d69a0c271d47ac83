// What the real control's form window shows of its properties: caption, enabled state,
// colour on the screen, focus, visibility, border width and style.
//
// Usage: properties_window_test <path of ShotfeedProj.dll>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/properties/properties_support.h"

namespace {

using namespace shotfeed::test::properties;

// What the form's window shows of its properties.
void VisibleEffects() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  HWND form = FormOf(control, L"effects test form");
  if (!CHECK(form != nullptr)) {
    control->Release();
    return;
  }
  Text caption(L"Yard camera");
  CHECK_HR(control->put_Caption(caption.b), S_OK);
  wchar_t text[64] = L"";
  GetWindowTextW(form, text, 64);
  CHECK(std::wstring(text) == L"Yard camera");

  CHECK_HR(control->put_Enabled(VARIANT_FALSE), S_OK);
  CHECK(!IsWindowEnabled(form));
  CHECK_HR(control->put_Enabled(VARIANT_TRUE), S_OK);
  CHECK(IsWindowEnabled(form));

  // The colour on the screen: the form, placed in a window of ours, paints its client
  // panel with it.
  HWND host = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  CHECK(host != nullptr);
  shotfeed::test::Placement placement(control, host, RECT{0, 0, 400, 300});
  CHECK(placement.Window() == form);
  struct ColorRow {
    OLE_COLOR put;
    COLORREF shown;
  };
  const ColorRow colors[] = {
      {0x000000FF, RGB(255, 0, 0)},  // red, in the OLE_COLOR byte order
      {0x00C08000, RGB(0, 128, 192)},
      {0x80000005, GetSysColor(COLOR_WINDOW)},
  };
  for (const ColorRow& row : colors) {
    CHECK_HR(control->put_Color(row.put), S_OK);
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(100);
    POINT inside{40, 40};
    ClientToScreen(form, &inside);
    HDC screen = GetDC(nullptr);
    const COLORREF pixel = GetPixel(screen, inside.x, inside.y);
    ReleaseDC(nullptr, screen);
    if (!Check(pixel == row.shown, "colour on the screen", __FILE__, __LINE__))
      std::printf("  put 0x%08lX: pixel 0x%06lX, wanted 0x%06lX\n", static_cast<unsigned long>(row.put),
                  static_cast<unsigned long>(pixel), static_cast<unsigned long>(row.shown));
  }

  // Active: the form holds the focus among the module's forms.
  VARIANT_BOOL active = 5;
  CHECK_HR(control->get_Active(&active), S_OK);
  CHECK(active == VARIANT_FALSE);
  SetForegroundWindow(host);
  SetFocus(form);
  PumpFor(50);
  CHECK_HR(control->get_Active(&active), S_OK);
  CHECK(active == VARIANT_TRUE);

  CHECK_HR(control->put_Visible(VARIANT_FALSE), S_OK);
  CHECK((GetWindowLongW(form, GWL_STYLE) & WS_VISIBLE) == 0);
  CHECK_HR(control->put_Visible(VARIANT_TRUE), S_OK);
  CHECK((GetWindowLongW(form, GWL_STYLE) & WS_VISIBLE) != 0);

  // The border width insets the form's children.
  auto childrenInset = [form](int inset) {
    RECT client{};
    GetClientRect(form, &client);
    bool inside = true, touches = false;
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
      inside = inside && r.left >= inset && r.top >= inset && r.right <= client.right - inset &&
               r.bottom <= client.bottom - inset;
      touches = touches || r.left == inset || r.bottom == client.bottom - inset;
    }
    return inside && touches;
  };
  CHECK(childrenInset(0));
  CHECK_HR(control->put_BorderWidth(6), S_OK);
  CHECK(childrenInset(6));
  CHECK_HR(control->put_BorderWidth(0), S_OK);
  CHECK(childrenInset(0));

  // The border style changes the form's window frame; the window may be rebuilt.
  CHECK_HR(control->put_AxBorderStyle(afbNone), S_OK);
  HWND plain = WindowWithText(L"Yard camera");
  CHECK(plain != nullptr);
  RECT outer{}, inner{};
  if (plain) {
    GetWindowRect(plain, &outer);
    GetClientRect(plain, &inner);
    CHECK(outer.right - outer.left == inner.right);
  }
  CHECK_HR(control->put_AxBorderStyle(afbSunken), S_OK);
  HWND sunken = WindowWithText(L"Yard camera");
  CHECK(sunken != nullptr);
  if (sunken) {
    GetWindowRect(sunken, &outer);
    GetClientRect(sunken, &inner);
    CHECK(outer.right - outer.left > inner.right);
  }
  CHECK(placement.Remove());
  CHECK(control->Release() == 0);
  DestroyWindow(host);
}

void Run(const shotfeed::test::ServerDll& dll) {
  if (!CHECK(SUCCEEDED(dll.Register()))) return;
  VisibleEffects();
}

}  // namespace

int main(int argc, char** argv) { return shotfeed::test::RunWithDll(argc, argv, "properties_window_test", Run); }
