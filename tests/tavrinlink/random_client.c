/* A random client of both libraries (TavrinLink's VNA_17R and Synthan's
 * SigGen_01_vexa) through their C interface, as a client program uses them.
 *
 * Several worker threads run for a bounded time. Each starts and ends
 * threads of its own, creates and releases objects (by ProgID and through
 * the libraries' own entry points), shares some of them with the other
 * threads, and calls random members with valid and hostile arguments.
 * The members are the classes' own: every id the class answers for, with
 * the argument count it asks for, so a new method is called as soon as the
 * class has it. It holds that
 *   - nothing crashes and no call hangs (a watchdog ends the run and names
 *     the calls in flight),
 *   - every answer is a value (a text in UTF-8) or an automation error of
 *     a documented number, and a hostile call of the C interface gets the
 *     result the headers promise,
 *   - the resident memory stays bounded while threads come and go,
 *   - no file lands outside the data folder and drive C (a name on another
 *     drive, or one that climbs out).
 *
 * Arguments: [--seed N] [--seconds S] [--threads N] [--soak] [--log].
 * KX52_RANDOM_SEED sets the seed too; without one it is drawn from the
 * clock. The seed is printed first: the same seed replays the same choices
 * on every thread (the threads' interleaving is the system's).
 * The test's environment: KX52_DEVICE=sim, KX52_UI=auto, KX52_DATA_DIR,
 * KX52_DRIVE_C and KX52_COMPONENTS inside one temporary folder. */
#define _GNU_SOURCE
#define KX52_AUTOMATION_IMPLEMENTATION
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <float.h>
#include <inttypes.h>
#include <limits.h>
#include <malloc.h>
#include <math.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "kx52/synthan.h"
#include "kx52/tavrinlink.h"

/* ---------------------------------------------------------------- setup */

/* Under AddressSanitizer its own report of a crash is the better one, and
 * its quarantine keeps freed memory resident: the memory bounds are
 * printed there, not held (the plain build holds them). */
#if defined(__SANITIZE_ADDRESS__)
#define KX_RC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_RC_ASAN 1
#endif
#endif
#ifdef KX_RC_ASAN
#define kHoldMemory 0
#else
#define kHoldMemory 1
#endif

#define kMemberBase 0x60030000
#define kMaxMembers 128
#define kProbeArgs 64 /* more than any member takes */
#define kMaxThreads 256
#define kPoolSlots 8
#define kDescLen 480
#define kArgText 2600

static uint64_t g_seed;
static int g_seconds = 25;
static int g_workers = 4;
static int g_log;
static int g_stderr = 2; /* ours; the libraries' window lines go to a file */
/* Room for what the names add to the folders. */
static char g_data[PATH_MAX / 2];
static char g_drive_c[PATH_MAX / 2];
static char g_probe_cwd[PATH_MAX];
static double g_start_ms;
static _Atomic double g_end_ms;
/* A call that has not returned after this long is a hang. */
static double g_call_limit_ms = 90000;

static double NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Our own report lines go to the real stderr, never to the libraries' file. */
static void Say(const char* fmt, ...) {
  char line[2048];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if ((size_t)n >= sizeof line) n = sizeof line - 1;
  ssize_t w = write(g_stderr, line, (size_t)n);
  (void)w;
}

/* --------------------------------------------------------------- random */

typedef struct {
  uint64_t s;
} Rng;

