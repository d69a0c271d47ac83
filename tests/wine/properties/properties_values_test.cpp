// The form properties of the real control read back after a put, through IDispatch
// and through its function table, and the conversions of each kind.
//
// Usage: properties_values_test <path of ShotfeedProj.dll>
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

// A put of each writable property by name, read back through IDispatch; the values are
// all other than the initial ones.
void GetAfterPutThroughDispatch() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  // A new control reads the form's initial values (Visible belongs to the machinery).
  HDC screen = GetDC(nullptr);
  const long screenPpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  VARIANT title = TextValue(L"Shotfeed Control (support@example.org)");
  VARIANT noText = TextValue(L"");
  const struct {
    const wchar_t* name;
    VARIANT want;
  } initial[] = {
      {L"AutoScroll", Bool(true)},
      {L"AutoSize", Bool(false)},
      {L"AxBorderStyle", Long(afbSingle)},
      {L"BorderWidth", Long(0)},
      {L"Caption", title},
      {L"Color", Color(0x8000000F)},
      {L"KeyPreview", Bool(false)},
      {L"PixelsPerInch", Long(screenPpi)},
      {L"PrintScale", Long(poProportional)},
      {L"Scaled", Bool(true)},
      {L"Active", Bool(false)},
      {L"DropTarget", Bool(false)},
      {L"HelpFile", noText},
      {L"DoubleBuffered", Bool(false)},
      {L"AlignDisabled", Bool(false)},
      {L"VisibleDockClientCount", Long(0)},
      {L"Enabled", Bool(true)},
  };
  for (const auto& row : initial) {
    VARIANT got;
    const HRESULT get = GetById(control, IdOf(control, row.name), &got);
    if (!Check(get == S_OK && SameValue(got, row.want), "initial value", __FILE__, __LINE__))
      std::printf("  %ls: get %s, vt %d\n", row.name, HexResult(get).c_str(), got.vt);
    VariantClear(&got);
  }
  VariantClear(&title);
  VariantClear(&noText);
  VARIANT caption = TextValue(L"Snapshots");
  VARIANT help = TextValue(L"C:\\help\\shotfeed.hlp");
  struct Row {
    const wchar_t* name;
    DISPID id;
    VARIANT put;
    VARIANT want;
  };
  const Row rows[] = {
      {L"Visible", 1, Bool(false), Bool(false)},
      {L"AutoScroll", 2, Bool(false), Bool(false)},
      {L"AutoSize", 3, Bool(true), Bool(true)},
      {L"AxBorderStyle", 4, Long(afbRaised), Long(afbRaised)},
      {L"BorderWidth", 5, Long(7), Long(7)},
      {L"Caption", -518, caption, caption},
      {L"Color", -501, Color(0x00336699), Color(0x00336699)},
      {L"KeyPreview", 6, Bool(true), Bool(true)},
      {L"PixelsPerInch", 7, Long(144), Long(144)},
      {L"PrintScale", 8, Long(poPrintToFit), Long(poPrintToFit)},
      {L"Scaled", 9, Bool(false), Bool(false)},
      {L"DropTarget", 11, Bool(true), Bool(true)},
      {L"HelpFile", 12, help, help},
      {L"DoubleBuffered", 13, Bool(true), Bool(true)},
      {L"Enabled", -514, Bool(false), Bool(false)},
  };
  for (const Row& row : rows) {
    const DISPID id = IdOf(control, row.name);
    if (!Check(id == row.id, "dispatch ID by name", __FILE__, __LINE__)) std::printf("  %ls: %ld\n", row.name, id);
    const HRESULT put = PutById(control, row.id, row.put);
    VARIANT got;
    const HRESULT get = GetById(control, row.id, &got);
    if (!Check(put == S_OK && get == S_OK && SameValue(got, row.want), "get after put", __FILE__, __LINE__))
      std::printf("  %ls: put %s, get %s, vt %d\n", row.name, HexResult(put).c_str(), HexResult(get).c_str(), got.vt);
    VariantClear(&got);
  }
  // The read-only ones, from a form that is not focused, not aligning and has no docking.
  const Row readOnly[] = {
      {L"Active", 10, {}, Bool(false)},
      {L"AlignDisabled", 14, {}, Bool(false)},
      {L"VisibleDockClientCount", 15, {}, Long(0)},
  };
  for (const Row& row : readOnly) {
    VARIANT got;
    const HRESULT get = GetById(control, IdOf(control, row.name), &got);
    const HRESULT put = PutById(control, row.id, Bool(true));
    if (!Check(get == S_OK && SameValue(got, row.want) && FAILED(put), "read-only property", __FILE__, __LINE__))
      std::printf("  %ls: get %s, vt %d, put %s\n", row.name, HexResult(get).c_str(), got.vt, HexResult(put).c_str());
    VariantClear(&got);
  }
  VariantClear(&caption);
  VariantClear(&help);
  CHECK(control->Release() == 0);
}

