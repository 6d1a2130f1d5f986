/* Late-bound automation of the KX52 component libraries (TavrinLink,
 * Synthan) from C or any language with a C foreign-function interface.
 *
 *   kx52_object* vna;
 *   kx52_error err;
 *   if (kx52_create_object("TavrinLink.VNA_17R", &vna, &err) == KX52_OK) {
 *     int32_t id;
 *     const char* name = "DLLVer";
 *     kx52_variant result;
 *     kx52_ids_of_names(vna, &name, 1, &id);
 *     if (kx52_invoke(vna, id, NULL, 0, &result, &err) == KX52_OK) {
 *       puts(result.u.text);
 *       kx52_variant_clear(vna, &result);
 *     }
 *     kx52_release(vna);
 *   }
 *
 * Classes are found by ProgID in the component registry file
 * ($KX52_COMPONENTS, else $HOME/.local/share/kx52/components), which each
 * library's <Prefix>_RegisterServer writes. Texts are UTF-8. Arguments are
 * passed in the method's order. A text the caller passes stays the caller's;
 * a text a call returns (the result, or one written through a by-reference
 * argument) belongs to the caller and is freed with kx52_free_text of the
 * object that returned it.
 *
 * Threads: an object lives in the apartment of the thread that created it
 * (its instrument, plan, calibration, data and windows). Calls on one object
 * run in that apartment whichever thread makes them, one at a time, so the
 * object answers the same from any thread; a call made while another is
 * running on the object waits until it has ended. Objects created on
 * separate threads have separate apartments and keep their own state.
 *
 * Link with -ldl where dlopen is not in libc.
 */
#ifndef KX52_AUTOMATION_H
#define KX52_AUTOMATION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the calls. */
#define KX52_OK 0
#define KX52_E_UNKNOWN_NAME 1 /* a name is no member of the object */
#define KX52_E_EXCEPTION 2    /* the call raised an automation error: see kx52_error */
#define KX52_E_INVALID_ARG 3  /* a null object, a bad variant type */
#define KX52_S_FALSE 1        /* <Prefix>_CanUnloadNow: objects are still alive */

/* Variant types. */
#define KX52_VT_EMPTY 0
#define KX52_VT_I2 2
#define KX52_VT_I4 3
#define KX52_VT_R4 4
#define KX52_VT_R8 5
#define KX52_VT_TEXT 8
#define KX52_VT_BOOL 11     /* u.boolean: -1 true, 0 false */
#define KX52_VT_BYREF 0x4000 /* with no other bit: u.ref points at the caller's variant */

typedef struct kx52_variant {
  uint16_t vt;
  union {
    int16_t i2;
    int32_t i4;
    float r4;
    double r8;
    int16_t boolean;
    char* text;
    struct kx52_variant* ref;
  } u;
} kx52_variant;

/* An automation error: its runtime number, source and description (UTF-8). */
typedef struct kx52_error {
  int32_t number;
  char source[64];
  char description[256];
} kx52_error;

typedef struct kx52_object kx52_object;

typedef struct kx52_object_vtbl {
  /* Member ids of names (any case); KX52_E_UNKNOWN_NAME with -1 for the
   * names that are none. */
  int32_t (*ids_of_names)(kx52_object* self, const char* const* names, int32_t count, int32_t* ids);
  /* Runs a member; result may be NULL. */
  int32_t (*invoke)(kx52_object* self, int32_t member_id, kx52_variant* args, int32_t argc,
                    kx52_variant* result, kx52_error* error);
  void (*release)(kx52_object* self);
  void (*free_text)(char* text);
} kx52_object_vtbl;

struct kx52_object {
  const kx52_object_vtbl* vtbl;
};

/* <Prefix>_CreateObject of a library: a new object of a class it serves. */
typedef int32_t (*kx52_create_object_fn)(const char* prog_id, kx52_object** object, kx52_error* error);

static inline int32_t kx52_ids_of_names(kx52_object* o, const char* const* names, int32_t count,
                                        int32_t* ids) {
  return o ? o->vtbl->ids_of_names(o, names, count, ids) : KX52_E_INVALID_ARG;
}
static inline int32_t kx52_invoke(kx52_object* o, int32_t member_id, kx52_variant* args, int32_t argc,
                                  kx52_variant* result, kx52_error* error) {
  return o ? o->vtbl->invoke(o, member_id, args, argc, result, error) : KX52_E_INVALID_ARG;
}
static inline void kx52_release(kx52_object* o) {
  if (o) o->vtbl->release(o);
}
static inline void kx52_free_text(kx52_object* o, char* text) {
  if (o && text) o->vtbl->free_text(text);
}
/* Frees a variant's returned text and leaves it empty. */
static inline void kx52_variant_clear(kx52_object* o, kx52_variant* v) {
  if (v->vt == KX52_VT_TEXT) kx52_free_text(o, v->u.text);
  v->vt = KX52_VT_EMPTY;
  v->u.r8 = 0;
}

