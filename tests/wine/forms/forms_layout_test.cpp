// The control's form laid out on the real platform, under Xvfb: the stored layout after
// scaling, the status bar's texts, and the properties the form keeps on its window.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/wine/forms/forms_support.h"

using namespace shotfeed::test::forms_support;

namespace {

void TestScaling() {
  Begin("scaling rounds to the nearest pixel");
  struct Row {
    int value, ppi, expected;
  } rows[] = {{601, 120, 601}, {601, 96, 481}, {19, 96, 15}, {288, 96, 230}, {-13, 96, -10},
              {-13, 144, -16}, {1, 96, 1},     {60, 144, 72}, {307, 72, 184}};
  for (const Row& r : rows) CHECK(shotfeed::ScaleFromDesign(r.value, r.ppi) == r.expected);
}

void TestLayout() {
  Begin("stored layout after scaling");
  auto form = shotfeed::CreateFormShotfeed();
  const int ppi = forms::ScreenPixelsPerInch();
  std::printf("   screen at %d pixels per inch\n", ppi);

  wchar_t name[64] = {};
  GetClassNameW(form->Handle(), name, 64);
  CHECK(std::wstring(name) == L"TFormShotfeed");
  CHECK(GetParent(form->Handle()) == forms::ParkingWindow());
  const RECT placed = ChildRect(form->Handle(), forms::ParkingWindow());
  CHECK(placed.left == Scale(341) && placed.top == Scale(235));
  CHECK(forms::Form::FromHandle(form->Handle()) == form.get());
  CHECK(forms::Form::FromHandle(form->PanelActiveForm.Handle()) == nullptr);
  wchar_t caption[128] = {};
  GetWindowTextW(form->Handle(), caption, 128);
  CHECK(std::wstring(caption) == L"Shotfeed Control (support@example.org)");
  CHECK(form->Caption() == "Shotfeed Control (support@example.org)");
  CHECK(form->Color() == 0x8000000F);
  CHECK(form->Font().name == "MS Sans Serif");
  CHECK(form->Font().height == Scale(-13));
  CHECK(form->Font().charset == DEFAULT_CHARSET);
  CHECK(form->Font().color == 0x80000008);  // window text
  CHECK(!form->Font().bold && !form->Font().italic && !form->Font().underline && !form->Font().strikeout);
  CHECK(form->PixelsPerInch == ppi);
  CHECK(form->AutoScroll && !form->AutoSize && !form->KeyPreview() && form->BorderWidth() == 0);
  CHECK(form->Enabled() && !form->Visible() && !form->Active());
  CHECK(form->AxBorderStyle() == forms::BorderStyle::Single);
  CHECK((GetWindowLongW(form->Handle(), GWL_STYLE) & (WS_CHILD | WS_BORDER | WS_CAPTION)) == (WS_CHILD | WS_BORDER));

  RECT client{};
  GetClientRect(form->Handle(), &client);
  CHECK(client.right == Scale(601));
  CHECK(client.bottom == Scale(288) + Scale(19));

  const RECT bar = ChildRect(form->StatusBarActiveForm.Handle(), form->Handle());
  CHECK(bar.left == 0 && bar.top == Scale(288) && bar.right == Scale(601) && bar.bottom == client.bottom);
  const RECT panel = ChildRect(form->PanelActiveForm.Handle(), form->Handle());
  CHECK(panel.left == 0 && panel.top == 0 && panel.right == Scale(601) && panel.bottom == Scale(288));
  const RECT image = form->Image.Bounds();
  CHECK(image.left == 1 && image.top == 1 && image.right == Scale(601) - 1 && image.bottom == Scale(288) - 1);
  CHECK(form->Image.Stretch() && form->Image.Proportional() && !form->Image.Center() && !form->Image.HasPicture());

  CHECK(!form->Timer.Enabled());
  CHECK(form->Timer.Interval() == 100);

  // Status bar: the standard control, three panels, panel 0 labelled in UTF-16.
  HWND sb = form->StatusBarActiveForm.Handle();
  wchar_t sb_class[64] = {};
  GetClassNameW(sb, sb_class, 64);
  CHECK(std::wstring(sb_class) == STATUSCLASSNAMEW);
  int edges[8] = {};
  CHECK(SendMessageW(sb, SB_GETPARTS, 8, reinterpret_cast<LPARAM>(edges)) == 3);
  CHECK(edges[0] == Scale(60) && edges[1] == Scale(60) + Scale(100) &&
        edges[2] == Scale(60) + Scale(100) + Scale(50));
  CHECK(StatusPanelText(sb, 0) == L"\u0421\u043a\u0440\u0438\u043d\u044b");
  CHECK(StatusPanelText(sb, 1).empty());
  CHECK(StatusPanelText(sb, 2).empty());
  CHECK(SendMessageW(sb, SB_ISSIMPLE, 0, 0) == FALSE);

  // The creation handler handed over the five references.
  const shotfeed::FormComponents handed = form->Components();
  CHECK(Sets().Ticker() == handed.ticker);
  CHECK(Sets().Host() == handed.host);
  CHECK(Sets().Status() == handed.status);
  CHECK(Sets().View() == handed.view);
  CHECK(Sets().Owner() == form.get());
  CHECK(Sets().Host()->WindowHandle() == reinterpret_cast<uintptr_t>(form->PanelActiveForm.Handle()));

  // Alignment keeps the layout at any size: bar along the bottom, panel over the rest.
  Show(*form);
  form->SetClientSize(500, 400);
  PumpFor(20);
  const RECT bar2 = ChildRect(sb, form->Handle());
  const RECT panel2 = ChildRect(form->PanelActiveForm.Handle(), form->Handle());
  CHECK(bar2.left == 0 && bar2.right == 500 && bar2.bottom == 400 && bar2.top == 400 - Scale(19));
  CHECK(panel2.left == 0 && panel2.top == 0 && panel2.right == 500 && panel2.bottom == 400 - Scale(19));
  const RECT image2 = form->Image.Bounds();
  CHECK(image2.left == 1 && image2.top == 1 && image2.right == 499 && image2.bottom == 400 - Scale(19) - 1);

  form->SetParentWindow(nullptr);
  CHECK(GetParent(form->Handle()) == forms::ParkingWindow());
}

void TestStatusTexts() {
  Begin("status bar texts");
  auto form = shotfeed::CreateFormShotfeed();
  HWND sb = form->StatusBarActiveForm.Handle();
  shotfeed::StatusBarComponent& port = *form->Components().status;
  port.SetPanelText(1, "12345");
  CHECK(StatusPanelText(sb, 1) == L"12345");
  // The text it already has is not sent again (each tick sets it): a text put into the
  // window behind the bar's back stays, and a different text replaces it.
  SendMessageW(sb, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"behind"));
  port.SetPanelText(1, "12345");
  CHECK(StatusPanelText(sb, 1) == L"behind");
  port.SetPanelText(1, "123456");
  CHECK(StatusPanelText(sb, 1) == L"123456");
  port.SetPanelText(2, "");
  CHECK(StatusPanelText(sb, 2).empty());
  CHECK(StatusPanelText(sb, 0) == L"\u0421\u043a\u0440\u0438\u043d\u044b");
  bool raised = false;
  try {
    port.SetPanelText(3, "x");
  } catch (const shotfeed::Exception&) {
    raised = true;
  }
  CHECK(raised);
  raised = false;
  try {
    port.SetPanelText(-1, "x");
  } catch (const shotfeed::Exception&) {
    raised = true;
  }
  CHECK(raised);
}


