/* The automation class VNA_17R of libTavrinLink.so: the library's entry
 * points, and one C function per method of the class (early bound by member
 * id; each is a kx52_invoke of automation.h).
 *
 * Texts are UTF-8 both ways: a text argument that is not valid UTF-8 is
 * refused (error 5), and a file name reaches the file system unchanged; a
 * file name with a control character, or on another drive than C, is
 * refused with the method's answer for a file it cannot use and a message
 * naming it (SaveKit: error 75 naming it), and nothing is written. A text
 * result is
 * the caller's, freed with kx52_free_text(vna, text); a Variant argument may
 * be NULL (empty). FND and FNDSN answer the serial number in 32 bits, since
 * serial numbers run to 99999. Each function returns KX52_OK, or
 * KX52_E_EXCEPTION with the automation error in *error.
 */
#ifndef KX52_TAVRINLINK_H
#define KX52_TAVRINLINK_H

#include "automation.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TAVRINLINK_PROGID "TavrinLink.VNA_17R"

/* A new VNA_17R (prog_id "TavrinLink.VNA_17R"), without the registry. */
int32_t TavrinLink_CreateObject(const char* prog_id, kx52_object** object, kx52_error* error);
/* Writes / removes the class's entry in the component registry file. */
int32_t TavrinLink_RegisterServer(kx52_error* error);
int32_t TavrinLink_UnregisterServer(kx52_error* error);
/* KX52_OK when no object of the library is alive, else KX52_S_FALSE. */
int32_t TavrinLink_CanUnloadNow(void);
/* The library's version text. */
const char* TavrinLink_Version(void);
/* The library's Save Measurements window, shown modally on its window thread. */
void TavrinLink_SelectSaveMeas(void);

/* Turns an optional Variant argument into the by-value form that the argument arrays hold. NULL
   becomes an empty variant, so an argument can be left out without shifting the ones after it. A
   variant that is given is copied as a plain struct: if it holds a text, the copy points at the
   same characters, so the caller must keep them alive until the wrapper returns. */
static inline kx52_variant tavrinlink_arg(const kx52_variant* v) {
  kx52_variant empty;
  empty.vt = KX52_VT_EMPTY;
  /* The payload gets a value as well as the tag, because the whole struct is copied on return and
     would otherwise carry indeterminate bytes. */
  empty.u.r8 = 0;
  return v ? *v : empty;
}

/* The ids run without a gap from 0x60030000 to 0x60030029, 42 methods, and count in hexadecimal:
   0x60030009 is followed by 0x6003000a. The id alone tells kx52_invoke which method is meant, and
   the numbering belongs to one class: 0x60030000 is DLLVer here but FND in synthan.h. Use an id
   only with an object of its own class. */