static inline kx52_variant kx52_i2(int16_t x) { kx52_variant v; v.vt = KX52_VT_I2; v.u.i2 = x; return v; }
static inline kx52_variant kx52_i4(int32_t x) { kx52_variant v; v.vt = KX52_VT_I4; v.u.i4 = x; return v; }
static inline kx52_variant kx52_r4(float x) { kx52_variant v; v.vt = KX52_VT_R4; v.u.r4 = x; return v; }
static inline kx52_variant kx52_r8(double x) { kx52_variant v; v.vt = KX52_VT_R8; v.u.r8 = x; return v; }
static inline kx52_variant kx52_text(const char* x) {
  kx52_variant v; v.vt = KX52_VT_TEXT; v.u.text = (char*)x; return v;
}
static inline kx52_variant kx52_byref(kx52_variant* target) {
  kx52_variant v; v.vt = KX52_VT_BYREF; v.u.ref = target; return v;
}

/* Creates an object by ProgID through the component registry: loads the
 * registered library and calls its <Prefix>_CreateObject. Error 429 when
 * the ProgID is not registered or its library cannot be loaded, error 5
 * when prog_id or object is NULL. */
int32_t kx52_create_object(const char* prog_id, kx52_object** object, kx52_error* error);

#ifdef KX52_AUTOMATION_IMPLEMENTATION
/* One translation unit of a client defines KX52_AUTOMATION_IMPLEMENTATION
 * before including this header to get kx52_create_object. */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int kx52_same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
    char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}

static void kx52_set_error(kx52_error* e, int32_t number, const char* description) {
  if (!e) return;
  e->number = number;
  snprintf(e->source, sizeof e->source, "%s", "kx52_create_object");
  snprintf(e->description, sizeof e->description, "%s", description);
}

/* A description cut to its field ends before a character, never inside
   one (a file name in any language stays valid UTF-8). */
static void kx52_trim_utf8(char* text) {
  size_t n = strlen(text), start = n, need;
  unsigned char lead;
  while (start > 0 && ((unsigned char)text[start - 1] & 0xC0) == 0x80) --start;
  if (start == 0) return;
  lead = (unsigned char)text[start - 1];
  need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (lead >= 0x80 && n - (start - 1) < need) text[start - 1] = 0;
}

/* Error 429 with what could not be done, and why: the registry or the
   library file named. */
static void kx52_cannot_create(kx52_error* e, const char* what, const char* name, const char* why) {
  if (!e) return;
  kx52_set_error(e, 429, "");
  /* A long name is cut on purpose; the cut ends before a character. */
  if (snprintf(e->description, sizeof e->description, "ActiveX component can't create object: %s %s%s%s%s",
               what, name, why ? " (" : "", why ? why : "", why ? ")" : "") >= (int)sizeof e->description)
    kx52_trim_utf8(e->description);
}

int32_t kx52_create_object(const char* prog_id, kx52_object** object, kx52_error* error) {
  char path[4096];
  const char* env = getenv("KX52_COMPONENTS");
  const char* home = getenv("HOME");
  char line[8192];
  FILE* f;
  if (!prog_id || !object) {
    /* nothing to look up, or nowhere to put the object */
    if (object) *object = NULL;
    kx52_set_error(error, 5, "Invalid procedure call or argument");
    return KX52_E_EXCEPTION;
  }
  *object = NULL;
  if (env && *env)
    snprintf(path, sizeof path, "%s", env);
  else
    snprintf(path, sizeof path, "%s/.local/share/kx52/components", home ? home : ".");
  f = fopen(path, "r");
  if (!f) {
    kx52_cannot_create(error, "no component registry", path, strerror(errno));
    return KX52_E_EXCEPTION;
  }
  while (fgets(line, sizeof line, f)) {
    char* fields[5] = {0};
    int n = 1;
    char* p;
    line[strcspn(line, "\r\n")] = 0;
    fields[0] = line;
    for (p = line; *p && n < 5; ++p)
      if (*p == '\t') {
        *p = 0;
        fields[n++] = p + 1;
      }
    if (n >= 4 && kx52_same_name(fields[0], prog_id)) {
      char symbol[128];
      void* lib = dlopen(fields[2], RTLD_NOW | RTLD_LOCAL);
      kx52_create_object_fn create;
      fclose(f);
      if (!lib) {
        kx52_cannot_create(error, "could not load", fields[2], dlerror());
        return KX52_E_EXCEPTION;
      }
      snprintf(symbol, sizeof symbol, "%s_CreateObject", fields[3]);
      *(void**)(&create) = dlsym(lib, symbol);
      if (!create) {
        kx52_cannot_create(error, "no entry point in", fields[2], dlerror());
        return KX52_E_EXCEPTION;
      }
      return create(prog_id, object, error);
    }
  }
  fclose(f);
  kx52_set_error(error, 429, "");
  if (error && snprintf(error->description, sizeof error->description,
                        "ActiveX component can't create object: %s is not registered in %s", prog_id,
                        path) >= (int)sizeof error->description)
    kx52_trim_utf8(error->description);
  return KX52_E_EXCEPTION;
}
#endif /* KX52_AUTOMATION_IMPLEMENTATION */

#ifdef __cplusplus
}
#endif

#endif /* KX52_AUTOMATION_H */