static uint64_t Next(Rng* r) { /* splitmix64 */
  uint64_t z = (r->s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
static int Below(Rng* r, int n) { return n <= 0 ? 0 : (int)(Next(r) % (uint64_t)n); }
static double Uniform(Rng* r) { return (double)(Next(r) >> 11) / 9007199254740992.0; }
static int Chance(Rng* r, double p) { return Uniform(r) < p; }
static Rng Fork(Rng* r) {
  Rng c = {Next(r) ^ 0xD1B54A32D192ED03ull};
  return c;
}

/* -------------------------------------------------------------- classes */

typedef int32_t (*CreateFn)(const char*, kx52_object**, kx52_error*);

/* Names for the report only; a member beyond them is reported by number. */
static const char* const kVnaNames[] = {
    "DLLVer",     "FND",          "FNDSN",      "CloseVNA",      "InsDiag",        "ResetErr",
    "InitVar",    "SelectKit",    "SelectSigGen", "SetSigGen",   "SetKit",         "SelectCal",
    "SetCWmode",  "SetFreqPlan",  "SetTrig",    "GetInfo",       "SetEnhance",     "GetData",
    "GetMem",     "FndPt",        "AppMemMath", "SaveToMem",     "Measure",        "SaveCal",
    "LoadCal",    "MeasCal",      "AppCal",     "SelectP1dB",    "SelectAMPM",     "SelectMixerFrm",
    "SelectSaveMeas", "SaveKit",  "SetRef",     "DoP1dBCal",     "DoP1dBMeas",     "DoAMPMCal",
    "DoAMPMMeas", "SetRXQ",       "SetSysZo",   "SetLimits",     "ZConversion",    "TestLimits"};
static const char* const kGenNames[] = {
    "FND",          "FNDSN",       "CloseSigGen", "GenOff", "ShowUI",     "SetFrequency", "SetPhase",
    "ReadFplan",    "SetFreqPlan", "GoFreqSweep", "ClearFPlan", "DLLVer", "LockStatus",   "SetSigGen"};

typedef struct {
  const char* name;
  const char* prog_id;
  CreateFn create;
  const char* const* names;
  int named;
  int highest_in_header; /* the C header's last member id, position */
  int members;
  int arity[kMaxMembers];
  /* the quickest member without arguments when called alone: another
   * apartment's call must not hold it up */
  int quick;
  double quick_ms;
  /* per member: calls, answers, and automation errors by number */
  atomic_long calls[kMaxMembers];
  atomic_long answered[kMaxMembers];
  atomic_long errors[kMaxMembers];
  atomic_long ms_total[kMaxMembers];
  atomic_int error_kinds[kMaxMembers]; /* bit i: kDocumentedErrors[i] seen */
  atomic_long ms_longest[kMaxMembers];
} Class;

static Class g_classes[2] = {
    {.name = "VNA_17R",
     .prog_id = TAVRINLINK_PROGID,
     .create = TavrinLink_CreateObject,
     .names = kVnaNames,
     .named = (int)(sizeof kVnaNames / sizeof *kVnaNames),
     .highest_in_header = TAVRINLINK_ID_TESTLIMITS - kMemberBase},
    {.name = "SigGen_01_vexa",
     .prog_id = SYNTHAN_PROGID,
     .create = Synthan_CreateObject,
     .names = kGenNames,
     .named = (int)(sizeof kGenNames / sizeof *kGenNames),
     .highest_in_header = SYNTHAN_ID_SETSIGGEN - kMemberBase},
};

static const char* MemberName(const Class* c, int n, char* buf, size_t size) {
  if (n >= 0 && n < c->named) return c->names[n];
  snprintf(buf, size, "member#%d", n);
  return buf;
}

/* The automation errors a call may raise: the runtime's (platform/rterror.h)
 * and the automation layer's (platform/comobj.h). Anything else, such as
 * an exception of the implementation that the bridge calls an "Internal
 * error", is a fault. */
static const int kDocumentedErrors[] = {5, 6, 9, 11, 13, 53, 54, 62, 75, 429, 438, 445, 450};

static int Documented(int number) {
  for (size_t i = 0; i < sizeof kDocumentedErrors / sizeof *kDocumentedErrors; ++i)
    if (kDocumentedErrors[i] == number) return 1;
  return 0;
}

/* Error numbers seen, for the summary. */
#define kErrSlots 64
static struct {
  atomic_int number;
  atomic_long count;
} g_error_counts[kErrSlots];

static void CountError(int number) {
  for (int i = 0; i < kErrSlots; ++i) {
    int cur = atomic_load(&g_error_counts[i].number);
    if (cur == 0) {
      int zero = 0;
      if (atomic_compare_exchange_strong(&g_error_counts[i].number, &zero, number) || zero == number) {
        atomic_fetch_add(&g_error_counts[i].count, 1);
        return;
      }
      cur = zero;
    }
    if (cur == number) {
      atomic_fetch_add(&g_error_counts[i].count, 1);
      return;
    }
  }
}

/* ------------------------------------------------------- thread records */

/* What each thread is doing, for the watchdog and the crash report. */
typedef struct {
  atomic_int used;
  atomic_int in_call;
  _Atomic double since;
  char what[kDescLen];
} ThreadRecord;

static ThreadRecord g_threads[kMaxThreads];
static _Thread_local ThreadRecord* t_self;
static atomic_long g_total_calls;
static atomic_int g_faults;
static atomic_int g_live_threads;
static atomic_int g_started_threads;
static atomic_int g_stop;

static ThreadRecord* Enter(void) {
  for (int i = 0; i < kMaxThreads; ++i) {
    int zero = 0;
    if (atomic_compare_exchange_strong(&g_threads[i].used, &zero, 1)) {
      atomic_store(&g_threads[i].in_call, 0);
      t_self = &g_threads[i];
      return t_self;
    }
  }
  return NULL;
}
static void Leave(void) {
  if (t_self) atomic_store(&t_self->used, 0);
  t_self = NULL;
}

static void Begin(const char* what) {
  if (!t_self) return;
  snprintf(t_self->what, sizeof t_self->what, "%s", what);
  atomic_store(&t_self->since, NowMs());
  atomic_store(&t_self->in_call, 1);
  if (g_log) Say("call %s\n", what);
}
static void End(void) {
  if (t_self) atomic_store(&t_self->in_call, 0);
  atomic_fetch_add(&g_total_calls, 1);
}

static void Fault(const char* fmt, ...) {
  char line[1600];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  int n = atomic_fetch_add(&g_faults, 1);
  if (n < 40)
    Say("FAULT (seed %" PRIu64 "): %s\n  in: %s\n", g_seed, line, t_self ? t_self->what : "?");
}

static void DumpCalls(void) {
  double now = NowMs();
  for (int i = 0; i < kMaxThreads; ++i)
    if (atomic_load(&g_threads[i].used) && atomic_load(&g_threads[i].in_call))
      Say("  thread %d, %.0f ms in: %s\n", i, now - atomic_load(&g_threads[i].since),
          g_threads[i].what);
}

static void OnCrash(int sig) {
  Say("CRASH: signal %d (seed %" PRIu64 "); calls in flight:\n", sig, g_seed);
  DumpCalls();
  signal(sig, SIG_DFL);
  raise(sig);
}

/* ---------------------------------------------------------------- pool */

/* Objects shared between threads: any thread calls them, any releases them;
 * the lock keeps a release from ending an object another thread is calling. */
typedef struct {
  pthread_rwlock_t lock;
  kx52_object* object;
  int cls;
} Slot;
static Slot g_pool[kPoolSlots];

/* ------------------------------------------------------------ arguments */

typedef enum {
  K_ANY,
  K_PARA,
  K_FORMAT,
  K_POINT,
  K_FREQ,
  K_FSTEP,
  K_POINTS,
  K_LEVEL,
  K_FILE,
  K_CALTYPE,
  K_STANDARD,
  K_INFO,
  K_ENHANCE,
  K_SMALL,
  K_PORT,
  K_GENMODE,
  K_VNAMODE,
  K_TRIG,
  K_SEX,
  K_PHASE,
  K_SEARCH,
  K_MATH,
  K_REAL
} Kind;

/* What an argument of a known member usually is; a member not listed here
 * (a new one) gets arguments of any kind. Names are checked against the
 * class at start, so a renamed member fails the run until it is updated. */
typedef struct {
  int cls;
  const char* name;
  Kind kinds[16];
} Hint;

static const Hint kHints[] = {
    {0, "FNDSN", {K_ANY}},
    {0, "SelectKit", {K_FILE, K_PORT}},
    {0, "SetSigGen", {K_VNAMODE, K_FREQ, K_LEVEL}},
    {0, "SetKit", {K_ANY, K_SEX, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL,
                   K_REAL, K_PORT, K_ANY, K_FILE, K_ANY, K_FILE}},
    {0, "SelectCal", {K_FILE}},
    {0, "SetCWmode", {K_FREQ, K_POINTS, K_SMALL, K_SMALL}},
    {0, "SetFreqPlan", {K_FREQ, K_FSTEP, K_POINTS, K_LEVEL, K_SMALL}},
    {0, "SetTrig", {K_TRIG}},
    {0, "GetInfo", {K_INFO}},
    {0, "SetEnhance", {K_ENHANCE, K_SMALL}},
    {0, "GetData", {K_PARA, K_FORMAT, K_POINT}},
    {0, "GetMem", {K_PARA, K_FORMAT, K_POINT}},
    {0, "FndPt", {K_FREQ, K_PARA, K_FORMAT, K_SEARCH}},
    {0, "AppMemMath", {K_PARA, K_MATH}},
    {0, "SaveToMem", {K_PARA}},
    {0, "Measure", {K_PARA}},
    {0, "SaveCal", {K_FILE}},
    {0, "LoadCal", {K_FILE}},
    {0, "MeasCal", {K_CALTYPE, K_STANDARD}},
    {0, "AppCal", {K_CALTYPE}},
    {0, "SaveKit", {K_FILE, K_PORT}},
    {0, "SetRef", {K_PARA, K_REAL}},
    {0, "DoP1dBCal", {K_REAL, K_REAL, K_FREQ}},
    {0, "DoAMPMCal", {K_REAL, K_REAL, K_FREQ}},
    {0, "DoAMPMMeas", {K_LEVEL}},
    {0, "SetSysZo", {K_SMALL, K_ANY}},
    {0, "SetLimits", {K_SMALL, K_PARA, K_FREQ, K_FREQ, K_LEVEL, K_LEVEL}},
    {0, "ZConversion", {K_REAL, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL, K_REAL}},
    {0, "TestLimits", {K_PARA, K_FREQ, K_FREQ, K_FORMAT}},
    {1, "FNDSN", {K_ANY}},
    {1, "SetFrequency", {K_FREQ, K_LEVEL}},
    {1, "SetPhase", {K_PHASE}},
    {1, "ReadFplan", {K_FILE}},
    {1, "SetFreqPlan", {K_FREQ, K_FSTEP, K_POINTS, K_SMALL, K_LEVEL}},
    {1, "SetSigGen", {K_GENMODE, K_FREQ, K_REAL, K_LEVEL, K_SMALL, K_SMALL}},
};
#define kHintCount ((int)(sizeof kHints / sizeof *kHints))
static const Hint* g_hint_of[2][kMaxMembers];

#define WORDS(...) ((const char* const[]){__VA_ARGS__, NULL})
static const char* const* const kWords[] = {
    [K_PARA] = WORDS("S11", "S21", "S12", "S22", "S11+S21", "ALL", "s21", "TD"),
    [K_FORMAT] = WORDS("DB", "LOGMAG", "LINMAG", "PHASE", "SWR", "REAL", "IMAG", "GD", "MA", "RAW", "TD",
                       "SMITH", "RAWDATA"),
    [K_CALTYPE] = WORDS("S11", "S21", "S11+S21", "ALL", "12 Term", "RESPONSE", "s11"),
    [K_STANDARD] = WORDS("OPEN", "SHORT", "LOAD", "THRU", "ISOLATION", "ISOLATION0", "ISOLATION1",
                         "OPEN1", "SHORT2", "LOAD2", "open"),
    [K_INFO] = WORDS("FREQPLAN", "CALTYPE", "CALKIT", "KITSEX", "KITSEX2", "KIT1T", "KITC", "KITL",
                     "KITD", "KITIND", "KITOPENOFF", "KITSHORTOFF", "KITOPENOFFLOSS", "HWSN", "SN",
                     "MODEL", "TEMP", "STAT", "ERRFLAG", "AVER", "SMOO", "BW", "CWMODE", "EXMATCH",
                     "SYSZO", "TDP", "TDTIME", "POWR", "REFP", "INTERPOL", "EFFD", "CFREQPLAN",
                     "CALPOWER", "CALAVER", "TRIG", "DEM1", "DEM2", "SYNDWELL", "freqplan"),
    [K_ENHANCE] = WORDS("AVER", "AVERSET", "SMOO", "SMOOSET", "BW", "BWSET", "CALAVER", "EXMATCH",
                        "SYSZO", "TDP", "TDTIME", "REFP", "INTERPOL", "EFFD", "APPLYDEM", "DEM1",
                        "DEM2", "SYNDWELL", "POWR"),
    [K_GENMODE] = WORDS("CW", "PHASE", "FM", "FMEXT", "AM", "AMEXT", "FREQHOP", "PHASEHOP", "LEVELHOP",
                        "SETTRIGGER", "STEPTRIGGER", "FREQSWEEP", "LEVSWEEP", "COMPLEXSWEEP",
                        "READFREQPLAN", "READPOWERPLAN", "OFF", "RESET", "cw"),
    [K_VNAMODE] = WORDS("CW", "OFF", "ON", "FREQSWEEP", "LEVSWEEP", "RESET"),
    [K_TRIG] = WORDS("ON", "OFF", "NORMAL", "AUTO", "SWEEP ON", "Sweep Off", "RESET", "TRIG"),
    [K_SEX] = WORDS("MALE", "Female", "Male", "FEMALE", "M", "F"),
    [K_SEARCH] = WORDS("PK", "MIN", "-3DB", "-6DB", "XX", "Y2Y3", "YA", "YI", "YQ", "YS", "YZ"),
    [K_MATH] = WORDS("OFF", "ON", "DIV", "SUB", "ADD", "MUL", "NORMAL", "RESTORE", "RAW"),
};

/* Texts of any kind: words, numbers as text, and the hostile ones. */
static char g_long_ascii[70000];
static char g_long_digits[5000];
static char g_long_utf8[9000];
static char g_long_name[1200];
static const char* const kHostileTexts[] = {
    "",      " ",        "?",          "??",       "-",          "0",          "1e9",       " 201 ",
    "1,5",   "1.5.5",    "NaN",        "Inf",      "-Infinity",  "1e400",      "-1e400",    "0x10",
    "&H10",  "True",     "\t\r\n",     "\"",       ",,,,",       "S21,DB",     "é",         "Ωμέγα",
    "測定",  "\xF0\x9F\x93\xA1 antenna", "\xff\xfe\xfd", "\xc3", "a\001b", "C:\\", "C:", "\\\\?\\C:\\x",
    "%s%n%x", "../../../../etc/passwd", "CON", "NUL:", "*", "S21\n"};

static const char* PickWord(Rng* r, Kind k) {
  const char* const* list = kWords[k];
  int n = 0;
  while (list[n]) ++n;
  return list[Below(r, n)];
}

/* A file name, most under the data folder or drive C, some elsewhere. The
 * buffer lives as long as the call. */
static const char* PickFile(Rng* r, char* buf, size_t size) {
  static const char* const ext[] = {".cal", ".kit", ".dat", ".s2p", ".txt", "", ".CAL", ".s1p"};
  const char* e = ext[Below(r, 8)];
  unsigned tag = (unsigned)Below(r, 6); /* a few names, so loads find what saves wrote */
  switch (Below(r, 16)) {
    case 0: return "?";
    case 1: return "";
    case 2: snprintf(buf, size, "rc%u%s", tag, e); break;
    case 3: snprintf(buf, size, "C:\\rc%u%s", tag, e); break;
    case 4: snprintf(buf, size, "C:\\KX52-86-09\\rc%u%s", tag, e); break;
    case 5: snprintf(buf, size, "C:\\Users\\Public\\Documents\\KX52-86-17R\\rc%u%s", tag, e); break;
    case 6: snprintf(buf, size, "Support\\rc%u%s", tag, e); break;
    case 7: snprintf(buf, size, "D:\\kxrc-other-drive\\rc%u%s", tag, e); break;
    case 8: snprintf(buf, size, "Z:kxrc-drive-relative%u%s", tag, e); break;
    case 9: snprintf(buf, size, "C:\\..\\..\\kxrc-climb%u%s", tag, e); break;
    case 10: snprintf(buf, size, "..\\kxrc-climb%u%s", tag, e); break;
    case 11: snprintf(buf, size, "C:\\Müßig ñ 測定 %u%s", tag, e); break;
    case 12: snprintf(buf, size, "%s/abs-rc%u%s", g_drive_c, tag, e); break;
    case 13: snprintf(buf, size, "C:\\%s%s", g_long_name, e); break;
    case 14: snprintf(buf, size, "C:\\no such folder\\rc%u%s", tag, e); break;
    default: snprintf(buf, size, "\\\\server\\share\\kxrc-unc%u%s", tag, e); break;
  }
  return buf;
}

static const char* PickHostileText(Rng* r) {
  switch (Below(r, 10)) {
    case 0: return g_long_ascii;
    case 1: return g_long_digits;
    case 2: return g_long_utf8;
    case 3: return g_long_ascii + sizeof g_long_ascii - 300;
    default: return kHostileTexts[Below(r, (int)(sizeof kHostileTexts / sizeof *kHostileTexts))];
  }
}

static double PickHostileNumber(Rng* r) {
  static const double v[] = {0, -0.0, -1, 1e308, -1e308, 5e-324, 32767.5, 32768, -32769, 2147483648.0,
                             -2147483649.0, 9.2e18, 1e-9, 0.5, 1.5, 2.5, 6.01e9, 8.192e9, 8.2e9, 299999};
  switch (Below(r, 6)) {
    case 0: return NAN;
    case 1: return INFINITY;
    case 2: return -INFINITY;
    default: return v[Below(r, (int)(sizeof v / sizeof *v))];
  }
}

/* A number of the kind, in its valid range. */
static double PickValid(Rng* r, Kind k) {
  switch (k) {
    case K_POINT: return Below(r, 4) == 0 ? Below(r, 10002) : Below(r, 210);
    case K_FREQ: return Below(r, 3) == 0 ? 3e5 + Uniform(r) * 6e9 : 1e6 * (100 + Below(r, 2000));
    case K_FSTEP: return Below(r, 3) == 0 ? Uniform(r) * 1e8 : 1e6 * (1 + Below(r, 50));
    case K_POINTS: {
      static const int pts[] = {2, 3, 11, 21, 51, 101, 201, 401, 1001, 2001};
      return Below(r, 40) == 0 ? 10001 : pts[Below(r, 10)];
    }
    case K_LEVEL: return -40 + Below(r, 55);
    case K_SMALL: return Below(r, 12) - 1;
    case K_PORT: return 1 + Below(r, 2);
    case K_PHASE: return Below(r, 721) - 360;
    default: return (Uniform(r) - 0.5) * pow(10, Below(r, 12));
  }
}

static void NumberVariant(Rng* r, kx52_variant* v, double x) {
  switch (Below(r, 5)) {
    case 0:
      if (x >= -32768 && x <= 32767) {
        *v = kx52_i2((int16_t)x);
        return;
      }
      /* fall through */
    case 1:
      if (x >= -2147483648.0 && x <= 2147483647.0) {
        *v = kx52_i4((int32_t)x);
        return;
      }
      /* fall through */
    case 2:
      if (!isfinite(x) || fabs(x) < FLT_MAX) {
        *v = kx52_r4((float)x);
        return;
      }
      /* fall through */
    default: *v = kx52_r8(x); return;
  }
}

/* An argument: a variant into v, whose text (if any) stays in buf or static
 * storage until the call is over. */
static void PickArg(Rng* r, Kind k, kx52_variant* v, char* buf, size_t size) {
  int valid = k != K_ANY && Chance(r, 0.75);
  if (valid) {
    if (k == K_FILE) {
      *v = kx52_text(PickFile(r, buf, size));
    } else if (k < (Kind)(sizeof kWords / sizeof *kWords) && kWords[k]) {
      *v = kx52_text(PickWord(r, k));
    } else {
      double x = PickValid(r, k);
      if (Chance(r, 0.15)) {
        snprintf(buf, size, "%.15g", x);
        *v = kx52_text(buf);
      } else {
        NumberVariant(r, v, x);
      }
    }
    return;
  }
  switch (Below(r, 12)) {
    case 0: v->vt = KX52_VT_EMPTY; v->u.r8 = 0; return;
    case 1: *v = kx52_text(NULL); return; /* a text variant with no text */
    case 2: v->vt = KX52_VT_BOOL; v->u.boolean = Chance(r, 0.5) ? -1 : 0; return;
    case 3:
    case 4: NumberVariant(r, v, PickHostileNumber(r)); return;
    case 5: NumberVariant(r, v, PickValid(r, (Kind)(K_POINT + Below(r, 8)))); return;
    case 6: *v = kx52_text(PickFile(r, buf, size)); return;
    case 7: {
      static const Kind worded[] = {K_PARA, K_FORMAT, K_CALTYPE, K_STANDARD, K_INFO, K_ENHANCE,
                                    K_GENMODE, K_TRIG, K_SEARCH, K_MATH};
      *v = kx52_text(PickWord(r, worded[Below(r, 10)]));
      return;
    }
    default: *v = kx52_text(PickHostileText(r)); return;
  }
}

/* ------------------------------------------------------------ answers */

static int ValidUtf8(const unsigned char* s, size_t* length) {
  size_t i = 0;
  while (s[i]) {
    unsigned c = s[i];
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (extra == 1 && c < 0xC2)) return 0;
    for (int j = 1; j <= extra; ++j)
      if ((s[i + j] & 0xC0) != 0x80) return 0;
    i += (size_t)extra + 1;
  }
  *length = i;
  return 1;
}

static void CheckValue(kx52_object* o, kx52_variant* v, const char* what) {
  switch (v->vt) {
    case KX52_VT_EMPTY:
    case KX52_VT_I2:
    case KX52_VT_I4:
    case KX52_VT_R4:
    case KX52_VT_R8:
    case KX52_VT_BOOL: break;
    case KX52_VT_TEXT: {
      size_t n = 0;
      if (!v->u.text)
        Fault("%s: a text answer with no text", what);
      else if (!ValidUtf8((const unsigned char*)v->u.text, &n))
        Fault("%s: a text answer that is no UTF-8", what);
      kx52_variant_clear(o, v);
      return;
    }
    default: Fault("%s: an answer of variant type %u", what, (unsigned)v->vt);
  }
  v->vt = KX52_VT_EMPTY;
}

static void NoteErrorKind(atomic_int* kinds, int number) {
  for (size_t i = 0; i < sizeof kDocumentedErrors / sizeof *kDocumentedErrors; ++i)
    if (kDocumentedErrors[i] == number) atomic_fetch_or(kinds, 1 << i);
}

static void CheckError(const kx52_error* e, const char* what) {
  size_t n = 0;
  if (!memchr(e->description, 0, sizeof e->description) || !memchr(e->source, 0, sizeof e->source)) {
    Fault("%s: an error text without its end", what);
    return;
  }
  if (!Documented(e->number))
    Fault("%s: automation error %d (%s: %s), not a documented number", what, (int)e->number,
          e->source, e->description);
  else if (!ValidUtf8((const unsigned char*)e->description, &n) || n == 0)
    Fault("%s: error %d with a description that is empty or no UTF-8: \"%s\"", what, (int)e->number,
          e->description);
  CountError(e->number);
}

/* ---------------------------------------------------------------- calls */

static void Describe(char* out, size_t size, const Class* c, int member, const kx52_variant* args,
                     int argc) {
  char name[32];
  int n = snprintf(out, size, "%s.%s(", c->name, MemberName(c, member, name, sizeof name));
  for (int i = 0; i < argc && n > 0 && (size_t)n < size; ++i) {
    const kx52_variant* a = &args[i];
    const char* sep = i ? ", " : "";
    int byref = a->vt == KX52_VT_BYREF && a->u.ref;
    if (byref) a = a->u.ref;
    char value[96];
    switch (a->vt) {
      case KX52_VT_EMPTY: snprintf(value, sizeof value, "Empty"); break;
      case KX52_VT_I2: snprintf(value, sizeof value, "I2 %d", a->u.i2); break;
      case KX52_VT_I4: snprintf(value, sizeof value, "I4 %" PRId32, a->u.i4); break;
      case KX52_VT_R4: snprintf(value, sizeof value, "R4 %.9g", (double)a->u.r4); break;
      case KX52_VT_R8: snprintf(value, sizeof value, "R8 %.17g", a->u.r8); break;
      case KX52_VT_BOOL: snprintf(value, sizeof value, "Bool %d", a->u.boolean); break;
      case KX52_VT_TEXT:
        if (!a->u.text)
          snprintf(value, sizeof value, "Text NULL");
        else if (strlen(a->u.text) > 48)
          snprintf(value, sizeof value, "Text[%zu] \"%.24s...\"", strlen(a->u.text), a->u.text);
        else
          snprintf(value, sizeof value, "\"%s\"", a->u.text);
        break;
      default: snprintf(value, sizeof value, "vt %u", (unsigned)a->vt);
    }
    n += snprintf(out + n, size - (size_t)n, "%s%s%s", sep, byref ? "ByRef " : "", value);
  }
  if (n > 0 && (size_t)n < size) snprintf(out + n, size - (size_t)n, ")");
}

/* The slowest calls of the run, for the report. */
#define kSlowest 6
static pthread_mutex_t g_slow_lock = PTHREAD_MUTEX_INITIALIZER;
static struct {
  long ms;
  char what[kDescLen];
} g_slowest[kSlowest];

static void NoteDuration(long ms, const char* what) {
  pthread_mutex_lock(&g_slow_lock);
  int at = -1;
  for (int i = 0; i < kSlowest; ++i)
    if (at < 0 || g_slowest[i].ms < g_slowest[at].ms) at = i;
  if (ms > g_slowest[at].ms) {
    g_slowest[at].ms = ms;
    snprintf(g_slowest[at].what, sizeof g_slowest[at].what, "%s", what);
  }
  pthread_mutex_unlock(&g_slow_lock);
}

/* One random call of a member of the object, its answer checked. */
static void RandomCall(Rng* r, kx52_object* o, int cls) {
  Class* c = &g_classes[cls];
  if (c->members == 0) return;
  int member = Below(r, c->members);
  int argc = c->arity[member];
  const Hint* hint = g_hint_of[cls][member];
  kx52_variant args[kProbeArgs];
  kx52_variant refs[kProbeArgs];
  char* mine[kProbeArgs];
  /* room for a long name in the longest folder name */
  static _Thread_local char bufs[kProbeArgs][kArgText];
  for (int i = 0; i < argc; ++i) {
    Kind k = hint ? hint->kinds[i] : K_ANY;
    PickArg(r, k, &args[i], bufs[i], sizeof bufs[i]);
    mine[i] = NULL;
    if (Chance(r, 0.08)) { /* the member writes into the caller's variant */
      refs[i] = args[i];
      mine[i] = refs[i].vt == KX52_VT_TEXT ? refs[i].u.text : NULL;
      args[i] = kx52_byref(&refs[i]);
    }
  }
  char what[kDescLen];
  Describe(what, sizeof what, c, member, args, argc);
  kx52_variant result;
  result.vt = KX52_VT_EMPTY;
  result.u.r8 = 0;
  kx52_error error;
  memset(&error, 0, sizeof error);
  atomic_fetch_add(&c->calls[member], 1);
  Begin(what);
  double began = NowMs();
  int32_t rc = kx52_invoke(o, kMemberBase + member, args, argc, &result, &error);
  long took = (long)(NowMs() - began);
  End();
  atomic_fetch_add(&c->ms_total[member], took);
  if (took > atomic_load(&c->ms_longest[member])) atomic_store(&c->ms_longest[member], took);
  NoteDuration(took, what);
  if (rc == KX52_OK) {
    atomic_fetch_add(&c->answered[member], 1);
    CheckValue(o, &result, what);
  } else if (rc == KX52_E_EXCEPTION) {
    atomic_fetch_add(&c->errors[member], 1);
    NoteErrorKind(&c->error_kinds[member], error.number);
    CheckError(&error, what);
  } else {
    Fault("%s: result %d of a well-formed call", what, (int)rc);
  }
  for (int i = 0; i < argc; ++i) {
    if (args[i].vt != KX52_VT_BYREF) continue;
    /* A text written back is the caller's to free; ours is still ours. */
    if (refs[i].vt == KX52_VT_TEXT && refs[i].u.text == mine[i]) continue;
    CheckValue(o, &refs[i], what);
  }
}

/* The C interface's own answers to calls it must refuse. */
static void HostileCall(Rng* r, kx52_object* o, int cls) {
  Class* c = &g_classes[cls];
  static kx52_variant empties[kProbeArgs * 16];
  kx52_variant result;
  kx52_error error;
  memset(&error, 0, sizeof error);
  result.vt = KX52_VT_EMPTY;
  char what[kDescLen];
  int member = Below(r, c->members);
  int32_t rc;
  int want_rc = KX52_E_EXCEPTION, want_number = 0;
  switch (Below(r, 9)) {
    case 0: {
      static const int32_t ids[] = {0, -1, kMemberBase - 1, INT32_MAX, INT32_MIN};
      int32_t id = Below(r, 2) ? kMemberBase + c->members + Below(r, 3) : ids[Below(r, 5)];
      snprintf(what, sizeof what, "%s: invoke of id 0x%" PRIx32, c->name, (uint32_t)id);
      Begin(what);
      rc = kx52_invoke(o, id, NULL, 0, &result, &error);
      want_number = 438;
      break;
    }
    case 1: {
      int argc = c->arity[member] + (Below(r, 2) ? 1 : -1);
      if (argc < 0 || Chance(r, 0.2)) argc = kProbeArgs * 16;
      snprintf(what, sizeof what, "%s: member %d with %d arguments (takes %d)", c->name, member, argc,
               c->arity[member]);
      Begin(what);
      rc = kx52_invoke(o, kMemberBase + member, empties, argc, &result, &error);
      want_number = 450;
      break;
    }
    case 2: {
      snprintf(what, sizeof what, "%s: member %d with a negative count or no arguments", c->name, member);
      Begin(what);
      int no_args = Below(r, 2);
      rc = kx52_invoke(o, kMemberBase + member, no_args ? NULL : empties, no_args ? 3 : -1, &result, &error);
      want_rc = KX52_E_INVALID_ARG;
      break;
    }
    case 3: {
      /* A variant of no known type, by value or by reference. */
      kx52_variant bad[kProbeArgs];
      kx52_variant inner;
      int argc = c->arity[member] > 0 ? c->arity[member] : 1;
      for (int i = 0; i < argc; ++i) bad[i] = kx52_i2(1);
      int at = Below(r, argc);
      switch (Below(r, 4)) {
        case 0: bad[at].vt = 7; break;
        case 1: bad[at].vt = KX52_VT_BYREF | KX52_VT_R8; break;
        case 2: bad[at] = kx52_byref(NULL); break;
        default:
          inner = kx52_byref(&bad[(at + 1) % argc]);
          bad[at] = kx52_byref(&inner);
      }
      snprintf(what, sizeof what, "%s: member %d with a variant of no type at %d (vt 0x%x)", c->name,
               member, at, (unsigned)bad[at].vt);
      Begin(what);
      rc = kx52_invoke(o, kMemberBase + member, bad, argc, &result, &error);
      want_number = 13;
      break;
    }
    case 4: {
      const char* names[6] = {c->names[Below(r, c->named)], "", NULL, "NoSuchMember",
                              "GetDataX", g_long_utf8};
      char mixed[64];
      snprintf(mixed, sizeof mixed, "%s", names[0]);
      for (char* p = mixed; *p; ++p)
        if (Chance(r, 0.5)) *p = (char)(*p >= 'a' && *p <= 'z' ? *p - 32 : *p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
      names[0] = mixed;
      int32_t ids[6];
      snprintf(what, sizeof what, "%s: ids of names \"%s\" and unknown ones", c->name, mixed);
      Begin(what);
      rc = kx52_ids_of_names(o, names, 6, ids);
      End();
      if (rc != KX52_E_UNKNOWN_NAME || ids[0] < kMemberBase || ids[0] >= kMemberBase + c->members ||
          ids[1] != -1 || ids[2] != -1 || ids[3] != -1 || ids[4] != -1 || ids[5] != -1)
        Fault("%s: result %d, ids 0x%x, %d %d %d %d %d", what, (int)rc, (unsigned)ids[0], ids[1], ids[2],
              ids[3], ids[4], ids[5]);
      rc = kx52_ids_of_names(o, NULL, 1, ids);
      if (rc != KX52_E_INVALID_ARG) Fault("%s: ids of no names gave %d", what, (int)rc);
      rc = kx52_ids_of_names(o, names, 0, NULL);
      if (rc != KX52_OK) Fault("%s: ids of no names (count 0) gave %d", what, (int)rc);
      return;
    }
    case 5: {
      /* No place for the answer or the error. */
      int argc = c->arity[member];
      kx52_variant args[kProbeArgs];
      static _Thread_local char bufs[kProbeArgs][kArgText];
      for (int i = 0; i < argc; ++i) PickArg(r, K_ANY, &args[i], bufs[i], sizeof bufs[i]);
      Describe(what, sizeof what, c, member, args, argc);
      strncat(what, " with no result and no error", sizeof what - strlen(what) - 1);
      Begin(what);
      rc = kx52_invoke(o, kMemberBase + member, args, argc, NULL, NULL);
      End();
      if (rc != KX52_OK && rc != KX52_E_EXCEPTION) Fault("%s: result %d", what, (int)rc);
      return;
    }
    case 6: {
      static const char* const ids[] = {"", "TavrinLink", "TavrinLink.VNA_17R.x", "Synthan.SigGen",
                                        "Tavrinlink.VNA_17", "測定.VNA_17R", "\xff"};
      const char* id = Below(r, 4) ? ids[Below(r, 7)] : g_long_ascii;
      kx52_object* none = (kx52_object*)&error;
      snprintf(what, sizeof what, "create \"%.40s\"", id);
      Begin(what);
      rc = Below(r, 2) ? kx52_create_object(id, &none, &error) : c->create(id, &none, &error);
      End();
      if (rc != KX52_E_EXCEPTION || error.number != 429 || none != NULL)
        Fault("%s: result %d, error %d, object %p", what, (int)rc, (int)error.number, (void*)none);
      if (rc == KX52_OK) kx52_release(none);
      rc = kx52_create_object(NULL, &none, &error);
      if (rc != KX52_E_EXCEPTION || error.number != 5) Fault("create with no ProgID: %d %d", (int)rc, (int)error.number);
      rc = c->create(c->prog_id, NULL, &error);
      if (rc == KX52_OK) Fault("create with nowhere for the object answered OK");
      return;
    }
    case 7: {
      snprintf(what, sizeof what, "library entry points");
      Begin(what);
      const char* v = TavrinLink_Version();
      const char* s = Synthan_Version();
      const char* h = Synthan_HelpText();
      int32_t a = TavrinLink_CanUnloadNow(), b = Synthan_CanUnloadNow();
      o->vtbl->free_text(NULL);
      if (Below(r, 40) == 0) TavrinLink_SelectSaveMeas();
      End();
      size_t n;
      if (!v || !s || !h || !ValidUtf8((const unsigned char*)v, &n) || !ValidUtf8((const unsigned char*)h, &n))
        Fault("%s: a version or help text missing", what);
      /* This thread holds a live object, so neither may unload. */
      if ((cls == 0 && a != KX52_S_FALSE) || (cls == 1 && b != KX52_S_FALSE))
        Fault("%s: can-unload answered %d / %d with an object alive", what, (int)a, (int)b);
      return;
    }
    default: {
      snprintf(what, sizeof what, "%s: calls on no object", c->name);
      Begin(what);
      rc = kx52_invoke(NULL, kMemberBase, NULL, 0, &result, &error);
      End();
      if (rc != KX52_E_INVALID_ARG) Fault("%s: invoke gave %d", what, (int)rc);
      int32_t id;
      const char* name = "FND";
      if (kx52_ids_of_names(NULL, &name, 1, &id) != KX52_E_INVALID_ARG) Fault("%s: ids_of_names", what);
      kx52_release(NULL);
      return;
    }
  }
  End();
  if (rc != want_rc || (want_rc == KX52_E_EXCEPTION && error.number != want_number)) {
    Fault("%s: result %d, error %d (%s), expected result %d error %d", what, (int)rc, (int)error.number,
          error.description, want_rc, want_number);
  }
  if (rc == KX52_OK) CheckValue(o, &result, what);
}

/* ------------------------------------------------------------- objects */

static kx52_object* Create(Rng* r, int cls) {
  Class* c = &g_classes[cls];
  kx52_object* o = NULL;
  kx52_error error;
  memset(&error, 0, sizeof error);
  int by_prog_id = Chance(r, 0.5);
  char what[96];
  snprintf(what, sizeof what, "create %s%s", c->prog_id, by_prog_id ? " by ProgID" : "");
  Begin(what);
  int32_t rc = by_prog_id ? kx52_create_object(c->prog_id, &o, &error) : c->create(c->prog_id, &o, &error);
  End();
  if (rc != KX52_OK || !o) {
    Fault("%s: result %d, error %d (%s)", what, (int)rc, (int)error.number, error.description);
    return NULL;
  }
  return o;
}

static void Release(kx52_object* o, int cls) {
  char what[64];
  snprintf(what, sizeof what, "release a %s", g_classes[cls].name);
  Begin(what);
  kx52_release(o);
  End();
}

/* Calls the name on the object with the arguments, if the class has it. */
static void CallByName(kx52_object* o, const char* name, kx52_variant* args, int argc) {
  int32_t id;
  if (kx52_ids_of_names(o, &name, 1, &id) != KX52_OK) return;
  kx52_variant result;
  result.vt = KX52_VT_EMPTY;
  kx52_error error;
  char what[96];
  snprintf(what, sizeof what, "%s by name", name);
  Begin(what);
  int32_t rc = kx52_invoke(o, id, args, argc, &result, &error);
  End();
  if (rc == KX52_OK)
    CheckValue(o, &result, what);
  else if (rc == KX52_E_EXCEPTION)
    CheckError(&error, what);
  else
    Fault("%s: result %d", what, (int)rc);
}

static void PoolCall(Rng* r) {
  Slot* s = &g_pool[Below(r, kPoolSlots)];
  pthread_rwlock_rdlock(&s->lock);
  if (s->object) {
    if (Chance(r, 0.06))
      HostileCall(r, s->object, s->cls);
    else
      RandomCall(r, s->object, s->cls);
  }
  pthread_rwlock_unlock(&s->lock);
}

/* Puts an object into a free slot of the pool, or releases it. */
static void Publish(Rng* r, kx52_object* o, int cls) {
  Slot* s = &g_pool[Below(r, kPoolSlots)];
  pthread_rwlock_wrlock(&s->lock);
  if (!s->object) {
    s->object = o;
    s->cls = cls;
    o = NULL;
  }
  pthread_rwlock_unlock(&s->lock);
  if (o) Release(o, cls);
}

static void Unpublish(Rng* r) {
  Slot* s = &g_pool[Below(r, kPoolSlots)];
  pthread_rwlock_wrlock(&s->lock);
  kx52_object* o = s->object;
  int cls = s->cls;
  s->object = NULL;
  pthread_rwlock_unlock(&s->lock);
  if (o) Release(o, cls);
}

/* -------------------------------------------------------------- threads */

typedef struct {
  Rng rng;
  int depth;
} ThreadArg;

static int Running(void) { return !atomic_load(&g_stop) && NowMs() < atomic_load(&g_end_ms); }

/* A short-lived client thread: its own objects, a few calls, then it ends.
 * Some of its objects outlive it in the pool, called by other threads. */
static void* Session(void* p) {
  ThreadArg* arg = p;
  Rng r = arg->rng;
  int depth = arg->depth;
  free(arg);
  atomic_fetch_add(&g_live_threads, 1);
  atomic_fetch_add(&g_started_threads, 1);
  if (!Enter()) {
    atomic_fetch_sub(&g_live_threads, 1);
    return NULL;
  }
  kx52_object* own[3] = {NULL, NULL, NULL};
  int cls[3] = {0, 0, 0};
  int count = 1 + Below(&r, 3);
  for (int i = 0; i < count; ++i) {
    cls[i] = Below(&r, 2);
    own[i] = Create(&r, cls[i]);
    if (own[i] && Chance(&r, 0.5)) CallByName(own[i], "FND", NULL, 0);
  }
  int calls = 2 + Below(&r, 25);
  pthread_t child;
  int has_child = 0;
  for (int i = 0; i < calls && Running(); ++i) {
    int pick = Below(&r, 100);
    if (pick < 70) {
      int j = Below(&r, count);
      if (own[j]) RandomCall(&r, own[j], cls[j]);
    } else if (pick < 85) {
      PoolCall(&r);
    } else if (pick < 90) {
      int j = Below(&r, count);
      if (own[j]) HostileCall(&r, own[j], cls[j]);
    } else if (pick < 94 && depth < 1 && !has_child) {
      /* a thread of this thread's own, which may outlive the objects here */
      ThreadArg* a = malloc(sizeof *a);
      if (a) {
        a->rng = Fork(&r);
        a->depth = depth + 1;
        if (pthread_create(&child, NULL, Session, a) == 0)
          has_child = 1;
        else
          free(a);
      }
    } else {
      int j = Below(&r, count);
      /* a release mid-way, and a new object in its place */
      if (own[j]) Release(own[j], cls[j]);
      cls[j] = Below(&r, 2);
      own[j] = Create(&r, cls[j]);
    }
  }
  for (int i = 0; i < count; ++i) {
    if (!own[i]) continue;
    if (Chance(&r, 0.15))
      Publish(&r, own[i], cls[i]);
    else
      Release(own[i], cls[i]);
  }
  if (has_child) pthread_join(child, NULL);
  Leave();
  atomic_fetch_sub(&g_live_threads, 1);
  return NULL;
}

/* A worker's choices go on from one phase to the next. */
static Rng g_worker_rng[16];

static void* Worker(void* p) {
  Rng* rp = p;
  Rng r = *rp;
  if (!Enter()) return NULL;
  enum { kChildren = 2 };
  pthread_t children[kChildren];
  int live[kChildren] = {0, 0};
  while (Running()) {
    int pick = Below(&r, 100);
    if (pick < 30) {
      int k = Below(&r, kChildren);
      if (live[k]) pthread_join(children[k], NULL);
      live[k] = 0;
      ThreadArg* a = malloc(sizeof *a);
      if (!a) continue;
      a->rng = Fork(&r);
      a->depth = 0;
      if (pthread_create(&children[k], NULL, Session, a) == 0)
        live[k] = 1;
      else
        free(a);
    } else if (pick < 85) {
      PoolCall(&r);
    } else if (pick < 93) {
      int c = Below(&r, 2);
      kx52_object* o = Create(&r, c);
      if (o) Publish(&r, o, c);
    } else {
      Unpublish(&r);
    }
    if (Below(&r, 4) == 0) usleep((useconds_t)Below(&r, 20000));
  }
  for (int k = 0; k < kChildren; ++k)
    if (live[k]) pthread_join(children[k], NULL);
  Leave();
  *rp = r;
  return NULL;
}

/* Calls run apart: a call waits for the calls of its own apartment only.
 * This thread's objects are its own, so a quick call of theirs that takes
 * long was held up by another thread's call. */
static double g_held_limit_ms = 1500;
static atomic_long g_held_longest_ms;

static void* Prober(void* p) {
  (void)p;
  if (!Enter()) return NULL;
  kx52_object* own[2];
  Rng r = {g_seed ^ 0x5bd1e995u};
  for (int c = 0; c < 2; ++c) own[c] = g_classes[c].quick >= 0 ? Create(&r, c) : NULL;
  int reported = 0;
  while (Running()) {
    for (int c = 0; c < 2; ++c) {
      if (!own[c]) continue;
      Class* k = &g_classes[c];
      char what[96], name[32];
      snprintf(what, sizeof what, "%s.%s() of a thread of its own", k->name,
               MemberName(k, k->quick, name, sizeof name));
      kx52_variant result;
      result.vt = KX52_VT_EMPTY;
      kx52_error error;
      Begin(what);
      double began = NowMs();
      int32_t rc = kx52_invoke(own[c], kMemberBase + k->quick, NULL, 0, &result, &error);
      long took = (long)(NowMs() - began);
      End();
      if (rc == KX52_OK) CheckValue(own[c], &result, what);
      if (took > atomic_load(&g_held_longest_ms)) atomic_store(&g_held_longest_ms, took);
      if (took > g_held_limit_ms && reported++ < 3)
        Fault("%s took %ld ms (%.1f ms alone): another apartment's call held it up", what, took,
              k->quick_ms);
    }
    usleep(50000);
  }
  for (int c = 0; c < 2; ++c)
    if (own[c]) Release(own[c], c);
  Leave();
  return NULL;
}

/* -------------------------------------------------------------- memory */

static long RssKb(void) {
  FILE* f = fopen("/proc/self/statm", "r");
  long size = 0, resident = 0;
  if (!f) return 0;
  if (fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
  fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static _Atomic long g_rss_peak_kb;
/* A hard stop before the machine swaps (the sanitizers' shadow and
 * quarantine take their share on top). */
static long g_rss_limit_kb = (kHoldMemory ? 2L : 4L) * 1024 * 1024;

/* Hangs and memory, checked while the threads run. */
static void* Watchdog(void* p) {
  (void)p;
  double next_report = NowMs() + 10000;
  while (!atomic_load(&g_stop)) {
    usleep(100000);
    double now = NowMs();
    long rss = RssKb();
    if (rss > atomic_load(&g_rss_peak_kb)) atomic_store(&g_rss_peak_kb, rss);
    if (rss > g_rss_limit_kb) {
      Say("FAULT (seed %" PRIu64 "): resident memory %ld MB beyond %ld MB\n", g_seed, rss / 1024,
          g_rss_limit_kb / 1024);
      DumpCalls();
      _exit(3);
    }
    for (int i = 0; i < kMaxThreads; ++i) {
      ThreadRecord* t = &g_threads[i];
      if (atomic_load(&t->used) && atomic_load(&t->in_call) && now - atomic_load(&t->since) > g_call_limit_ms) {
        Say("FAULT (seed %" PRIu64 "): HANG: a call has not returned in %.0f s; calls in flight:\n", g_seed,
            g_call_limit_ms / 1e3);
        DumpCalls();
        _exit(4);
      }
    }
    if (now > atomic_load(&g_end_ms) + 2 * g_call_limit_ms) {
      Say("FAULT (seed %" PRIu64 "): HANG: the threads have not ended; calls in flight:\n", g_seed);
      DumpCalls();
      _exit(4);
    }
    if (now > next_report) {
      next_report = now + 10000;
      Say("  %.0f s: %ld calls, %d threads started, %d live, rss %ld MB\n", (now - g_start_ms) / 1e3,
          atomic_load(&g_total_calls), atomic_load(&g_started_threads), atomic_load(&g_live_threads),
          rss / 1024);
    }
  }
  return NULL;
}

/* Threads that each make an object, call it once and end, one after the
 * other: what the process holds after them, beyond what the allocator
 * gives back, is what each ended thread left behind. */
typedef struct {
  int cls;
  Rng rng;
} ChurnArg;

static void* ChurnThread(void* p) {
  ChurnArg* a = p;
  Class* c = &g_classes[a->cls];
  if (!Enter()) return NULL;
  kx52_object* o = Create(&a->rng, a->cls);
  if (!o) {
    Leave();
    return NULL;
  }
  if (c->quick >= 0) {
    kx52_variant result;
    result.vt = KX52_VT_EMPTY;
    kx52_error error;
    if (kx52_invoke(o, kMemberBase + c->quick, NULL, 0, &result, &error) == KX52_OK)
      kx52_variant_clear(o, &result);
  }
  Release(o, a->cls);
  Leave();
  return NULL;
}

/* The resident size once the ended threads' apartments are freed: the
 * window thread frees them after the threads end, later under load, and one
 * apartment's state not yet freed is megabytes. */
static long SettledRssKb(void) {
  malloc_trim(0);
  long now = RssKb();
  for (int i = 0; i < 40; ++i) {
    usleep(50 * 1000);
    malloc_trim(0);
    long then = RssKb();
    if (then > now - 64) return then < now ? then : now;
    now = then;
  }
  return now;
}

static void ChurnCheck(Rng* r) {
  enum { kWarm = 30, kBlocks = 3, kBlock = 100 };
  const long allowed_kb = 32; /* the allocator's pages, never a thread's state */
  for (int cls = 0; cls < 2; ++cls) {
    /* A state made once (a window of the whole process made again after the
     * apartment that held it ended) grows one block; what each ended thread
     * leaves grows every block: the least block is the thread's share. */
    long least = -1, mark = 0;
    int ended = 0;
    for (int i = 0; i < kWarm + kBlocks * kBlock; ++i) {
      if (i >= kWarm && (i - kWarm) % kBlock == 0) {
        long now = SettledRssKb();
        if (i > kWarm && (least < 0 || now - mark < least)) least = now - mark;
        mark = now;
        /* Far beyond the bound already: the figure is clear, stop. */
        if (least > 256L * 1024) break;
      }
      ChurnArg a = {cls, Fork(r)};
      pthread_t t;
      if (pthread_create(&t, NULL, ChurnThread, &a) != 0) continue;
      pthread_join(t, NULL);
      if (i >= kWarm) ++ended;
    }
    long last = SettledRssKb() - mark;
    /* the last block, when the run went through it */
    if (ended == kBlocks * kBlock && (least < 0 || last < least)) least = last;
    long per = least > 0 ? least / kBlock : 0;
    Say("%s: %ld KB resident a thread that made one, called it and ended (%d threads, least of blocks of %d)\n",
        g_classes[cls].name, per, ended, kBlock);
    if (kHoldMemory && per > allowed_kb)
      Fault("%s: each thread that made one object and ended kept %ld KB (bound %ld KB)", g_classes[cls].name,
            per, allowed_kb);
  }
}

/* ---------------------------------------------------------- discovery */

/* The class's members as its own table answers: an id the class has
 * refuses too many arguments (450), the first id past the table is no
 * member (438); the argument count is the first that is not refused. */
static int Discover(Class* c) {
  kx52_object* o = NULL;
  kx52_error error;
  memset(&error, 0, sizeof error);
  if (c->create(c->prog_id, &o, &error) != KX52_OK) {
    Say("cannot create %s: %d %s\n", c->prog_id, (int)error.number, error.description);
    return 0;
  }
  static kx52_variant empties[kProbeArgs];
  int n = 0;
  c->quick = -1;
  for (; n < kMaxMembers; ++n) {
    int32_t rc = kx52_invoke(o, kMemberBase + n, empties, kProbeArgs, NULL, &error);
    if (rc == KX52_E_EXCEPTION && error.number == 438) break;
    if (rc != KX52_E_EXCEPTION || error.number != 450) {
      Say("%s member %d: %d arguments answered %d (error %d), not 450\n", c->name, n, kProbeArgs, (int)rc,
          (int)error.number);
      kx52_release(o);
      return 0;
    }
    int k = 0;
    for (; k < kProbeArgs; ++k) {
      kx52_variant result;
      result.vt = KX52_VT_EMPTY;
      double began = NowMs();
      int32_t r = kx52_invoke(o, kMemberBase + n, empties, k, &result, &error);
      double took = NowMs() - began;
      if (r == KX52_OK && k == 0 && result.vt == KX52_VT_TEXT && (c->quick < 0 || took < c->quick_ms)) {
        c->quick = n;
        c->quick_ms = took;
      }
      if (r == KX52_OK) kx52_variant_clear(o, &result);
      if (!(r == KX52_E_EXCEPTION && error.number == 450)) break;
    }
    c->arity[n] = k;
  }
  c->members = n;
  kx52_release(o);
  return 1;
}

/* --------------------------------------------------------- files left */

/* Files outside the data folder and drive C that our names led to. */
static int ListStrays(const char* dir, const char* marker, int depth) {
  DIR* d = opendir(dir);
  if (!d) return 0;
  int found = 0;
  struct dirent* e;
  while ((e = readdir(d))) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
    if (!marker || strstr(e->d_name, marker)) {
      Say("FAULT (seed %" PRIu64 "): a file left outside the data folder and drive C: %s\n", g_seed, path);
      ++found;
    } else if (depth > 0 && e->d_type == DT_DIR) {
      found += ListStrays(path, marker, depth - 1);
    }
  }
  closedir(d);
  return found;
}

/* Files whose names are no UTF-8: a name of the client's came to the
 * file system changed (its characters lost or in another encoding). */
static int ListChangedNames(const char* dir, int depth) {
  DIR* d = opendir(dir);
  if (!d) return 0;
  int found = 0;
  struct dirent* e;
  while ((e = readdir(d))) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
    size_t n;
    if (!ValidUtf8((const unsigned char*)e->d_name, &n)) {
      Say("FAULT (seed %" PRIu64 "): a file name that is no UTF-8 (the client's name changed): %s\n", g_seed,
          path);
      ++found;
    } else if (depth > 0 && e->d_type == DT_DIR) {
      found += ListChangedNames(path, depth - 1);
    }
  }
  closedir(d);
  return found;
}

/* ----------------------------------------------------------------- main */

static void Usage(void) {
  fprintf(stderr, "usage: random_client [--seed N] [--seconds S] [--threads N] [--soak] [--log]\n");
}

int main(int argc, char** argv) {
  const char* env = getenv("KX52_RANDOM_SEED");
  int seeded = 0;
  if (env && *env) {
    g_seed = strtoull(env, NULL, 0);
    seeded = 1;
  }
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--seed") && i + 1 < argc) {
      g_seed = strtoull(argv[++i], NULL, 0);
      seeded = 1;
    } else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
      g_seconds = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--threads") && i + 1 < argc) {
      g_workers = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--soak")) {
      g_seconds = 600;
    } else if (!strcmp(argv[i], "--log")) {
      g_log = 1;
    } else {
      Usage();
      return 2;
    }
  }
  if (g_workers < 1) g_workers = 1;
  if (g_workers > 16) g_workers = 16;
  if (!seeded) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    g_seed = ((uint64_t)t.tv_sec * 1000003u) ^ (uint64_t)t.tv_nsec ^ ((uint64_t)getpid() << 32);
  }
  printf("random_client: seed %" PRIu64 " (replay: KX52_RANDOM_SEED=%" PRIu64 "), %d s, %d threads\n", g_seed,
         g_seed, g_seconds, g_workers);
  fflush(stdout);

  const char* data = getenv("KX52_DATA_DIR");
  const char* drive = getenv("KX52_DRIVE_C");
  if (!data || !*data || !drive || !*drive || !getenv("KX52_COMPONENTS")) {
    fprintf(stderr, "random_client: set KX52_DATA_DIR, KX52_DRIVE_C and KX52_COMPONENTS to a temporary folder\n");
    return 2;
  }
  /* Unattended, on the simulator, unless the caller chose otherwise. */
  setenv("KX52_UI", "auto", 0);
  setenv("KX52_DEVICE", "sim", 0);
  if (strlen(data) >= sizeof g_data || strlen(drive) >= sizeof g_drive_c) {
    fprintf(stderr, "random_client: the data folder's and drive C's names are too long\n");
    return 2;
  }
  snprintf(g_data, sizeof g_data, "%s", data);
  snprintf(g_drive_c, sizeof g_drive_c, "%s", drive);
  mkdir(g_data, 0755);
  mkdir(g_drive_c, 0755);
  /* A working folder of our own: a name the libraries took as relative to
   * it is a file in the wrong place. */
  snprintf(g_probe_cwd, sizeof g_probe_cwd, "%s/.random-client-cwd", g_data);
  mkdir(g_probe_cwd, 0755);
  if (chdir(g_probe_cwd) != 0) {
    fprintf(stderr, "random_client: cannot enter %s: %s\n", g_probe_cwd, strerror(errno));
    return 2;
  }
  /* The windows' lines of KX52_UI=auto go to a file; our lines to stderr. */
  g_stderr = dup(2);
  char chatter[PATH_MAX + 32];
  snprintf(chatter, sizeof chatter, "%s/window-lines.txt", g_data);
  int fd = open(chatter, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    dup2(fd, 2);
    close(fd);
  }