#define TAVRINLINK_ID_DLLVER 0x60030000
#define TAVRINLINK_ID_FND 0x60030001
#define TAVRINLINK_ID_FNDSN 0x60030002
#define TAVRINLINK_ID_CLOSEVNA 0x60030003
#define TAVRINLINK_ID_INSDIAG 0x60030004
#define TAVRINLINK_ID_RESETERR 0x60030005
#define TAVRINLINK_ID_INITVAR 0x60030006
#define TAVRINLINK_ID_SELECTKIT 0x60030007
#define TAVRINLINK_ID_SELECTSIGGEN 0x60030008
#define TAVRINLINK_ID_SETSIGGEN 0x60030009
#define TAVRINLINK_ID_SETKIT 0x6003000a
#define TAVRINLINK_ID_SELECTCAL 0x6003000b
#define TAVRINLINK_ID_SETCWMODE 0x6003000c
#define TAVRINLINK_ID_SETFREQPLAN 0x6003000d
#define TAVRINLINK_ID_SETTRIG 0x6003000e
#define TAVRINLINK_ID_GETINFO 0x6003000f
#define TAVRINLINK_ID_SETENHANCE 0x60030010
#define TAVRINLINK_ID_GETDATA 0x60030011
#define TAVRINLINK_ID_GETMEM 0x60030012
#define TAVRINLINK_ID_FNDPT 0x60030013
#define TAVRINLINK_ID_APPMEMMATH 0x60030014
#define TAVRINLINK_ID_SAVETOMEM 0x60030015
#define TAVRINLINK_ID_MEASURE 0x60030016
#define TAVRINLINK_ID_SAVECAL 0x60030017
#define TAVRINLINK_ID_LOADCAL 0x60030018
#define TAVRINLINK_ID_MEASCAL 0x60030019
#define TAVRINLINK_ID_APPCAL 0x6003001a
#define TAVRINLINK_ID_SELECTP1DB 0x6003001b
#define TAVRINLINK_ID_SELECTAMPM 0x6003001c
#define TAVRINLINK_ID_SELECTMIXERFRM 0x6003001d
#define TAVRINLINK_ID_SELECTSAVEMEAS 0x6003001e
#define TAVRINLINK_ID_SAVEKIT 0x6003001f
#define TAVRINLINK_ID_SETREF 0x60030020
#define TAVRINLINK_ID_DOP1DBCAL 0x60030021
#define TAVRINLINK_ID_DOP1DBMEAS 0x60030022
#define TAVRINLINK_ID_DOAMPMCAL 0x60030023
#define TAVRINLINK_ID_DOAMPMMEAS 0x60030024
#define TAVRINLINK_ID_SETRXQ 0x60030025
#define TAVRINLINK_ID_SETSYSZO 0x60030026
#define TAVRINLINK_ID_SETLIMITS 0x60030027
#define TAVRINLINK_ID_ZCONVERSION 0x60030028
#define TAVRINLINK_ID_TESTLIMITS 0x60030029

/* The text-returning wrappers below follow this pattern. *result is written only when the call
   returns KX52_OK, so after a failure it still holds whatever the caller put there. A successful
   call whose answer is not a text gives NULL together with KX52_OK, so a caller has to test the
   pointer as well as the return code. */
static inline int32_t TavrinLink_VNA_17R_DLLVer(kx52_object* vna, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_DLLVER, NULL, 0, &r, error);
  /* r has no initial value, so it is read only after success. The text pointer is passed on
     without a copy, which is why r is not cleared here: ownership moves to the caller along with
     the pointer. */
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_FND(kx52_object* vna, int32_t* result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_FND, NULL, 0, &r, error);
  /* Only a 32-bit answer is accepted; another type gives 0 while the function still returns
     KX52_OK. The FND of synthan.h differs in that it also takes a 16-bit answer. A serial number
     such as 99999 needs the wide type, as 16 signed bits end at 32767. */
  if (rc == KX52_OK) *result = r.vt == KX52_VT_I4 ? r.u.i4 : 0;
  return rc;
}
/* Takes the serial number as text but answers it as a number, converted by the same rule as in
   FND: a result that is not VT_I4 becomes 0. The argument array lives on this function's stack, so
   it is valid only for the duration of the call. */
