/* A C client of libTavrinLink.so and libSynthan.so that runs each job on a
 * thread of its own, as a server or a script pool does, and one that ends
 * from a worker thread.
 *
 *   lifetime_client threads N [P [F]]
 *                                   N threads, P at a time (1), each creating,
 *                                   opening, measuring, closing and releasing
 *                                   an analyser and a generator (every F-th;
 *                                   the others only create, set the
 *                                   defaults and release); fails when the resident memory
 *                                   after the last exceeds that after the
 *                                   first by more than KX_GROWTH_MB (20;
 *                                   prints both)
 *   lifetime_client handover        a thread creates and ends, the object
 *                                   is used and released from another
 *   lifetime_client exit-worker     four threads measure, one of them calls
 *                                   exit(3) meanwhile: the process must end
 *                                   with 3
 *   lifetime_client exit-bystander  three threads measure, a fourth that
 *                                   never called the libraries (a watchdog)
 *                                   calls exit(3), and the main thread never
 *                                   calls them either: the process must end
 *                                   with 3 */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "kx52/synthan.h"
#include "kx52/tavrinlink.h"

static void SleepMs(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

/* Resident memory in kB, from /proc/self/statm. */
static long ResidentKb(void) {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(f);
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static int Answered(int32_t rc, kx52_object* o, char* t, const char* expected, const char* what,
                    const kx52_error* e) {
  int ok = rc == KX52_OK && t && strcmp(t, expected) == 0;
  if (!ok)
    fprintf(stderr, "%s: rc %d, \"%s\", %s\n", what, (int)rc, t ? t : "", rc == KX52_OK ? "" : e->description);
  if (rc == KX52_OK) kx52_free_text(o, t);
  return ok;
}

/* Opens the analyser, sets a small plan, calibrates with a through and
 * measures S21. */
static int Measure(kx52_object* vna, int points) {
  kx52_error e;
  memset(&e, 0, sizeof e);
  int32_t serial = 0;
  char* t = NULL;
  kx52_variant start = kx52_r8(100), step = kx52_r8(50), n = kx52_i2((int16_t)points);
  kx52_variant level = kx52_r8(0), bandwidth = kx52_i4(1000), para = kx52_text("S21");
  if (TavrinLink_VNA_17R_FND(vna, &serial, &e) != KX52_OK || serial <= 0) {
    fprintf(stderr, "FND: %s\n", e.description);
    return 0;
  }
  int32_t rc = TavrinLink_VNA_17R_SetFreqPlan(vna, &start, &step, &n, &level, &bandwidth, &t, &e);
  if (!Answered(rc, vna, t, "OK", "SetFreqPlan", &e)) return 0;
  t = NULL;
  rc = TavrinLink_VNA_17R_MeasCal(vna, "S21", "THRU", &t, &e);
  if (!Answered(rc, vna, t, "OK", "MeasCal", &e)) return 0;
  t = NULL;
  rc = TavrinLink_VNA_17R_AppCal(vna, "S21", &t, &e);
  if (!Answered(rc, vna, t, "OK", "AppCal", &e)) return 0;
  t = NULL;
  rc = TavrinLink_VNA_17R_Measure(vna, &para, &t, &e);
  return Answered(rc, vna, t, "OK", "Measure", &e);
}

static int CloseVna(kx52_object* vna) {
  kx52_error e;
  memset(&e, 0, sizeof e);
  char* t = NULL;
  const int32_t rc = TavrinLink_VNA_17R_CloseVNA(vna, &t, &e);
  return Answered(rc, vna, t, "OK", "CloseVNA", &e);
}

static volatile int job_failed = 0;

/* One job: an analyser and a generator, opened, used, closed, released; a
 * light job (arg non-NULL) only creates, sets the defaults (InitVar) and
 * releases, which makes most of an apartment's state without the open's
 * second of reading the instrument's tables. */
static void* Job(void* arg) {
  const int light = arg != NULL;
  kx52_error e;
  memset(&e, 0, sizeof e);
  kx52_object* vna = NULL;
  kx52_object* gen = NULL;
  char* t = NULL;
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &vna, &e) != KX52_OK) {
    fprintf(stderr, "create VNA_17R: %s\n", e.description);
    job_failed = 1;
    return NULL;
  }
  if (light) {
    const int32_t rc = TavrinLink_VNA_17R_InitVar(vna, &t, &e);
    if (!Answered(rc, vna, t, "OK", "InitVar", &e)) job_failed = 1;
  } else if (!Measure(vna, 3) || !CloseVna(vna)) {
    job_failed = 1;
  }
  kx52_release(vna);
  if (Synthan_CreateObject(SYNTHAN_PROGID, &gen, &e) != KX52_OK) {
    fprintf(stderr, "create SigGen_01_vexa: %s\n", e.description);
    job_failed = 1;
    return NULL;
  }
  int32_t serial = 0;
  t = NULL;
  if (light) {
    const int32_t rc = Synthan_SigGen_01_vexa_DLLVer(gen, &t, &e);
    if (!Answered(rc, gen, t, "V1.0 Jan 2019", "DLLVer", &e)) job_failed = 1;
  } else if (Synthan_SigGen_01_vexa_FND(gen, &serial, &e) != KX52_OK || serial <= 0) {
    fprintf(stderr, "generator FND: %s\n", e.description);
    job_failed = 1;
  } else {
    const int32_t rc = Synthan_SigGen_01_vexa_CloseSigGen(gen, &t, &e);
    if (!Answered(rc, gen, t, "OK", "CloseSigGen", &e)) job_failed = 1;
  }
  kx52_release(gen);
  return NULL;
}