#ifndef KX_RC_ASAN
  signal(SIGSEGV, OnCrash);
  signal(SIGBUS, OnCrash);
  signal(SIGFPE, OnCrash);
  signal(SIGILL, OnCrash);
#endif
  signal(SIGABRT, OnCrash);

  memset(g_long_ascii, 'A', sizeof g_long_ascii - 1);
  for (size_t i = 0; i + 1 < sizeof g_long_digits; ++i) g_long_digits[i] = (char)('0' + i % 10);
  for (size_t i = 0; i + 6 < sizeof g_long_utf8; i += 5) memcpy(g_long_utf8 + i, "é測", 5);
  for (size_t i = 0; i + 3 < sizeof g_long_name; i += 2) memcpy(g_long_name + i, "ñ", 2);
  for (int i = 0; i < kPoolSlots; ++i) pthread_rwlock_init(&g_pool[i].lock, NULL);

  kx52_error error;
  memset(&error, 0, sizeof error);
  if (TavrinLink_RegisterServer(&error) != KX52_OK || Synthan_RegisterServer(&error) != KX52_OK) {
    Say("random_client: cannot register the libraries: %d %s\n", (int)error.number, error.description);
    return 1;
  }
  Enter();
  for (int c = 0; c < 2; ++c) {
    if (!Discover(&g_classes[c])) return 1;
    /* The header's members are the least the class has. */
    if (g_classes[c].members <= g_classes[c].highest_in_header) {
      Say("%s answers for %d members; its header names %d\n", g_classes[c].name, g_classes[c].members,
          g_classes[c].highest_in_header + 1);
      return 1;
    }
  }
  for (int h = 0; h < kHintCount; ++h) {
    kx52_object* o = NULL;
    const Hint* hint = &kHints[h];
    int32_t id = -1;
    if (g_classes[hint->cls].create(g_classes[hint->cls].prog_id, &o, &error) != KX52_OK) return 1;
    const char* name = hint->name;
    int32_t rc = kx52_ids_of_names(o, &name, 1, &id);
    kx52_release(o);
    if (rc != KX52_OK || id - kMemberBase >= g_classes[hint->cls].members) {
      Say("the argument hint of %s.%s names no member of the class\n", g_classes[hint->cls].name, name);
      return 1;
    }
    g_hint_of[hint->cls][id - kMemberBase] = hint;
  }
  Leave();
  const char* held_env = getenv("KX52_RANDOM_HELD_MS");
  if (held_env && *held_env) g_held_limit_ms = atof(held_env);
  for (int c = 0; c < 2; ++c) {
    Say("%s: %d members, arguments", g_classes[c].name, g_classes[c].members);
    for (int n = 0; n < g_classes[c].members; ++n) Say(" %d", g_classes[c].arity[n]);
    Say("\n");
  }

  /* Two phases, each ended by every thread ending and every object
   * released: what the process holds then is what the threads left behind.
   * The first phase warms the process up (its caches, its first window, the
   * simulated instruments); the second, longer one must not add to it. */
  Rng root = {g_seed};
  for (int i = 0; i < g_workers; ++i) g_worker_rng[i] = Fork(&root);
  g_start_ms = NowMs();
  atomic_store(&g_end_ms, g_start_ms + g_seconds * 1e3 * 0.4);
  pthread_t dog;
  pthread_create(&dog, NULL, Watchdog, NULL);
  long quiet_kb[2] = {0, 0};
  int started[2] = {0, 0};
  for (int phase = 0; phase < 2; ++phase) {
    if (phase == 1) atomic_store(&g_end_ms, g_start_ms + g_seconds * 1e3);
    pthread_t workers[16], prober;
    for (int i = 0; i < g_workers; ++i) pthread_create(&workers[i], NULL, Worker, &g_worker_rng[i]);
    pthread_create(&prober, NULL, Prober, NULL);
    for (int i = 0; i < g_workers; ++i) pthread_join(workers[i], NULL);
    pthread_join(prober, NULL);
    Enter();
    for (int i = 0; i < kPoolSlots; ++i) {
      if (g_pool[i].object) Release(g_pool[i].object, g_pool[i].cls);
      g_pool[i].object = NULL;
    }
    Leave();
    if (TavrinLink_CanUnloadNow() != KX52_OK || Synthan_CanUnloadNow() != KX52_OK)
      Fault("objects alive after every one was released (TavrinLink %d, Synthan %d)",
            (int)TavrinLink_CanUnloadNow(), (int)Synthan_CanUnloadNow());
    /* What the allocator holds free is not what the threads left. */
    malloc_trim(0);
    quiet_kb[phase] = RssKb();
    started[phase] = atomic_load(&g_started_threads);
    Say("phase %d: %d threads started in all, %ld MB resident with none alive\n", phase + 1, started[phase],
        quiet_kb[phase] / 1024);
  }
  /* The watchdog still watches: a thread's end that hangs is caught. */
  atomic_store(&g_end_ms, NowMs() + 60000);
  ChurnCheck(&root);
  atomic_store(&g_stop, 1);
  pthread_join(dog, NULL);

  /* A thread's apartment is 11 to 19 MB: a growth of more than a few of
   * them is threads that ended leaving theirs behind. */
  long growth_mb_allowed = 96;
  const char* growth_env = getenv("KX52_RANDOM_RSS_GROWTH_MB");
  if (growth_env && *growth_env) growth_mb_allowed = atol(growth_env);
  long growth = quiet_kb[1] - quiet_kb[0];
  int churn = started[1] - started[0];
  Say("rss: %ld MB peak; %+ld MB over %d threads in the second phase (%.2f MB a thread)\n",
      atomic_load(&g_rss_peak_kb) / 1024, growth / 1024, churn, churn ? growth / 1024.0 / churn : 0.0);
  if (kHoldMemory && growth > growth_mb_allowed * 1024)
    Fault("resident memory grew by %ld MB (bound %ld MB) while %d threads came and went", growth / 1024,
          growth_mb_allowed, churn);

  /* Files our names put where they do not belong. */
  int strays = ListStrays(g_probe_cwd, NULL, 0);
  char parent[PATH_MAX];
  snprintf(parent, sizeof parent, "%s/..", g_data);
  strays += ListStrays(parent, "kxrc", 0);
  snprintf(parent, sizeof parent, "%s/..", g_drive_c);
  strays += ListStrays(parent, "kxrc", 0);
  snprintf(parent, sizeof parent, "%s/../..", g_drive_c);
  strays += ListStrays(parent, "kxrc", 0);
  strays += ListStrays("/tmp", "kxrc", 0);
  strays += ListChangedNames(g_data, 3);
  strays += ListChangedNames(g_drive_c, 3);
  if (strays) atomic_fetch_add(&g_faults, strays);

  Say("members called (calls / answers / errors / ms in all / longest ms / error numbers):\n");
  for (int c = 0; c < 2; ++c) {
    for (int n = 0; n < g_classes[c].members; ++n) {
      char name[32];
      Say("  %s.%-16s %6ld %6ld %6ld %8ld %6ld ", g_classes[c].name,
          MemberName(&g_classes[c], n, name, sizeof name), atomic_load(&g_classes[c].calls[n]),
          atomic_load(&g_classes[c].answered[n]), atomic_load(&g_classes[c].errors[n]),
          atomic_load(&g_classes[c].ms_total[n]), atomic_load(&g_classes[c].ms_longest[n]));
      int kinds = atomic_load(&g_classes[c].error_kinds[n]);
      for (size_t i = 0; i < sizeof kDocumentedErrors / sizeof *kDocumentedErrors; ++i)
        if (kinds & (1 << i)) Say(" %d", kDocumentedErrors[i]);
      Say("\n");
      if (atomic_load(&g_classes[c].calls[n]) == 0) Say("    (not called in this run)\n");
    }
  }
  Say("a quick call of a thread of its own took %ld ms at most\n", atomic_load(&g_held_longest_ms));
  Say("slowest calls:\n");
  for (int i = 0; i < kSlowest; ++i)
    if (g_slowest[i].ms > 0) Say("  %6ld ms %s\n", g_slowest[i].ms, g_slowest[i].what);
  Say("automation errors:");
  for (int i = 0; i < kErrSlots && atomic_load(&g_error_counts[i].number); ++i)
    Say(" %d x%ld", atomic_load(&g_error_counts[i].number), atomic_load(&g_error_counts[i].count));
  Say("\n");
  int faults = atomic_load(&g_faults);
  Say("random_client: seed %" PRIu64 ": %ld calls, %d threads started, %d fault(s)\n", g_seed,
      atomic_load(&g_total_calls), atomic_load(&g_started_threads), faults);
  return faults ? 1 : 0;
}