static inline int32_t TavrinLink_VNA_17R_FNDSN(kx52_object* vna, const char* SN, int32_t* result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(SN);
  rc = kx52_invoke(vna, TAVRINLINK_ID_FNDSN, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_I4 ? r.u.i4 : 0;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_CloseVNA(kx52_object* vna, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_CLOSEVNA, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_InsDiag(kx52_object* vna, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_INSDIAG, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_ResetErr(kx52_object* vna, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_RESETERR, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_InitVar(kx52_object* vna, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_INITVAR, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* The port travels as a 16-bit integer variant, not as an optional Variant, so it cannot be left
   out. A wider integer is narrowed at the call, before the method can check it: 65537 would arrive
   as 1. */
static inline int32_t TavrinLink_VNA_17R_SelectKit(kx52_object* vna, const char* filename, int16_t port, char** result, kx52_error* error) {
  kx52_variant a[2];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(filename);
  a[1] = kx52_i2(port);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SELECTKIT, a, 2, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* There is no result parameter, because the method's answer carries nothing for the caller.
   kx52_invoke still fills r on success, so r is cleared to leave no content behind; after a
   failure it is left alone, as it may never have been set. SelectP1dB, SelectAMPM, SelectMixerFrm
   and SelectSaveMeas work the same way. */
static inline int32_t TavrinLink_VNA_17R_SelectSigGen(kx52_object* vna, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_SELECTSIGGEN, NULL, 0, &r, error);
  if (rc == KX52_OK) kx52_variant_clear(vna, &r);
  return rc;
}
/* Has the name of a method in synthan.h but takes three arguments where that one takes six, and
   goes to a VNA_17R object under another id. The two calls are not interchangeable. */
static inline int32_t TavrinLink_VNA_17R_SetSigGen(kx52_object* vna, const kx52_variant* Mode, const kx52_variant* P1, const kx52_variant* P2, char** result, kx52_error* error) {
  kx52_variant a[3];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(Mode);
  a[1] = tavrinlink_arg(P1);
  a[2] = tavrinlink_arg(P2);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETSIGGEN, a, 3, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* Arguments are matched by position alone, so the order of the a[] slots is the contract and the
   parameter names are not sent. The texts sit in slots 0, 1 and 12 to 15, the nine optional
   Variants in slots 2 to 10, and the port in slot 11. Many neighbours share a type, so two swapped
   arguments, for example CF0 and CF1, would compile without a warning. */
static inline int32_t TavrinLink_VNA_17R_SetKit(kx52_object* vna, const char* name, const char* Ksex, const kx52_variant* Koff, const kx52_variant* Koff2, const kx52_variant* CF0, const kx52_variant* CF1, const kx52_variant* CF2, const kx52_variant* CF3, const kx52_variant* ShortL, const kx52_variant* OffLoss1, const kx52_variant* OffLoss2, int16_t port, const char* MData, const char* filename, const char* TData, const char* FileName2, char** result, kx52_error* error) {
  kx52_variant a[16];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(name);
  a[1] = kx52_text(Ksex);
  a[2] = tavrinlink_arg(Koff);
  a[3] = tavrinlink_arg(Koff2);
  a[4] = tavrinlink_arg(CF0);
  a[5] = tavrinlink_arg(CF1);
  a[6] = tavrinlink_arg(CF2);
  a[7] = tavrinlink_arg(CF3);
  a[8] = tavrinlink_arg(ShortL);
  a[9] = tavrinlink_arg(OffLoss1);
  a[10] = tavrinlink_arg(OffLoss2);
  a[11] = kx52_i2(port);
  a[12] = kx52_text(MData);
  a[13] = kx52_text(filename);
  a[14] = kx52_text(TData);
  a[15] = kx52_text(FileName2);
  /* The count must equal the size of a[], here 16 with the last slot at index 15. It is a literal,
     so adding or removing an argument means changing the array, the slots and this number
     together. */
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETKIT, a, 16, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_SelectCal(kx52_object* vna, const char* filename, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(filename);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SELECTCAL, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* Unlike the text-returning wrappers, this one hands over the whole result variant, so the caller
   has to look at vt before reading the payload. */
static inline int32_t TavrinLink_VNA_17R_SetCWmode(kx52_object* vna, const kx52_variant* f, const kx52_variant* i, const kx52_variant* U, const kx52_variant* T, kx52_variant* result, kx52_error* error) {
  kx52_variant a[4];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(f);
  a[1] = tavrinlink_arg(i);
  a[2] = tavrinlink_arg(U);
  a[3] = tavrinlink_arg(T);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETCWMODE, a, 4, &r, error);
  /* The struct is copied and r is not cleared, so whatever the variant holds now belongs to the
     caller, who releases it with kx52_variant_clear on the same object. The old content of *result
     is overwritten without being released. */
  if (rc == KX52_OK) *result = r;
  return rc;
}
/* All five arguments are optional Variants. A NULL still fills its slot with an empty variant, so
   leaving out i keeps P in slot 3 and ub in slot 4. */
static inline int32_t TavrinLink_VNA_17R_SetFreqPlan(kx52_object* vna, const kx52_variant* Fstart, const kx52_variant* Fstep, const kx52_variant* i, const kx52_variant* P, const kx52_variant* ub, char** result, kx52_error* error) {
  kx52_variant a[5];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(Fstart);
  a[1] = tavrinlink_arg(Fstep);
  a[2] = tavrinlink_arg(i);
  a[3] = tavrinlink_arg(P);
  a[4] = tavrinlink_arg(ub);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETFREQPLAN, a, 5, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* The argument is a plain text and not a Variant, so it has no empty form here; the same holds for
   GetInfo. */
static inline int32_t TavrinLink_VNA_17R_SetTrig(kx52_object* vna, const char* para, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(para);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETTRIG, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_GetInfo(kx52_object* vna, const char* para, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(para);
  rc = kx52_invoke(vna, TAVRINLINK_ID_GETINFO, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* Both arguments are Variants, so a number or a text can be passed without a change to this
   signature. SetRef has the same argument list and differs only in its member id. */
static inline int32_t TavrinLink_VNA_17R_SetEnhance(kx52_object* vna, const kx52_variant* para, const kx52_variant* k, char** result, kx52_error* error) {
  kx52_variant a[2];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(para);
  a[1] = tavrinlink_arg(k);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETENHANCE, a, 2, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* GetData and GetMem take the same three arguments in the same order and differ only in the member
   id. A change to the argument list of one does not reach the other, as each builds its own array. */
static inline int32_t TavrinLink_VNA_17R_GetData(kx52_object* vna, const kx52_variant* para, const kx52_variant* MeasType, const kx52_variant* Pnt, char** result, kx52_error* error) {
  kx52_variant a[3];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(para);
  a[1] = tavrinlink_arg(MeasType);
  a[2] = tavrinlink_arg(Pnt);
  rc = kx52_invoke(vna, TAVRINLINK_ID_GETDATA, a, 3, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_GetMem(kx52_object* vna, const kx52_variant* para, const kx52_variant* MeasType, const kx52_variant* Pnt, char** result, kx52_error* error) {
  kx52_variant a[3];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(para);
  a[1] = tavrinlink_arg(MeasType);
  a[2] = tavrinlink_arg(Pnt);
  rc = kx52_invoke(vna, TAVRINLINK_ID_GETMEM, a, 3, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* The frequency comes first here, ahead of para and MeasType, whereas GetData and GetMem begin
   with para. Since every argument is a Variant pointer, the compiler does not notice a call
   written in the other order. */
static inline int32_t TavrinLink_VNA_17R_FndPt(kx52_object* vna, const kx52_variant* Freq, const kx52_variant* para, const kx52_variant* MeasType, const kx52_variant* Func, char** result, kx52_error* error) {
  kx52_variant a[4];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(Freq);
  a[1] = tavrinlink_arg(para);
  a[2] = tavrinlink_arg(MeasType);
  a[3] = tavrinlink_arg(Func);
  rc = kx52_invoke(vna, TAVRINLINK_ID_FNDPT, a, 4, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_AppMemMath(kx52_object* vna, const kx52_variant* para, const kx52_variant* Func, char** result, kx52_error* error) {
  kx52_variant a[2];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(para);
  a[1] = tavrinlink_arg(Func);
  rc = kx52_invoke(vna, TAVRINLINK_ID_APPMEMMATH, a, 2, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_SaveToMem(kx52_object* vna, const kx52_variant* para, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(para);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SAVETOMEM, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_Measure(kx52_object* vna, const kx52_variant* para, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(para);
  rc = kx52_invoke(vna, TAVRINLINK_ID_MEASURE, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* The file name is a Variant in SaveCal and LoadCal, so NULL is allowed and reaches the method as
   an empty argument. SelectCal takes its file name as a plain text instead, so a caller cannot
   pass the same variable to both. */
static inline int32_t TavrinLink_VNA_17R_SaveCal(kx52_object* vna, const kx52_variant* filename, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(filename);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SAVECAL, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_LoadCal(kx52_object* vna, const kx52_variant* filename, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(filename);
  rc = kx52_invoke(vna, TAVRINLINK_ID_LOADCAL, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* Both arguments are plain texts, with the calibration type before the standard. Swapping them
   compiles, and the mistake can only show in the method's answer. */
static inline int32_t TavrinLink_VNA_17R_MeasCal(kx52_object* vna, const char* caltype, const char* Standard, char** result, kx52_error* error) {
  kx52_variant a[2];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(caltype);
  a[1] = kx52_text(Standard);
  rc = kx52_invoke(vna, TAVRINLINK_ID_MEASCAL, a, 2, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_AppCal(kx52_object* vna, const char* caltype, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(caltype);
  rc = kx52_invoke(vna, TAVRINLINK_ID_APPCAL, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_SelectP1dB(kx52_object* vna, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_SELECTP1DB, NULL, 0, &r, error);
  if (rc == KX52_OK) kx52_variant_clear(vna, &r);
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_SelectAMPM(kx52_object* vna, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_SELECTAMPM, NULL, 0, &r, error);
  if (rc == KX52_OK) kx52_variant_clear(vna, &r);
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_SelectMixerFrm(kx52_object* vna, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_SELECTMIXERFRM, NULL, 0, &r, error);
  if (rc == KX52_OK) kx52_variant_clear(vna, &r);
  return rc;
}
/* Reaches the method through an object and reports failures in *error. The library entry point
   TavrinLink_SelectSaveMeas needs no object and returns nothing, so it gives its caller no error
   to test. */
static inline int32_t TavrinLink_VNA_17R_SelectSaveMeas(kx52_object* vna, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_SELECTSAVEMEAS, NULL, 0, &r, error);
  if (rc == KX52_OK) kx52_variant_clear(vna, &r);
  return rc;
}
/* The file name is an optional Variant here but a plain text in SelectKit, while the port is a
   required 16-bit integer in both. */
static inline int32_t TavrinLink_VNA_17R_SaveKit(kx52_object* vna, const kx52_variant* filename, int16_t port, char** result, kx52_error* error) {
  kx52_variant a[2];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(filename);
  a[1] = kx52_i2(port);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SAVEKIT, a, 2, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_SetRef(kx52_object* vna, const kx52_variant* para, const kx52_variant* k, char** result, kx52_error* error) {
  kx52_variant a[2];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(para);
  a[1] = tavrinlink_arg(k);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETREF, a, 2, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* Takes the two losses before the test frequency. DoAMPMCal has the same list under its own id,
   but the measuring calls differ: DoP1dBMeas takes no argument and DoAMPMMeas takes Ptest. */
static inline int32_t TavrinLink_VNA_17R_DoP1dBCal(kx52_object* vna, const kx52_variant* Loss1, const kx52_variant* Loss2, const kx52_variant* Ftest, char** result, kx52_error* error) {
  kx52_variant a[3];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(Loss1);
  a[1] = tavrinlink_arg(Loss2);
  a[2] = tavrinlink_arg(Ftest);
  rc = kx52_invoke(vna, TAVRINLINK_ID_DOP1DBCAL, a, 3, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_DoP1dBMeas(kx52_object* vna, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_DOP1DBMEAS, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_DoAMPMCal(kx52_object* vna, const kx52_variant* Loss1, const kx52_variant* Loss2, const kx52_variant* Ftest, char** result, kx52_error* error) {
  kx52_variant a[3];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(Loss1);
  a[1] = tavrinlink_arg(Loss2);
  a[2] = tavrinlink_arg(Ftest);
  rc = kx52_invoke(vna, TAVRINLINK_ID_DOAMPMCAL, a, 3, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_DoAMPMMeas(kx52_object* vna, const kx52_variant* Ptest, char** result, kx52_error* error) {
  kx52_variant a[1];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(Ptest);
  rc = kx52_invoke(vna, TAVRINLINK_ID_DOAMPMMEAS, a, 1, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
static inline int32_t TavrinLink_VNA_17R_SetRXQ(kx52_object* vna, char** result, kx52_error* error) {
  kx52_variant r;
  int32_t rc;
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETRXQ, NULL, 0, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* SysZo is a 16-bit integer and ExMatch an optional Variant. A fractional value is cut at the
   call, before the method sees it: 75.5 arrives as 75. */
static inline int32_t TavrinLink_VNA_17R_SetSysZo(kx52_object* vna, int16_t SysZo, const kx52_variant* ExMatch, char** result, kx52_error* error) {
  kx52_variant a[2];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_i2(SysZo);
  a[1] = tavrinlink_arg(ExMatch);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETSYSZO, a, 2, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* The segment number and para are required, and the four bounds are optional Variants. The order
   is low before high in both pairs, so the minimum goes to slot 4 and the maximum to slot 5; the
   Limit Lines window lists the upper limit first. */
static inline int32_t TavrinLink_VNA_17R_SetLimits(kx52_object* vna, int16_t Segment, const char* para, const kx52_variant* FreqLow, const kx52_variant* FreqHigh, const kx52_variant* min, const kx52_variant* max, char** result, kx52_error* error) {
  kx52_variant a[6];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_i2(Segment);
  a[1] = kx52_text(para);
  a[2] = tavrinlink_arg(FreqLow);
  a[3] = tavrinlink_arg(FreqHigh);
  a[4] = tavrinlink_arg(min);
  a[5] = tavrinlink_arg(max);
  rc = kx52_invoke(vna, TAVRINLINK_ID_SETLIMITS, a, 6, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* Three arguments go in by value and seven by reference, so that the method can write to them. The
   first four of those seven are the caller's own variants, passed directly in slots 3 to 6. The
   last three are plain doubles, which kx52_byref cannot take as they are, so each travels in a
   local variant of d. */
static inline int32_t TavrinLink_VNA_17R_ZConversion(kx52_object* vna, const kx52_variant* ZoOld, const kx52_variant* ZoNew, const kx52_variant* A11R, kx52_variant* A11I, kx52_variant* A21R, kx52_variant* A21I, kx52_variant* A12R, double* A12I, double* A22R, double* A22I, char** result, kx52_error* error) {
  kx52_variant a[10];
  kx52_variant d[3];
  kx52_variant r;
  int32_t rc;
  a[0] = tavrinlink_arg(ZoOld);
  a[1] = tavrinlink_arg(ZoNew);
  a[2] = tavrinlink_arg(A11R);
  a[3] = kx52_byref(A11I);
  a[4] = kx52_byref(A21R);
  a[5] = kx52_byref(A21I);
  a[6] = kx52_byref(A12R);
  /* The double is read before the call, so A12I, A22R and A22I must point at initialised values
     even if the caller only wants what comes back. Slots 7 to 9 then refer to d[0] to d[2], which
     have to stay in scope until kx52_invoke returns. */
  d[0] = kx52_r8(*A12I);
  a[7] = kx52_byref(&d[0]);
  d[1] = kx52_r8(*A22R);
  a[8] = kx52_byref(&d[1]);
  d[2] = kx52_r8(*A22I);
  a[9] = kx52_byref(&d[2]);
  rc = kx52_invoke(vna, TAVRINLINK_ID_ZCONVERSION, a, 10, &r, error);
  *A12I = d[0].u.r8;
  *A22R = d[1].u.r8;
  *A22I = d[2].u.r8;
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}
/* para is a required text; the frequency bounds and MeasType may be NULL. MeasType comes last
   here, after the bounds, and not straight after para as in GetData. */
static inline int32_t TavrinLink_VNA_17R_TestLimits(kx52_object* vna, const char* para, const kx52_variant* FreqLow, const kx52_variant* FreqHigh, const kx52_variant* MeasType, char** result, kx52_error* error) {
  kx52_variant a[4];
  kx52_variant r;
  int32_t rc;
  a[0] = kx52_text(para);
  a[1] = tavrinlink_arg(FreqLow);
  a[2] = tavrinlink_arg(FreqHigh);
  a[3] = tavrinlink_arg(MeasType);
  rc = kx52_invoke(vna, TAVRINLINK_ID_TESTLIMITS, a, 4, &r, error);
  if (rc == KX52_OK) *result = r.vt == KX52_VT_TEXT ? r.u.text : NULL;
  return rc;
}

#ifdef __cplusplus
}
#endif

#endif /* KX52_TAVRINLINK_H */
