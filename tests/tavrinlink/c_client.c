/* A C11 client of libTavrinLink.so: registers the library, creates VNA_17R
 * by its ProgID and reads the defaults through the method functions. Exits
 * non-zero on the first difference. */
#define KX52_AUTOMATION_IMPLEMENTATION
#include <stdio.h>
#include <string.h>

#include "kx52/tavrinlink.h"

/* Hands the verdict back so that main can return at once or fold it into ok with &=, which lets
   the later checks still run and report. */
static int Check(int ok, const char* what) {
  if (!ok) fprintf(stderr, "failed: %s\n", what);
  return ok;
}

int main(void) {
  kx52_error error;
  kx52_object* vna = NULL;
  char* text = NULL;
  int ok = 1;
  memset(&error, 0, sizeof error);
  if (!Check(TavrinLink_RegisterServer(&error) == KX52_OK, "register")) return 1;
  vna = (kx52_object*)&error; /* a stale pointer the call must clear */
  ok &= Check(kx52_create_object(NULL, &vna, &error) == KX52_E_EXCEPTION && error.number == 5 && vna == NULL,
              "no ProgID");
  ok &= Check(kx52_create_object(TAVRINLINK_PROGID, NULL, &error) == KX52_E_EXCEPTION && error.number == 5,
              "nowhere to put the object");
  /* error.description is an array, so the argument is only its address and Check prints what the
     call wrote there. */
  if (!Check(kx52_create_object(TAVRINLINK_PROGID, &vna, &error) == KX52_OK, error.description)) return 1;
  ok &= Check(TavrinLink_VNA_17R_InitVar(vna, &text, &error) == KX52_OK && strcmp(text, "OK") == 0,
              "InitVar");
  kx52_free_text(vna, text);
  /* The key is accepted in lower case too. The expected numbers agree with each other: 101 points
     span 100 steps, and 300000 + 100 * 59997000 = 6000000000. */
  ok &= Check(TavrinLink_VNA_17R_GetInfo(vna, "freqplan", &text, &error) == KX52_OK &&
                  strcmp(text, "300000,6000000000,59997000,101,0") == 0,
              "GetInfo FREQPLAN");
  kx52_free_text(vna, text);
  ok &= Check(TavrinLink_VNA_17R_GetInfo(vna, "KITSEX2", &text, &error) == KX52_OK &&
                  strcmp(text, "Female") == 0,
              "GetInfo KITSEX2");
  kx52_free_text(vna, text);
  kx52_release(vna);
  /* Has to follow the release: with an object alive the answer would be KX52_S_FALSE. */
  ok &= Check(TavrinLink_CanUnloadNow() == KX52_OK, "can unload");
  ok &= Check(TavrinLink_UnregisterServer(&error) == KX52_OK, "unregister");
  /* The ProgID that worked above must now fail with 429, which shows that unregistering took
     effect. */
  ok &= Check(kx52_create_object(TAVRINLINK_PROGID, &vna, &error) == KX52_E_EXCEPTION &&
                  error.number == 429,
              "not registered any more");
  printf("%s\n", ok ? "C client: all checks passed" : "C client: a check failed");
  return ok ? 0 : 1;
}