/* n jobs on threads of their own, `together` at a time, every `fullEvery`-th
 * a full one (the others light; 1: all full). */
static int Threads(int n, int together, int fullEvery) {
  long first = 0;
  static int light = 1;
  for (int k = 0; k < n && !job_failed; k += together) {
    pthread_t t[16];
    int m = 0;
    for (; m < together && m < 16 && k + m < n; ++m)
      pthread_create(&t[m], NULL, Job, (k + m) % fullEvery == 0 ? NULL : &light);
    for (int i = 0; i < m; ++i) pthread_join(t[i], NULL);
    if (k == 0) {
      SleepMs(300); /* the first threads' apartments freed behind them */
      first = ResidentKb();
    }
  }
  SleepMs(300);
  const long last = ResidentKb();
  const char* env = getenv("KX_GROWTH_MB");
  const long bound = env ? atol(env) * 1024 : 20 * 1024;
  printf("threads %d: resident %ld kB after the first, %ld kB after the last (%+ld kB)\n", n, first, last,
         last - first);
  if (job_failed) return 1;
  if (last - first > bound) {
    fprintf(stderr, "grew %ld kB over %d threads, more than %ld kB\n", last - first, n, bound);
    return 1;
  }
  return 0;
}

/* ---- an object outliving the thread that made it --------------------------- */

static kx52_object* handed = NULL;

static void* CreateAndEnd(void* arg) {
  (void)arg;
  kx52_error e;
  memset(&e, 0, sizeof e);
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &handed, &e) != KX52_OK) handed = NULL;
  return NULL;
}

static void* UseAndRelease(void* arg) {
  (void)arg;
  if (!Measure(handed, 11) || !CloseVna(handed)) job_failed = 1;
  kx52_release(handed);
  return NULL;
}

static int Handover(void) {
  for (int round = 0; round < 3; ++round) {
    pthread_t t;
    pthread_create(&t, NULL, CreateAndEnd, NULL);
    pthread_join(t, NULL);
    if (!handed) {
      fprintf(stderr, "no object\n");
      return 1;
    }
    SleepMs(100); /* the creating thread's end has reached the library */
    pthread_create(&t, NULL, UseAndRelease, NULL);
    pthread_join(t, NULL);
  }
  /* A job on a new thread still works after the apartments before it are gone. */
  pthread_t t;
  pthread_create(&t, NULL, Job, NULL);
  pthread_join(t, NULL);
  printf("handover: %s\n", job_failed ? "FAILED" : "passed");
  return job_failed ? 1 : 0;
}

/* ---- exit from a worker ----------------------------------------------------- */

static void* MeasureForever(void* arg) {
  const int index = (int)(long)arg;
  kx52_error e;
  memset(&e, 0, sizeof e);
  kx52_object* vna = NULL;
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &vna, &e) != KX52_OK) return NULL;
  for (int round = 0;; ++round) {
    Measure(vna, 51);
    if (index == 1 && round == 1) exit(3);
  }
  return NULL;
}

static int ExitFromWorker(void) {
  pthread_t t[4];
  for (long k = 0; k < 4; ++k) pthread_create(&t[k], NULL, MeasureForever, (void*)k);
  for (int k = 0; k < 4; ++k) pthread_join(t[k], NULL);
  fprintf(stderr, "the exiting thread returned\n");
  return 1;
}

static void* ExitWhileOthersMeasure(void* arg) {
  (void)arg;
  SleepMs(1500); /* the others well into their opens and sweeps */
  exit(3);
  return NULL;
}

static int ExitFromBystander(void) {
  pthread_t t[4];
  for (long k = 0; k < 3; ++k) pthread_create(&t[k], NULL, MeasureForever, (void*)(k + 2));
  pthread_create(&t[3], NULL, ExitWhileOthersMeasure, NULL);
  pthread_join(t[3], NULL);
  fprintf(stderr, "the exiting thread returned\n");
  return 1;
}

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "threads") == 0)
    return Threads(atoi(argv[2]), argc > 3 ? atoi(argv[3]) : 1, argc > 4 ? atoi(argv[4]) : 1);
  if (argc >= 2 && strcmp(argv[1], "handover") == 0) return Handover();
  if (argc >= 2 && strcmp(argv[1], "exit-worker") == 0) return ExitFromWorker();
  if (argc >= 2 && strcmp(argv[1], "exit-bystander") == 0) return ExitFromBystander();
  fprintf(stderr, "usage: lifetime_client threads N [P [F]] | handover | exit-worker | exit-bystander\n");
  return 2;
}