using BoolGet = HRESULT (STDMETHODCALLTYPE IShotfeed::*)(VARIANT_BOOL*);
using BoolPut = HRESULT (STDMETHODCALLTYPE IShotfeed::*)(VARIANT_BOOL);

struct BoolProperty {
  const char* name;
  DISPID id;
  BoolGet get;
  BoolPut put;
};

const BoolProperty kBooleans[] = {
    {"Visible", 1, &IShotfeed::get_Visible, &IShotfeed::put_Visible},
    {"AutoScroll", 2, &IShotfeed::get_AutoScroll, &IShotfeed::put_AutoScroll},
    {"AutoSize", 3, &IShotfeed::get_AutoSize, &IShotfeed::put_AutoSize},
    {"KeyPreview", 6, &IShotfeed::get_KeyPreview, &IShotfeed::put_KeyPreview},
    {"Scaled", 9, &IShotfeed::get_Scaled, &IShotfeed::put_Scaled},
    {"DropTarget", 11, &IShotfeed::get_DropTarget, &IShotfeed::put_DropTarget},
    {"DoubleBuffered", 13, &IShotfeed::get_DoubleBuffered, &IShotfeed::put_DoubleBuffered},
    {"Enabled", -514, &IShotfeed::get_Enabled, &IShotfeed::put_Enabled},
};

// Every Boolean through the function table: any non-zero value is true and reads -1,
// and each put is asked for and announced with the property's own dispatch ID.
void BooleansThroughFunctionTable() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  std::vector<std::string> log;
  NotifySink sink("s", log);
  Connection connection(control, &sink);
  const VARIANT_BOOL inputs[] = {0, 1, 0, -1, 0, 2, 0, 0x7FFF, 0, static_cast<VARIANT_BOOL>(0x8000), 0};
  for (const BoolProperty& p : kBooleans) {
    for (VARIANT_BOOL in : inputs) {
      log.clear();
      VARIANT_BOOL got = 5;
      const HRESULT put = (control->*p.put)(in);
      const HRESULT get = (control->*p.get)(&got);
      const VARIANT_BOOL want = in ? VARIANT_TRUE : VARIANT_FALSE;
      const std::vector<std::string> heard{"s edit " + std::to_string(p.id), "s changed " + std::to_string(p.id)};
      if (!Check(put == S_OK && get == S_OK && got == want && log == heard, "Boolean put and get", __FILE__, __LINE__))
        std::printf("  %s put %d: %s, get %s -> %d, heard %s\n", p.name, in, HexResult(put).c_str(), HexResult(get).c_str(), got,
                    Joined(log).c_str());
    }
    CHECK_HR((control->*p.get)(nullptr), E_POINTER);
  }
  connection.Close();
  CHECK(sink.Refs() == 0);
  CHECK(control->Release() == 0);
}