void TestProperties() {
  Begin("form properties show on the window");
  auto form = shotfeed::CreateFormShotfeed();
  Show(*form);
  HWND w = form->Handle();
  HWND panel = form->PanelActiveForm.Handle();
  form->SetClientSize(400, 300);
  PumpFor(20);
  RECT window_before{};
  GetWindowRect(w, &window_before);
  // A window of someone else's in the panel, as a capture window is.
  HWND foreign = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 1, 1, 20, 20, panel, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  CHECK(foreign != nullptr);

  struct Row {
    forms::BorderStyle style;
    LONG style_bits, ex_bits;
  } rows[] = {{forms::BorderStyle::None, 0, 0},
              {forms::BorderStyle::Sunken, 0, WS_EX_CLIENTEDGE},
              {forms::BorderStyle::Raised, WS_DLGFRAME, 0},
              {forms::BorderStyle::Single, WS_BORDER, 0}};
  for (const Row& row : rows) {
    form->SetAxBorderStyle(row.style);
    PumpFor(10);
    CHECK(form->AxBorderStyle() == row.style);
    CHECK((GetWindowLongW(w, GWL_STYLE) & (WS_BORDER | WS_DLGFRAME)) == row.style_bits);
    CHECK((GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) == row.ex_bits);
    RECT window{}, client{};
    GetWindowRect(w, &window);
    GetClientRect(w, &client);
    CHECK(window.right - window.left == window_before.right - window_before.left);
    // The children follow the new client area.
    const RECT bar = ChildRect(form->StatusBarActiveForm.Handle(), w);
    CHECK(bar.bottom == client.bottom && bar.right == client.right);
  }
  CHECK(IsWindow(w) && IsWindow(panel));  // the same windows throughout
  CHECK(IsWindow(foreign) && GetParent(foreign) == panel);
  CHECK(form->Components().host->WindowHandle() == reinterpret_cast<uintptr_t>(panel));
  DestroyWindow(foreign);

  // The width is kept as given; the children are inset by it, by nothing for a negative
  // width, and by at most half the client area.
  RECT client{};
  GetClientRect(w, &client);
  const int half = std::min(client.right, client.bottom) / 2;
  struct WidthRow {
    int width, inset;
  } widths[] = {{5, 5}, {-5, 0}, {INT_MIN, 0}, {INT_MAX, half}};
  for (const WidthRow& row : widths) {
    form->SetBorderWidth(row.width);
    PumpFor(10);
    const RECT inset = ChildRect(panel, w);
    CHECK(form->BorderWidth() == row.width);
    CHECK(inset.left == row.inset && inset.top == row.inset && inset.right == client.right - row.inset);
    if (row.inset < half)
      CHECK(ChildRect(form->StatusBarActiveForm.Handle(), w).bottom == client.bottom - row.inset);
  }
  form->SetBorderWidth(0);

  form->SetColor(0x000000FF);  // red, as the platform encodes colours
  Settle(w);
  CHECK(PixelOf(panel, 10, 10) == kRed);  // the panel takes the form's colour
  form->SetColor(0x8000000F);

  form->SetCaption("Another title");
  wchar_t caption[64] = {};
  GetWindowTextW(w, caption, 64);
  CHECK(std::wstring(caption) == L"Another title");

  form->SetEnabled(false);
  CHECK(!form->Enabled() && !IsWindowEnabled(w));
  form->SetEnabled(true);
  CHECK(form->Enabled());
  form->SetVisible(false);
  CHECK(!form->Visible() && !IsWindowVisible(w));
  form->SetVisible(true);
  CHECK(form->Visible());

  forms::FontSpec font = form->Font();
  font.name = "Arial";
  font.height = -20;
  font.bold = true;
  form->SetFont(font);
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  CHECK(lf.lfHeight == -20 && lf.lfWeight == FW_BOLD && std::wstring(lf.lfFaceName) == L"Arial");
  CHECK(form->Font().name == "Arial");
}

}  // namespace

int main() {
  return RunCases({TestScaling,
                   TestLayout,
                   TestStatusTexts,
                   TestProperties});
}
