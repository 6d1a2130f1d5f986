/* A client of libTavrinLink.so: opens the analyser, sets a plan, calibrates
 * the transmission with a through, measures S21 and prints it as GetData
 * answers it ("frequency,dB,frequency,dB,..." on one line).
 *
 * Build against the installed headers and library:
 *   cc measure_s21.c $(pkg-config --cflags --libs tavrinlink) -o measure_s21
 * Register the library once (kx52-regsvr /usr/local/lib/libTavrinLink.so),
 * then run it; KX52_DEVICE=sim runs it on the simulator, KX52_UI=auto
 * answers the calibration prompts with their default buttons. */
#define KX52_AUTOMATION_IMPLEMENTATION
#include <kx52/tavrinlink.h>
#include <stdio.h>
#include <string.h>

/* The text a call answered is freed here; 0 unless it was `expected`. */
static int Expect(kx52_object* vna, int32_t rc, char** text, const char* expected,
                  const char* what, const kx52_error* error) {
  int ok = rc == KX52_OK && *text && strcmp(*text, expected) == 0;
  if (rc != KX52_OK)
    fprintf(stderr, "%s: automation error %d: %s\n", what, error->number, error->description);
  else if (!ok)
    fprintf(stderr, "%s answered \"%s\"\n", what, *text ? *text : "");
  if (rc == KX52_OK) kx52_free_text(vna, *text);
  *text = NULL;
  return ok;
}

int main(void) {
  kx52_error error;
  kx52_object* vna = NULL;
  char* text = NULL;
  int32_t serial = 0;
  int32_t rc;
  int ok;
  kx52_variant start = kx52_r8(100), step = kx52_r8(50), points = kx52_i2(21);
  kx52_variant level = kx52_r8(0), bandwidth = kx52_i4(1000);
  kx52_variant para = kx52_text("S21"), format = kx52_text("LOGMAG"), all = kx52_i2(0);
  memset(&error, 0, sizeof error);

  if (kx52_create_object(TAVRINLINK_PROGID, &vna, &error) != KX52_OK) {
    fprintf(stderr, "cannot create %s: %s\n", TAVRINLINK_PROGID, error.description);
    return 1;
  }
  if (TavrinLink_VNA_17R_FND(vna, &serial, &error) != KX52_OK || serial <= 0) {
    fprintf(stderr, "no analyser found\n");
    kx52_release(vna);
    return 1;
  }
  fprintf(stderr, "analyser %d\n", (int)serial);

  /* 100 MHz to 1100 MHz in 50 MHz steps, 0 dBm, 1 kHz IF bandwidth. */
  rc = TavrinLink_VNA_17R_SetFreqPlan(vna, &start, &step, &points, &level, &bandwidth, &text, &error);
  ok = Expect(vna, rc, &text, "OK", "SetFreqPlan", &error);
  if (ok) {
    /* The through connected between the ports. */
    rc = TavrinLink_VNA_17R_MeasCal(vna, "S21", "THRU", &text, &error);
    ok = Expect(vna, rc, &text, "OK", "MeasCal", &error);
  }
  if (ok) {
    rc = TavrinLink_VNA_17R_AppCal(vna, "S21", &text, &error);
    ok = Expect(vna, rc, &text, "OK", "AppCal", &error);
  }
  if (ok) {
    /* The device under test connected in its place. */
    rc = TavrinLink_VNA_17R_Measure(vna, &para, &text, &error);
    ok = Expect(vna, rc, &text, "OK", "Measure", &error);
  }
  if (ok) {
    ok = TavrinLink_VNA_17R_GetData(vna, &para, &format, &all, &text, &error) == KX52_OK && text;
    if (ok) printf("%s\n", text);
    else fprintf(stderr, "GetData: %s\n", error.description);
    kx52_free_text(vna, text);
  }
  if (TavrinLink_VNA_17R_CloseVNA(vna, &text, &error) == KX52_OK) kx52_free_text(vna, text);
  kx52_release(vna);
  return ok ? 0 : 1;
}