// The conversions of the other property kinds, through the function table.
void ConversionsThroughFunctionTable() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;

  // Enumerations: one byte on the form; a put keeps the low 8 bits.
  TxPrintScale scale = poNone;
  CHECK_HR(control->get_PrintScale(&scale), S_OK);
  CHECK(scale == poProportional);
  CHECK_HR(control->put_PrintScale(static_cast<TxPrintScale>(258)), S_OK);
  CHECK_HR(control->get_PrintScale(&scale), S_OK);
  CHECK(scale == poPrintToFit);
  TxActiveFormBorderStyle border = afbNone;
  CHECK_HR(control->get_AxBorderStyle(&border), S_OK);
  CHECK(border == afbSingle);
  CHECK_HR(control->put_AxBorderStyle(afbSunken), S_OK);
  CHECK_HR(control->get_AxBorderStyle(&border), S_OK);
  CHECK(border == afbSunken);
  CHECK_HR(control->put_AxBorderStyle(static_cast<TxActiveFormBorderStyle>(0x7FFFFF00)), S_OK);
  CHECK_HR(control->get_AxBorderStyle(&border), S_OK);
  CHECK(border == afbNone);

  // Colours pass unchanged, system colours included.
  OLE_COLOR color = 0;
  CHECK_HR(control->get_Color(&color), S_OK);
  CHECK(color == 0x8000000F);
  for (OLE_COLOR c : {OLE_COLOR(0x00FF0000), OLE_COLOR(0x80000005), OLE_COLOR(0)}) {
    CHECK_HR(control->put_Color(c), S_OK);
    CHECK_HR(control->get_Color(&color), S_OK);
    CHECK(color == c);
  }

  long width = -1;
  CHECK_HR(control->get_BorderWidth(&width), S_OK);
  CHECK(width == 0);
  for (long w : {3L, -5L, LONG_MIN, LONG_MAX}) {  // passed unchanged both ways
    CHECK_HR(control->put_BorderWidth(w), S_OK);
    CHECK_HR(control->get_BorderWidth(&width), S_OK);
    CHECK(width == w);
  }

  // Text: a new string for every get, owned by the caller; a null string is empty text.
  Text caption(L"Gate 4");
  CHECK_HR(control->put_Caption(caption.b), S_OK);
  Text first, second;
  CHECK_HR(control->get_Caption(&first.b), S_OK);
  CHECK_HR(control->get_Caption(&second.b), S_OK);
  CHECK(first.str() == L"Gate 4" && second.str() == L"Gate 4");
  CHECK(first.b != second.b && first.b != caption.b);
  CHECK_HR(control->put_Caption(nullptr), S_OK);
  Text empty;
  CHECK_HR(control->get_Caption(&empty.b), S_OK);
  CHECK(empty.b != nullptr && empty.str().empty());
  Text help(L"shotfeed.chm");
  CHECK_HR(control->put_HelpFile(help.b), S_OK);
  Text helpBack;
  CHECK_HR(control->get_HelpFile(&helpBack.b), S_OK);
  CHECK(helpBack.str() == L"shotfeed.chm");
  if (GetACP() == 1252) {
    // Characters of the ANSI code page survive the round trip; others become '?'.
    Text accents(L"Gr\u00f6\u00dfe \u20ac \u0416");
    CHECK_HR(control->put_Caption(accents.b), S_OK);
    Text back;
    CHECK_HR(control->get_Caption(&back.b), S_OK);
    CHECK(back.str() == L"Gr\u00f6\u00dfe \u20ac ?");
  }

  // Pixels per inch and Scaled.
  HDC screen = GetDC(nullptr);
  const long screenPpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  long ppi = 0;
  VARIANT_BOOL scaled = 0;
  CHECK_HR(control->get_PixelsPerInch(&ppi), S_OK);
  CHECK(ppi == screenPpi);
  CHECK_HR(control->get_Scaled(&scaled), S_OK);
  CHECK(scaled == VARIANT_TRUE);
  struct PpiRow {
    long put;
    long want;
    VARIANT_BOOL scaled;
  };
  const PpiRow ppiRows[] = {
      {30, screenPpi, VARIANT_TRUE},  // 35 and below are ignored
      {35, screenPpi, VARIANT_TRUE}, {-1, screenPpi, VARIANT_TRUE},
      {36, 36, VARIANT_TRUE},        {0, screenPpi, VARIANT_FALSE},  // 0: not scaled; reads the screen's
      {screenPpi, screenPpi, VARIANT_FALSE},  // what get reads already: not stored, still unscaled
      {200, 200, VARIANT_TRUE},
  };
  for (const PpiRow& row : ppiRows) {
    CHECK_HR(control->put_PixelsPerInch(row.put), S_OK);
    CHECK_HR(control->get_PixelsPerInch(&ppi), S_OK);
    CHECK_HR(control->get_Scaled(&scaled), S_OK);
    if (!Check(ppi == row.want && scaled == row.scaled, "PixelsPerInch put", __FILE__, __LINE__))
      std::printf("  put %ld: reads %ld, scaled %d\n", row.put, ppi, scaled);
  }
  // Scaled true while true leaves 200; false then true gives the screen's.
  CHECK_HR(control->put_Scaled(VARIANT_TRUE), S_OK);
  CHECK_HR(control->get_PixelsPerInch(&ppi), S_OK);
  CHECK(ppi == 200);
  CHECK_HR(control->put_Scaled(VARIANT_FALSE), S_OK);
  CHECK_HR(control->get_Scaled(&scaled), S_OK);
  CHECK(scaled == VARIANT_FALSE);
  CHECK_HR(control->get_PixelsPerInch(&ppi), S_OK);
  CHECK(ppi == screenPpi);
  CHECK_HR(control->put_Scaled(VARIANT_TRUE), S_OK);
  CHECK_HR(control->get_Scaled(&scaled), S_OK);
  CHECK(scaled == VARIANT_TRUE);
  // With the form at the screen's value, a put of that value is no change; a put of 0
  // still unscales it.
  CHECK_HR(control->put_PixelsPerInch(screenPpi), S_OK);
  CHECK_HR(control->put_PixelsPerInch(0), S_OK);
  CHECK_HR(control->get_Scaled(&scaled), S_OK);
  CHECK(scaled == VARIANT_FALSE);

  // Out-pointers that are null.
  CHECK_HR(control->get_Caption(nullptr), E_POINTER);
  CHECK_HR(control->get_Color(nullptr), E_POINTER);
  CHECK_HR(control->get_PixelsPerInch(nullptr), E_POINTER);
  CHECK_HR(control->get_Font(nullptr), E_POINTER);
  CHECK(control->Release() == 0);
}

void Run(const shotfeed::test::ServerDll& dll) {
  if (!CHECK(SUCCEEDED(dll.Register()))) return;
  GetAfterPutThroughDispatch();
  BooleansThroughFunctionTable();
  ConversionsThroughFunctionTable();
}

}  // namespace

int main(int argc, char** argv) { return shotfeed::test::RunWithDll(argc, argv, "properties_values_test", Run); }
