/* The automation class SigGen_01_vexa of libSynthan.so (the VexaSource
 * QM407 signal generator, "QM407 Sig Gen DLL library"): the library's entry
 * points, and one C function per method of the class (early bound by member
 * id; each is a kx52_invoke of automation.h).
 *
 * Texts are UTF-8 both ways: a text argument that is not valid UTF-8 is
 * refused (error 5), and a file name reaches the file system unchanged; a
 * file name with a control character, or on another drive than C, is
 * refused with the method's answer for a file it cannot use and a message
 * naming it, and nothing is written. A text result is
 * the caller's, freed with kx52_free_text(gen, text); a Variant argument may
 * be NULL (empty). FND and FNDSN answer the serial number in 32 bits, as
 * TavrinLink's do. Each function returns KX52_OK, or KX52_E_EXCEPTION with
 * the automation error in *error (a Variant that does not convert is error
 * 13, Type mismatch). Objects created on one thread share that thread's
 * connection; releasing an object leaves the link open.
 */
#ifndef KX52_SYNTHAN_H
#define KX52_SYNTHAN_H

#include "automation.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SYNTHAN_PROGID "Synthan.SigGen_01_vexa"

/* A new SigGen_01_vexa (prog_id "Synthan.SigGen_01_vexa"), without the registry. */
int32_t Synthan_CreateObject(const char* prog_id, kx52_object** object, kx52_error* error);
/* Writes / removes the class's entry in the component registry file. */
int32_t Synthan_RegisterServer(kx52_error* error);
int32_t Synthan_UnregisterServer(kx52_error* error);
/* KX52_OK when no object of the library is alive, else KX52_S_FALSE. */
int32_t Synthan_CanUnloadNow(void);
/* The library's version text, and its type library's help text. */
const char* Synthan_Version(void);
const char* Synthan_HelpText(void);

static inline kx52_variant synthan_arg(const kx52_variant* v) {
  kx52_variant empty;
  empty.vt = KX52_VT_EMPTY;
  empty.u.r8 = 0;
  return v ? *v : empty;
}

#define SYNTHAN_ID_FND 0x60030000
#define SYNTHAN_ID_FNDSN 0x60030001
#define SYNTHAN_ID_CLOSESIGGEN 0x60030002
#define SYNTHAN_ID_GENOFF 0x60030003
#define SYNTHAN_ID_SHOWUI 0x60030004
#define SYNTHAN_ID_SETFREQUENCY 0x60030005
#define SYNTHAN_ID_SETPHASE 0x60030006
#define SYNTHAN_ID_READFPLAN 0x60030007
#define SYNTHAN_ID_SETFREQPLAN 0x60030008
#define SYNTHAN_ID_GOFREQSWEEP 0x60030009
#define SYNTHAN_ID_CLEARFPLAN 0x6003000a
#define SYNTHAN_ID_DLLVER 0x6003000b
#define SYNTHAN_ID_LOCKSTATUS 0x6003000c
#define SYNTHAN_ID_SETSIGGEN 0x6003000d

static inline int32_t Synthan_SigGen_01_vexa_FND(kx52_object* gen, int32_t* result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(gen, SYNTHAN_ID_FND, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_I4 ? r.u.i4 : r.vt == KX52_VT_I2 ? r.u.i2 : 0;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_FNDSN(kx52_object* gen, const char* SN, int32_t* result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(SN);
  rc = kx52_invoke(gen, SYNTHAN_ID_FNDSN, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_I4 ? r.u.i4 : r.vt == KX52_VT_I2 ? r.u.i2 : 0;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_CloseSigGen(kx52_object* gen, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(gen, SYNTHAN_ID_CLOSESIGGEN, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_GenOff(kx52_object* gen, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(gen, SYNTHAN_ID_GENOFF, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_ShowUI(kx52_object* gen, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(gen, SYNTHAN_ID_SHOWUI, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_SetFrequency(kx52_object* gen, const kx52_variant* Freq, const kx52_variant* Pwr, char** result, kx52_error* error) {
  kx52_variant a[2];
  kx52_variant r;
  int32_t rc;
  a[0] = synthan_arg(Freq);
  a[1] = synthan_arg(Pwr);
  rc = kx52_invoke(gen, SYNTHAN_ID_SETFREQUENCY, a, 2, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_SetPhase(kx52_object* gen, const kx52_variant* Ph, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = synthan_arg(Ph);
  rc = kx52_invoke(gen, SYNTHAN_ID_SETPHASE, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_ReadFplan(kx52_object* gen, const char* FileName, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(FileName);
  rc = kx52_invoke(gen, SYNTHAN_ID_READFPLAN, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_SetFreqPlan(kx52_object* gen, const kx52_variant* F1, const kx52_variant* Fs, const kx52_variant* k, const kx52_variant* T, const kx52_variant* P0, char** result, kx52_error* error) {
  kx52_variant a[5];
  kx52_variant r;
  int32_t rc;
  a[0] = synthan_arg(F1);
  a[1] = synthan_arg(Fs);
  a[2] = synthan_arg(k);
  a[3] = synthan_arg(T);
  a[4] = synthan_arg(P0);
  rc = kx52_invoke(gen, SYNTHAN_ID_SETFREQPLAN, a, 5, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_GoFreqSweep(kx52_object* gen, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(gen, SYNTHAN_ID_GOFREQSWEEP, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_ClearFPlan(kx52_object* gen, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(gen, SYNTHAN_ID_CLEARFPLAN, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_DLLVer(kx52_object* gen, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(gen, SYNTHAN_ID_DLLVER, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_LockStatus(kx52_object* gen, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(gen, SYNTHAN_ID_LOCKSTATUS, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t Synthan_SigGen_01_vexa_SetSigGen(kx52_object* gen, const kx52_variant* Mode, const kx52_variant* P1, const kx52_variant* P2, const kx52_variant* P3, const kx52_variant* P4, const kx52_variant* P5, char** result, kx52_error* error) {
  kx52_variant a[6];
  kx52_variant r;
  int32_t rc;
  a[0] = synthan_arg(Mode);
  a[1] = synthan_arg(P1);
  a[2] = synthan_arg(P2);
  a[3] = synthan_arg(P3);
  a[4] = synthan_arg(P4);
  a[5] = synthan_arg(P5);
  rc = kx52_invoke(gen, SYNTHAN_ID_SETSIGGEN, a, 6, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}

#ifdef __cplusplus
}
#endif

#endif /* KX52_SYNTHAN_H */
