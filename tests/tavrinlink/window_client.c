/* A client of libTavrinLink.so and libSynthan.so on a real X server, as a
 * person at the screen uses them: the call shows its window, a second thread
 * of the client waits until the window is mapped and painted, finds its push
 * buttons in the window's pixels, clicks one with XTest as a hand would, and
 * the call must then return with its answer within seconds.
 *
 *   window_client <scenario>
 *
 * Built once as a C client with no Qt of its own, and once inside a Qt
 * program that made its own QApplication (qt_host_client.cpp). With
 * KX_SHOT_DIR set, every window handled is saved there as a PPM picture. */
#include "window_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "kx52/synthan.h"
#include "kx52/tavrinlink.h"

/* ---- time ---------------------------------------------------------------- */

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void SleepMs(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static int failures = 0;
static void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("FAILED: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
  ++failures;
}

/* ---- the hand at the screen ------------------------------------------------ */

/* What to do with the n-th window that comes up (0-based): press the button
 * that `pick` chooses among the window's push buttons, or a key. A pick of
 * 0 or more is that button of the lowest row, counted from the left. */
enum Pick {
  kLeftmost = 0, /* of the lowest row of buttons: OK of OK/Cancel, Retry of Retry/Cancel */
  kRightmost = -1, /* of the lowest row: Cancel */
  kWidest = -2,    /* a full-width button (Synthan's "Close window") */
  kTopLeft = -3,   /* the first button from the top, then from the left */
  kKeyReturn = -4, /* the Enter key: the default button */
  kKeyEscape = -5, /* the Escape key: the cancel button */
  kTyped = -6,     /* the keys of the step's text (Hand.keys) */
  kRightColumn = -100, /* kRightColumn - n: the n-th button from the top of the rightmost column */
  kRadioColumn = -200  /* kRadioColumn - n: the n-th option from the top of the rightmost options */
};

#define kMaxSteps 16
typedef struct Hand {
  int steps;
  enum Pick pick[kMaxSteps];
  /* 1: the step waits for a message box that is not the window before it;
   * 2: the step waits 3 s first, then until the window stays still (a
   * measurement the click would interrupt) */
  int promptOnly[kMaxSteps];
  /* kTyped: the keys, "^a" for Ctrl+A, "\t" Tab, "\n" Return */
  const char* keys[kMaxSteps];
  int handled;     /* windows handled so far */
  int painted;     /* of those, windows whose pixels were not all one colour */
  volatile int done;
} Hand;

static Hand hand;
static const char* scenario_name = "";

typedef struct Button {
  int x, y, w, h;
} Button;

/* Grey level of a pixel. */
static int Grey(XImage* im, int x, int y) {
  unsigned long p = XGetPixel(im, x, y);
  int r = (int)((p & im->red_mask) >> 16), g = (int)((p & im->green_mask) >> 8),
      b = (int)(p & im->blue_mask);
  return (r * 30 + g * 59 + b * 11) / 100;
}

static int OneColour(XImage* im) {
  unsigned long first = XGetPixel(im, 0, 0);
  for (int y = 0; y < im->height; y += 2)
    for (int x = 0; x < im->width; x += 2)
      if (XGetPixel(im, x, y) != first) return 0;
  return 1;
}

/* Push buttons as the style draws them: a dark outline around a face that
 * is light at its top and darker at its bottom (the gradient), 18 to 40
 * pixels high. Line edits (flat white) and frames (the window's colour
 * inside) have no such gradient. */
static int FindButtons(XImage* im, Button* out, int max) {
  int n = 0;
  const int W = im->width, H = im->height;
  for (int y = 1; y + 18 < H && n < max; ++y) {
    for (int x = 1; x + 40 < W && n < max; ++x) {
      /* a top edge: a run of outline pixels with the light face below */
      if (Grey(im, x, y) > 175 || Grey(im, x, y - 1) < 200) continue;
      int len = 0;
      while (x + len < W && Grey(im, x + len, y) <= 175 && Grey(im, x + len, y + 1) >= 240) ++len;
      if (len < 40) continue;
      int bottom = -1;
      for (int h = 18; h <= 40 && y + h < H; ++h) {
        const int mid = x + len / 2;
        if (Grey(im, mid, y + h) <= 175 && Grey(im, mid + len / 4, y + h) <= 175) {
          bottom = y + h;
          break;
        }
      }
      if (bottom < 0) continue;
      const int cx = x + len / 2;
      const int top = Grey(im, cx, y + 2), low = Grey(im, cx, bottom - 2);
      if (top - low < 10 || top < 235) continue;
      /* not inside a button found already (its own lower lines) */
      int inside = 0;
      for (int k = 0; k < n; ++k)
        if (x >= out[k].x - 3 && x <= out[k].x + out[k].w && y >= out[k].y && y <= out[k].y + out[k].h)
          inside = 1;
      if (!inside) {
        out[n].x = x;
        out[n].y = y;
        out[n].w = len;
        out[n].h = bottom - y;
        ++n;
      }
      x += len;
    }
  }
  return n;
}

/* Option buttons as the style draws them: a 14-pixel ring, white inside;
 * the click point is inside the ring. */
static int FindRadios(XImage* im, Button* out, int max) {
  int n = 0;
  const int W = im->width, H = im->height;
  for (int y = 1; y + 14 < H && n < max; ++y)
    for (int x = 7; x + 8 < W && n < max; ++x) {
      if (Grey(im, x, y) > 172 || Grey(im, x + 1, y) > 172 || Grey(im, x, y - 1) < 225 ||
          Grey(im, x - 1, y) <= 172)
        continue;
      if (Grey(im, x - 6, y + 6) > 175 || Grey(im, x - 5, y + 6) < 240) continue;
      if (Grey(im, x + 7, y + 6) > 175 || Grey(im, x + 6, y + 6) < 240) continue;
      out[n].x = x - 6;
      out[n].y = y;
      out[n].w = out[n].h = 14;
      ++n;
    }
  return n;
}

static void SavePicture(XImage* im, int index) {
  const char* dir = getenv("KX_SHOT_DIR");
  if (!dir || !*dir) return;
  char path[1024];
  snprintf(path, sizeof path, "%s/%s-%d.ppm", dir, scenario_name, index);
  FILE* f = fopen(path, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", im->width, im->height);
  for (int y = 0; y < im->height; ++y)
    for (int x = 0; x < im->width; ++x) {
      unsigned long p = XGetPixel(im, x, y);
      unsigned char rgb[3] = {(unsigned char)((p & im->red_mask) >> 16),
                              (unsigned char)((p & im->green_mask) >> 8),
                              (unsigned char)(p & im->blue_mask)};
      fwrite(rgb, 1, 3, f);
    }
  fclose(f);
}

/* The window's picture as the screen shows it now (NULL once it is gone). */
static XImage* WindowPicture(Display* d, Window w, const XWindowAttributes* a) {
  return XGetImage(d, w, 0, 0, (unsigned)a->width, (unsigned)a->height, AllPlanes, ZPixmap);
}

/* The top-most viewable top-level window of a useful size, 0 if none. */
static Window TopWindow(Display* d, XWindowAttributes* attributes) {
  Window root = DefaultRootWindow(d), parent, *children = NULL, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a)) continue;
    if (a.map_state == IsViewable && a.width >= 60 && a.height >= 40 && a.class == InputOutput) {
      found = children[i];
      *attributes = a;
    }
  }
  if (children) XFree(children);
  return found;
}

static void Click(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XFlush(d);
  SleepMs(80);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XFlush(d);
  SleepMs(40);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

static void Key(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

/* Keys as typed on the focused window. */
static void Type(Display* d, const char* keys) {
  for (const char* k = keys; *k; ++k) {
    if (k[0] == '^' && k[1] == 'a') {
      const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
      XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
      Key(d, XK_a);
      XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
      XFlush(d);
      ++k;
    } else if (*k == '\t') {
      Key(d, XK_Tab);
    } else if (*k == '\n') {
      Key(d, XK_Return);
    } else if (*k == '.') {
      Key(d, XK_period);
    } else {
      Key(d, (KeySym)*k); /* digits and lower-case letters are their own keysyms */
    }
    SleepMs(30);
  }
}

static int IgnoreXErrors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0; /* a window may go while it is looked at */
}

/* The options of the rightmost column, from the top; their number. */
static int RadioColumn(const Button* radios, int count, int* column) {
  int m = 0, right = 0;
  for (int k = 1; k < count; ++k)
    if (radios[k].x > radios[right].x) right = k;
  for (int k = 0; k < count; ++k)
    if (abs(radios[k].x - radios[right].x) <= 4) column[m++] = k;
  return m;
}

/* The buttons centred over the one that reaches furthest right, from the
 * top; their number. */
static int ButtonColumn(const Button* buttons, int n, int* column) {
  if (n == 0) return 0;
  int rightmost = 0, m = 0;
  for (int k = 1; k < n; ++k)
    if (buttons[k].x + buttons[k].w > buttons[rightmost].x + buttons[rightmost].w) rightmost = k;
  const int centre = buttons[rightmost].x + buttons[rightmost].w / 2;
  for (int k = 0; k < n; ++k)
    if (abs(buttons[k].x + buttons[k].w / 2 - centre) <= 10) column[m++] = k;
  return m;
}

/* Whether the window shows what the pick looks for: a person waits until
 * it does (a busy machine repaints late, after a prompt over it say). */
static int ShowsPick(enum Pick pick, const Button* buttons, int n, const Button* radios, int radioCount) {
  int column[64];
  if (pick == kKeyReturn || pick == kKeyEscape || pick == kTyped) return 1;
  if (pick <= kRadioColumn) return RadioColumn(radios, radioCount, column) > kRadioColumn - pick;
  if (pick <= kRightColumn) return ButtonColumn(buttons, n, column) > kRightColumn - pick;
  return n > 0;
}

/* The option centred at (x, y) drawn chosen: its dot is dark. Its ring is
 * not looked for, as the pointer over it redraws that. */
static int RadioChosenAt(XImage* im, int x, int y) {
  int darkest = 255;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int g = Grey(im, x + dx, y + dy);
      if (g < darkest) darkest = g;
    }
  return darkest < 150;
}

/* Waits (up to 30 s) until the window's picture stays the same for a
 * second: a measurement's progress has stopped moving. A text cursor's blink
 * (a few dozen pixels) does not count as a change. */
static void WaitSettled(Display* d, Window w, const XWindowAttributes* a) {
  XImage* before = WindowPicture(d, w, a);
  for (const double since = Now(); before && Now() - since < 30.0 && !hand.done;) {
    SleepMs(1000);
    XImage* now = WindowPicture(d, w, a);
    if (!now) break;
    int changed = 0;
    for (int y = 0; y < now->height && changed <= 64; ++y)
      for (int x = 0; x < now->width; ++x)
        if (XGetPixel(now, x, y) != XGetPixel(before, x, y)) ++changed;
    XDestroyImage(before);
    before = now;
    if (changed <= 64) break;
  }
  if (before) XDestroyImage(before);
}

static void* HandThread(void* unused) {
  (void)unused;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    Fail("no X display");
    return NULL;
  }
  XSetErrorHandler(IgnoreXErrors);
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    Fail("the X server has no XTest");
    XCloseDisplay(d);
    return NULL;
  }
  Window last = 0; /* the window of the step before: the next one is another */
  while (!hand.done && hand.handled < hand.steps) {
    XWindowAttributes a;
    Window w = TopWindow(d, &a);
    const int prompt = hand.promptOnly[hand.handled];
    const enum Pick pick = hand.pick[hand.handled];
    if (!w || (prompt == 1 && (w == last || a.height > 150))) {
      SleepMs(50);
      continue;
    }
    /* Painted: not one colour, and its buttons drawn. Give it five seconds
     * (a loaded machine paints late); a window without them is looked at
     * again. */
    Button buttons[64], radios[64];
    int n = 0, painted = 0, radioCount = 0;
    XImage* im = NULL;
    /* Mapped is not yet painted: until its first paint a window shows what
     * was on the screen under it (the step window's buttons, say). */
    SleepMs(200);
    XGetWindowAttributes(d, w, &a);
    const double start = Now();
    while (Now() - start < 5.0 && !hand.done) {
      if (im) XDestroyImage(im);
      im = WindowPicture(d, w, &a);
      if (im && !OneColour(im)) {
        painted = 1;
        n = FindButtons(im, buttons, 64);
        radioCount = FindRadios(im, radios, 64);
        if (n > 0 || pick == kKeyReturn || pick == kKeyEscape || pick == kTyped) break;
      }
      SleepMs(100);
      XGetWindowAttributes(d, w, &a);
    }
    if (hand.done) {
      if (im) XDestroyImage(im);
      break;
    }
    const int step = hand.handled;
    if (n == 0 && pick != kKeyReturn && pick != kKeyEscape && pick != kTyped) {
      if (im) XDestroyImage(im);
      continue;
    }
    if (prompt == 2) {
      SleepMs(3000);
      WaitSettled(d, w, &a);
    }
    /* The window may still be catching up (a prompt gone from over it, the
     * click of the step before): looked at again until it shows what the
     * step picks, for up to 20 s. */
    int fresh = prompt != 2; /* the picture above still shows the window */
    for (const double since = Now(); !hand.done; SleepMs(100)) {
      if (!fresh) {
        if (im) XDestroyImage(im);
        im = WindowPicture(d, w, &a);
        n = im ? FindButtons(im, buttons, 64) : 0;
        radioCount = im ? FindRadios(im, radios, 64) : 0;
      }
      fresh = 0;
      if (ShowsPick(pick, buttons, n, radios, radioCount) || Now() - since > 20.0) break;
    }
    if (im) SavePicture(im, step);
    if (im) XDestroyImage(im);
    fprintf(stderr, "window %d: %dx%d at %d,%d, %s, %d buttons\n", step, a.width, a.height, a.x, a.y,
            painted ? "painted" : "NOT PAINTED", n);
    if (painted) ++hand.painted;
    int stays = 0; /* the window stays up after the step */
    if (pick == kKeyReturn || pick == kKeyEscape) {
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
      Key(d, pick == kKeyReturn ? XK_Return : XK_Escape);
    } else if (pick == kTyped) {
      Type(d, hand.keys[step]);
      stays = 1;
    } else if (pick <= kRadioColumn) {
      int column[64];
      const int m = RadioColumn(radios, radioCount, column);
      if (kRadioColumn - pick < m) {
        const Button r = radios[column[kRadioColumn - pick]];
        Click(d, a.x + r.x + r.w / 2, a.y + r.y + r.h / 2);
        /* Its handler has run once the option is drawn chosen (what it
         * enables is painted with it). */
        for (const double clicked = Now(); Now() - clicked < 20.0 && !hand.done; SleepMs(100)) {
          XImage* after = WindowPicture(d, w, &a);
          const int chosen = after && RadioChosenAt(after, r.x + 7, r.y + 7);
          if (after) XDestroyImage(after);
          if (chosen) break;
        }
      } else {
        Fail("window %d has %d options in its right column", step, m);
      }
      stays = 1;
    } else if (n > 0) {
      int best = 0;
      for (int k = 1; k < n; ++k) {
        const Button b = buttons[k], c = buttons[best];
        int better = 0;
        switch (pick) {
          case kRightmost: better = b.y > c.y + 4 || (abs(b.y - c.y) <= 4 && b.x > c.x); break;
          case kWidest: better = b.w > c.w; break;
          case kTopLeft: better = b.y < c.y - 4 || (abs(b.y - c.y) <= 4 && b.x < c.x); break;
          default: better = b.y > c.y + 4 || (abs(b.y - c.y) <= 4 && b.x < c.x); break;
        }
        if (better) best = k;
      }
      if (pick <= kRightColumn) {
        int column[64];
        const int m = ButtonColumn(buttons, n, column);
        if (kRightColumn - pick < m) best = column[kRightColumn - pick];
        else Fail("window %d has %d buttons in its right column", step, m);
      } else if (pick > 0) {
        /* the pick-th of the row the leftmost lowest button is in */
        int row[64], m = 0;
        for (int k = 0; k < n; ++k)
          if (abs(buttons[k].y - buttons[best].y) <= 4) row[m++] = k;
        for (int i = 0; i < m; ++i)
          for (int j = i + 1; j < m; ++j)
            if (buttons[row[j]].x < buttons[row[i]].x) {
              const int swap = row[i];
              row[i] = row[j];
              row[j] = swap;
            }
        if (pick < m) best = row[pick];
        else Fail("window %d has %d buttons in its lowest row", step, m);
      }
      Click(d, a.x + buttons[best].x + buttons[best].w / 2, a.y + buttons[best].y + buttons[best].h / 2);
    } else {
      Fail("window %d has no button to click", step);
    }
    hand.handled = step + 1;
    last = w;
    if (stays) {
      SleepMs(400); /* the window redraws what the keys or the click changed */
      continue;
    }
    /* The window goes, or the next one comes up over it. */
    const double clicked = Now();
    while (Now() - clicked < 5.0 && !hand.done) {
      XWindowAttributes now;
      if (!XGetWindowAttributes(d, w, &now) || now.map_state != IsViewable) {
        last = 0; /* gone: a window shown again later counts anew */
        break;
      }
      XWindowAttributes top;
      if (TopWindow(d, &top) != w) break;
      SleepMs(50);
    }
  }
  XCloseDisplay(d);
  return NULL;
}

/* ---- the calls ------------------------------------------------------------- */

static kx52_error err;
/* The keys of the kTyped steps of the next Windows call. */
static const char* const* typedKeys = NULL;

/* A call that shows windows: the hand answers them by `picks`; the call must
 * answer `expected` within `seconds`, and every window must have been
 * painted. */
static void Windows(int steps, const enum Pick* picks, const int* promptOnly, const char* what,
                    const char* expected, double seconds, char* (*call)(void)) {
  memset(&hand, 0, sizeof hand);
  hand.steps = steps;
  memcpy(hand.pick, picks, sizeof(enum Pick) * (size_t)steps);
  if (promptOnly) memcpy(hand.promptOnly, promptOnly, sizeof(int) * (size_t)steps);
  if (typedKeys) memcpy(hand.keys, typedKeys, sizeof(const char*) * (size_t)steps);
  typedKeys = NULL;
  pthread_t t;
  pthread_create(&t, NULL, HandThread, NULL);
  const double start = Now();
  char* answer = call();
  const double took = Now() - start;
  hand.done = 1;
  pthread_join(t, NULL);
  fprintf(stderr, "%s answered \"%s\" in %.1f s after %d windows\n", what, answer ? answer : "(error)",
          took, hand.handled);
  if (!answer || strcmp(answer, expected) != 0)
    Fail("%s answered \"%s\", not \"%s\" (%s)", what, answer ? answer : "", expected, err.description);
  if (hand.handled != steps) Fail("%s showed %d of its %d windows", what, hand.handled, steps);
  if (hand.painted != hand.handled) Fail("%s: %d windows were not painted", what, hand.handled - hand.painted);
  if (took > seconds) Fail("%s took %.1f s", what, took);
  free(answer);
}

static kx52_object* vna;
static kx52_object* gen;

/* The text of a call that answered, NULL (and the error shown) for one that
 * raised an automation error. */
static char* Take(int32_t rc, char* text) {
  if (rc != KX52_OK) {
    fprintf(stderr, "automation error %d: %s\n", (int)err.number, err.description);
    return NULL;
  }
  return text;
}

static char* Copy(const char* text) {
  char* c = malloc(strlen(text) + 1);
  strcpy(c, text);
  return c;
}

static int32_t serial = 0;

static void OpenVna(void) {
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &vna, &err) != KX52_OK ||
      TavrinLink_VNA_17R_FND(vna, &serial, &err) != KX52_OK || serial <= 0) {
    Fail("no analyser: %s", err.description);
    exit(1);
  }
}

static void OpenGenerator(int expectFound) {
  int32_t serial = 0;
  if (Synthan_CreateObject(SYNTHAN_PROGID, &gen, &err) != KX52_OK) {
    Fail("no Synthan object: %s", err.description);
    exit(1);
  }
  if (expectFound && (Synthan_SigGen_01_vexa_FND(gen, &serial, &err) != KX52_OK || serial <= 0)) {
    Fail("no generator: %s", err.description);
    exit(1);
  }
}

static char* MeasCalThru(void) {
  char* t = NULL;
  const int32_t rc = TavrinLink_VNA_17R_MeasCal(vna, "S21", "THRU", &t, &err);
  return Take(rc, t);
}
static char* SelectKitWindow(void) {
  char* t = NULL;
  const int32_t rc = TavrinLink_VNA_17R_SelectKit(vna, "?", 1, &t, &err);
  return Take(rc, t);
}
static char* SelectSigGenWindow(void) {
  return Copy(TavrinLink_VNA_17R_SelectSigGen(vna, &err) == KX52_OK ? "returned" : "error");
}
static char* InsDiagWindow(void) {
  char* t = NULL;
  const int32_t rc = TavrinLink_VNA_17R_InsDiag(vna, &t, &err);
  return Take(rc, t);
}
static char* SelectCalWindow(void) {
  char* t = NULL;
  const int32_t rc = TavrinLink_VNA_17R_SelectCal(vna, "?", &t, &err);
  return Take(rc, t);
}
static char* ShowUi(void) {
  char* t = NULL;
  const int32_t rc = Synthan_SigGen_01_vexa_ShowUI(gen, &t, &err);
  return Take(rc, t);
}
static char* ClearPlan(void) {
  char* t = NULL;
  const int32_t rc = Synthan_SigGen_01_vexa_ClearFPlan(gen, &t, &err);
  return Take(rc, t);
}

static char* Info(const char* key) {
  char* t = NULL;
  const int32_t rc = TavrinLink_VNA_17R_GetInfo(vna, key, &t, &err);
  return Take(rc, t);
}

static void SetPlan(void) {
  kx52_variant start = kx52_r8(100), step = kx52_r8(50), points = kx52_i2(21);
  kx52_variant level = kx52_r8(0), bandwidth = kx52_i4(1000);
  char* t = NULL;
  if (TavrinLink_VNA_17R_SetFreqPlan(vna, &start, &step, &points, &level, &bandwidth, &t, &err) != KX52_OK ||
      strcmp(t, "OK") != 0)
    Fail("SetFreqPlan: %s", t ? t : err.description);
  free(t);
}

static char* SaveCalWindow(void) {
  char* t = NULL;
  const kx52_variant ask = kx52_text("?");
  const int32_t rc = TavrinLink_VNA_17R_SaveCal(vna, &ask, &t, &err);
  return Take(rc, t);
}
static char* LoadCalWindow(void) {
  char* t = NULL;
  const kx52_variant ask = kx52_text("?");
  const int32_t rc = TavrinLink_VNA_17R_LoadCal(vna, &ask, &t, &err);
  return Take(rc, t);
}
static char* Returned(int32_t rc) {
  if (rc != KX52_OK) fprintf(stderr, "automation error %d: %s\n", (int)err.number, err.description);
  return Copy(rc == KX52_OK ? "returned" : "error");
}
static char* SelectSaveMeasWindow(void) { return Returned(TavrinLink_VNA_17R_SelectSaveMeas(vna, &err)); }
static char* SelectP1dBWindow(void) { return Returned(TavrinLink_VNA_17R_SelectP1dB(vna, &err)); }
static char* SelectAMPMWindow(void) { return Returned(TavrinLink_VNA_17R_SelectAMPM(vna, &err)); }
static char* SelectMixerWindow(void) { return Returned(TavrinLink_VNA_17R_SelectMixerFrm(vna, &err)); }

/* ---- unattended (KX52_UI=auto) --------------------------------------------- */

/* A window method run with nobody at the screen: it must answer `expected`
 * (NULL: a method without an answer) within `seconds`, and tell on stderr
 * the caption of the window it showed and closed. */
static void Unattended(const char* what, const char* caption, const char* expected, double seconds,
                       char* (*call)(void)) {
  char path[] = "/tmp/kx_unattended_XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) {
    Fail("no temporary file for %s", what);
    return;
  }
  fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  const double start = Now();
  char* answer = call();
  const double took = Now() - start;
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  /* What the call told, passed on to this client's own stderr. */
  char told[16384] = "";
  const off_t size = lseek(file, 0, SEEK_END);
  lseek(file, 0, SEEK_SET);
  const ssize_t n = read(file, told, sizeof told - 1);
  told[n > 0 ? n : 0] = 0;
  close(file);
  remove(path);
  fputs(told, stderr);
  fprintf(stderr, "%s answered \"%s\" in %.1f s (%ld bytes on stderr)\n", what, answer ? answer : "(error)",
          took, (long)size);
  if (!answer || (expected && strcmp(answer, expected) != 0))
    Fail("%s answered \"%s\", not \"%s\" (%s)", what, answer ? answer : "", expected ? expected : "",
         err.description);
  if (took > seconds) Fail("%s took %.1f s, more than %.0f s", what, took, seconds);
  char line[256];
  snprintf(line, sizeof line, "[window] %s -> ", caption);
  if (!strstr(told, line)) Fail("%s did not tell the caption \"%s\" of its window", what, caption);
  free(answer);
}

/* ---- two clients' windows at once ---------------------------------------------- */

/* The viewable top-level window captioned `title`, 0 if none. */
static Window Titled(Display* d, const char* title) {
  Window root = DefaultRootWindow(d), parent, *children = NULL, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    char* name = NULL;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (XFetchName(d, children[i], &name) && name) {
      if (strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

static Window AwaitTitled(Display* d, const char* title, double seconds) {
  const double start = Now();
  Window w = 0;
  while (!(w = Titled(d, title)) && Now() - start < seconds) SleepMs(50);
  if (w) SleepMs(500); /* painted */
  return w;
}

/* Clicks the `index`-th button (from the left) of the window's lowest row. */
static int ClickLowestRowOnce(Display* d, Window w, int index) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 0;
  XImage* im = WindowPicture(d, w, &a);
  if (!im) return 0;
  Button buttons[64], row[64];
  const int n = FindButtons(im, buttons, 64);
  XDestroyImage(im);
  int lowest = -1, m = 0;
  for (int k = 0; k < n; ++k)
    if (lowest < 0 || buttons[k].y > buttons[lowest].y + 4) lowest = k;
  if (lowest < 0) return 0;
  for (int k = 0; k < n; ++k)
    if (abs(buttons[k].y - buttons[lowest].y) <= 4) row[m++] = buttons[k];
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j)
      if (row[j].x < row[i].x) {
        const Button swap = row[i];
        row[i] = row[j];
        row[j] = swap;
      }
  if (index >= m) return 0;
  Click(d, a.x + row[index].x + row[index].w / 2, a.y + row[index].y + row[index].h / 2);
  return 1;
}

/* Clicks the `index`-th button (from the top) of the column of buttons
 * centred over the one that reaches furthest right. */
static int ClickRightColumnOnce(Display* d, Window w, int index) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 0;
  XImage* im = WindowPicture(d, w, &a);
  if (!im) return 0;
  Button buttons[64];
  const int n = FindButtons(im, buttons, 64);
  XDestroyImage(im);
  if (n == 0) return 0;
  int rightmost = 0, m = 0, column[64];
  for (int k = 1; k < n; ++k)
    if (buttons[k].x + buttons[k].w > buttons[rightmost].x + buttons[rightmost].w) rightmost = k;
  const int centre = buttons[rightmost].x + buttons[rightmost].w / 2;
  for (int k = 0; k < n; ++k)
    if (abs(buttons[k].x + buttons[k].w / 2 - centre) <= 10) column[m++] = k; /* from the top down */
  if (index >= m) return 0;
  const Button b = buttons[column[index]];
  Click(d, a.x + b.x + b.w / 2, a.y + b.y + b.h / 2);
  return 1;
}

/* A window found by its title may not have painted its buttons yet (a busy
 * machine maps it late): look again for a while. */
static int ClickRightColumn(Display* d, Window w, int index) {
  for (int tries = 0; tries < 100; ++tries) {
    if (ClickRightColumnOnce(d, w, index)) return 1;
    SleepMs(100);
  }
  return 0;
}

static int ClickLowestRow(Display* d, Window w, int index) {
  for (int tries = 0; tries < 100; ++tries) {
    if (ClickLowestRowOnce(d, w, index)) return 1;
    SleepMs(100);
  }
  return 0;
}

typedef struct Client {
  kx52_object* object;
  kx52_error error;
  const char* answer; /* the window call's */
  volatile double returned; /* when the window call returned, 0 before */
  volatile double measured; /* when the second client's measurement had answered, 0 before */
  int ok;
} Client;

static char* Text(Client* c, int32_t rc, char* text) {
  if (rc != KX52_OK) {
    fprintf(stderr, "automation error %d: %s\n", (int)c->error.number, c->error.description);
    return NULL;
  }
  return text;
}

/* Client A: its own object, the plan, then the kit window until it is closed. */
static void* KitWindowClient(void* arg) {
  Client* c = arg;
  int32_t found = 0;
  char* t = NULL;
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &c->object, &c->error) != KX52_OK ||
      TavrinLink_VNA_17R_FND(c->object, &found, &c->error) != KX52_OK || found <= 0) {
    Fail("client A: no analyser: %s", c->error.description);
    c->returned = Now();
    return NULL;
  }
  t = Text(c, TavrinLink_VNA_17R_SelectKit(c->object, "?", 1, &t, &c->error), t);
  c->ok = t && strcmp(t, "OK") == 0;
  free(t);
  c->returned = Now();
  return NULL;
}

/* Client B: creates, opens, sets a plan, measures and reads while A's window
 * is open, then shows the self-test window until it is closed. */
static void* MeasuringClient(void* arg) {
  Client* c = arg;
  int32_t found = 0;
  char* t = NULL;
  kx52_variant start = kx52_r8(100), step = kx52_r8(50), points = kx52_i2(21);
  kx52_variant level = kx52_r8(0), bandwidth = kx52_i4(1000);
  kx52_variant s21 = kx52_text("S21"), logmag = kx52_text("LOGMAG"), all = kx52_i2(0);
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &c->object, &c->error) != KX52_OK ||
      TavrinLink_VNA_17R_FND(c->object, &found, &c->error) != KX52_OK || found <= 0) {
    Fail("client B: no analyser: %s", c->error.description);
    c->measured = c->returned = Now();
    return NULL;
  }
  t = Text(c, TavrinLink_VNA_17R_SetFreqPlan(c->object, &start, &step, &points, &level, &bandwidth, &t, &c->error), t);
  if (!t || strcmp(t, "OK") != 0) Fail("client B: SetFreqPlan answered \"%s\"", t ? t : "");
  free(t);
  /* The through's prompt, answered by the hand, then the calibrated S21. */
  t = Text(c, TavrinLink_VNA_17R_MeasCal(c->object, "S21", "THRU", &t, &c->error), t);
  if (!t || strcmp(t, "OK") != 0) Fail("client B: MeasCal(S21, THRU) answered \"%s\"", t ? t : "");
  free(t);
  t = Text(c, TavrinLink_VNA_17R_AppCal(c->object, "S21", &t, &c->error), t);
  if (!t || strcmp(t, "OK") != 0) Fail("client B: AppCal(S21) answered \"%s\"", t ? t : "");
  free(t);
  t = Text(c, TavrinLink_VNA_17R_Measure(c->object, &s21, &t, &c->error), t);
  if (!t || strcmp(t, "OK") != 0) Fail("client B: Measure(S21) answered \"%s\"", t ? t : "");
  free(t);
  t = Text(c, TavrinLink_VNA_17R_GetData(c->object, &s21, &logmag, &all, &t, &c->error), t);
  /* 21 points of frequency and value */
  int commas = 0;
  for (const char* p = t ? t : ""; *p; ++p) commas += *p == ',';
  if (commas != 41) Fail("client B: GetData answered \"%.80s\"", t ? t : "");
  free(t);
  c->measured = Now();
  t = Text(c, TavrinLink_VNA_17R_InsDiag(c->object, &t, &c->error), t);
  c->ok = t != NULL;
  c->answer = t ? "answered" : "error";
  free(t);
  c->returned = Now();
  return NULL;
}

/* Client A: the calibration window, with the plan B also sets. */
static void* CalWindowClient(void* arg) {
  Client* c = arg;
  int32_t found = 0;
  char* t = NULL;
  kx52_variant start = kx52_r8(100), step = kx52_r8(50), points = kx52_i2(21);
  kx52_variant level = kx52_r8(0), bandwidth = kx52_i4(1000);
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &c->object, &c->error) != KX52_OK ||
      TavrinLink_VNA_17R_FND(c->object, &found, &c->error) != KX52_OK || found <= 0) {
    Fail("client A: no analyser: %s", c->error.description);
    c->returned = Now();
    return NULL;
  }
  t = Text(c, TavrinLink_VNA_17R_SetFreqPlan(c->object, &start, &step, &points, &level, &bandwidth, &t, &c->error), t);
  free(t);
  t = NULL;
  t = Text(c, TavrinLink_VNA_17R_SelectCal(c->object, "?", &t, &c->error), t);
  c->ok = t && strcmp(t, "OK") == 0;
  free(t);
  c->returned = Now();
  return NULL;
}

/* Client B: the self-test window. */
static void* SelfTestClient(void* arg) {
  Client* c = arg;
  int32_t found = 0;
  char* t = NULL;
  kx52_variant start = kx52_r8(100), step = kx52_r8(50), points = kx52_i2(21);
  kx52_variant level = kx52_r8(0), bandwidth = kx52_i4(1000);
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &c->object, &c->error) != KX52_OK ||
      TavrinLink_VNA_17R_FND(c->object, &found, &c->error) != KX52_OK || found <= 0) {
    Fail("client B: no analyser: %s", c->error.description);
    c->returned = Now();
    return NULL;
  }
  t = Text(c, TavrinLink_VNA_17R_SetFreqPlan(c->object, &start, &step, &points, &level, &bandwidth, &t, &c->error), t);
  free(t);
  t = NULL;
  t = Text(c, TavrinLink_VNA_17R_InsDiag(c->object, &t, &c->error), t);
  c->ok = t && strcmp(t, "Tests completed") == 0;
  if (!c->ok) fprintf(stderr, "client B's InsDiag answered \"%s\"\n", t ? t : "(error)");
  free(t);
  c->returned = Now();
  return NULL;
}

/* A's window's own button runs a step whose prompt stays open; B's window,
 * clicked meanwhile, runs its tests and prompts too: both clients' windows
 * take input, and A's call ends when A's window closes, B's prompt open. */
static void TwoClientsPrompts(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    Fail("no X display");
    return;
  }
  XSetErrorHandler(IgnoreXErrors);
  static Client a, b;
  kx52_object* own = NULL;
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &own, &err) == KX52_OK) kx52_release(own);
  pthread_t ta, tb;
  pthread_create(&ta, NULL, CalWindowClient, &a);
  const Window cal = AwaitTitled(d, "Calibration", 30);
  if (!cal) {
    Fail("client A's calibration window did not come up");
    exit(1);
  }
  /* Through (the second of the right column): its prompt comes up. */
  if (!ClickRightColumn(d, cal, 1)) Fail("no Through button in client A's window");
  const Window thru = AwaitTitled(d, "Through Cal", 10);
  if (!thru) Fail("client A's through prompt did not come up");
  pthread_create(&tb, NULL, SelfTestClient, &b);
  const Window diag = AwaitTitled(d, "Hardware Diagnostics", 15);
  if (!diag) {
    Fail("client B's self-test window did not come up");
    exit(1);
  }
  /* Start Tests (the leftmost of its lowest row): the tests' first prompt. */
  XRaiseWindow(d, diag);
  XFlush(d);
  SleepMs(300);
  if (!ClickLowestRow(d, diag, 0)) Fail("no Start Tests button in client B's window");
  Window cable = AwaitTitled(d, "Diagnostics", 15);
  if (!cable) Fail("client B's window took no click while client A's prompt was open");
  /* A's prompt answered, then A's window closed: A's call returns, B's
   * prompt still open. */
  if (thru) {
    XRaiseWindow(d, thru);
    XFlush(d);
    SleepMs(300);
    if (!ClickLowestRow(d, thru, 0)) Fail("no OK in client A's prompt");
  }
  double waited = Now();
  while (Titled(d, "Through Cal") && Now() - waited < 10) SleepMs(50);
  SleepMs(1500); /* the through's sweep */
  XRaiseWindow(d, cal);
  XFlush(d);
  SleepMs(300);
  if (!ClickLowestRow(d, cal, 1)) Fail("no Close button in client A's window");
  const double closed = Now();
  while (!a.returned && Now() - closed < 10) SleepMs(50);
  if (!a.returned) Fail("client A's call did not return when its window closed, client B's prompt open");
  else fprintf(stderr, "client A's call returned %.1f s after its window closed\n", a.returned - closed);
  if (!a.ok) Fail("client A's SelectCal did not answer OK");
  if (cable && !Titled(d, "Diagnostics")) Fail("client B's prompt went with client A's window");
  /* B's prompts answered as they come, then its window's Exit (Escape). */
  for (int k = 0; k < 2; ++k) {
    if (k > 0) cable = AwaitTitled(d, "Diagnostics", 30);
    if (!cable) {
      Fail("client B's prompt %d did not come up", k + 1);
      break;
    }
    XRaiseWindow(d, cable);
    XFlush(d);
    SleepMs(300);
    ClickLowestRow(d, cable, 0);
    waited = Now();
    while (Titled(d, "Diagnostics") == cable && Now() - waited < 10) SleepMs(50);
  }
  /* The run ends; Exit. */
  SleepMs(2000);
  XRaiseWindow(d, diag);
  XSetInputFocus(d, diag, RevertToParent, CurrentTime);
  XFlush(d);
  SleepMs(200);
  Key(d, XK_Escape);
  const double escaped = Now();
  while (!b.returned && Now() - escaped < 20) SleepMs(50);
  if (!b.returned) Fail("client B's call did not return when its window closed");
  else if (!b.ok) Fail("client B's tests did not complete");
  pthread_join(ta, NULL);
  if (b.returned) pthread_join(tb, NULL);
  XCloseDisplay(d);
}

/* Clicks the window's widest button. */
static int ClickWidestOnce(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 0;
  XImage* im = WindowPicture(d, w, &a);
  if (!im) return 0;
  Button buttons[64];
  const int n = FindButtons(im, buttons, 64);
  XDestroyImage(im);
  int best = -1;
  for (int k = 0; k < n; ++k)
    if (best < 0 || buttons[k].w > buttons[best].w) best = k;
  if (best < 0) return 0;
  Click(d, a.x + buttons[best].x + buttons[best].w / 2, a.y + buttons[best].y + buttons[best].h / 2);
  return 1;
}

static int ClickWidest(Display* d, Window w) {
  for (int tries = 0; tries < 100; ++tries) {
    if (ClickWidestOnce(d, w)) return 1;
    SleepMs(100);
  }
  return 0;
}

/* Client C: Synthan's generator window. */
static void* GeneratorWindowClient(void* arg) {
  Client* c = arg;
  int32_t found = 0;
  char* t = NULL;
  if (Synthan_CreateObject(SYNTHAN_PROGID, &c->object, &c->error) != KX52_OK ||
      Synthan_SigGen_01_vexa_FND(c->object, &found, &c->error) != KX52_OK || found <= 0) {
    Fail("client C: no generator: %s", c->error.description);
    c->measured = c->returned = Now();
    return NULL;
  }
  c->measured = Now();
  t = Text(c, Synthan_SigGen_01_vexa_ShowUI(c->object, &t, &c->error), t);
  c->ok = t && strcmp(t, "OK") == 0;
  free(t);
  c->returned = Now();
  return NULL;
}

/* The analyser's window on one client thread, the generator's on another:
 * each library's window delays nothing of the other's. */
static void TwoLibraries(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    Fail("no X display");
    return;
  }
  XSetErrorHandler(IgnoreXErrors);
  static Client a, c;
  kx52_object* own = NULL;
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &own, &err) == KX52_OK) kx52_release(own);
  pthread_t ta, tc;
  pthread_create(&ta, NULL, KitWindowClient, &a);
  const Window kit = AwaitTitled(d, "Calibration Kit Parameters", 30);
  if (!kit) {
    Fail("client A's kit window did not come up");
    exit(1);
  }
  const double cStarted = Now();
  pthread_create(&tc, NULL, GeneratorWindowClient, &c);
  const Window gen = AwaitTitled(d, "KX52-44-17 Signal generator utility", 20);
  if (!gen) Fail("client C's generator window did not come up while client A's was open");
  else fprintf(stderr, "client C's window came up %.1f s after it started\n", Now() - cStarted);
  if (!Titled(d, "Calibration Kit Parameters")) Fail("client A's window went when client C's came");
  XRaiseWindow(d, kit);
  XFlush(d);
  SleepMs(300);
  if (!ClickLowestRow(d, kit, 3)) Fail("no Close button in client A's window");
  const double closed = Now();
  while (!a.returned && Now() - closed < 10) SleepMs(50);
  if (!a.returned || !a.ok) Fail("client A's call did not answer when its window closed, client C's open");
  if (gen && !Titled(d, "KX52-44-17 Signal generator utility")) Fail("client C's window went with client A's");
  if (c.returned) Fail("client C's call returned with its window open");
  if (gen) {
    XRaiseWindow(d, gen);
    XFlush(d);
    SleepMs(300);
    if (!ClickWidest(d, gen)) Fail("no Close window button in client C's window");
  }
  const double closedC = Now();
  while (!c.returned && Now() - closedC < 10) SleepMs(50);
  if (!c.returned || !c.ok) Fail("client C's ShowUI did not answer OK when its window closed");
  pthread_join(ta, NULL);
  if (c.returned) pthread_join(tc, NULL);
  XCloseDisplay(d);
}

static void TwoClients(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    Fail("no X display");
    return;
  }
  XSetErrorHandler(IgnoreXErrors);
  static Client a, b;
  /* The main thread's own call: the library then ends its window thread
   * when main returns, before the statics go. */
  kx52_object* own = NULL;
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &own, &err) == KX52_OK) kx52_release(own);
  pthread_t ta, tb;
  pthread_create(&ta, NULL, KitWindowClient, &a);
  const Window kit = AwaitTitled(d, "Calibration Kit Parameters", 30);
  if (!kit) {
    Fail("client A's kit window did not come up");
    exit(1);
  }
  const double bStarted = Now();
  pthread_create(&tb, NULL, MeasuringClient, &b);
  /* B creates, opens, calibrates (its through's prompt answered OK),
   * measures and reads within seconds, A's window open. */
  const Window prompt = AwaitTitled(d, "Through Cal", 15);
  if (!prompt || !ClickLowestRow(d, prompt, 0)) Fail("client B's through prompt did not come up");
  while (!b.measured && Now() - bStarted < 30) SleepMs(50);
  fprintf(stderr, "client B measured %.1f s after it started, client A's window open\n", b.measured - bStarted);
  if (!b.measured || b.measured - bStarted > 15) Fail("client B waited on client A's window");
  if (a.returned) Fail("client A's call returned with its window open");
  /* B's window comes up beside A's: both open, both shown. */
  const Window diag = AwaitTitled(d, "Hardware Diagnostics", 15);
  if (!diag) Fail("client B's self-test window did not come up while client A's was open");
  if (!Titled(d, "Calibration Kit Parameters")) Fail("client A's window went when client B's came");
  /* A's window closed first, by its Close (the fourth of its lowest row):
   * A's call returns at once, B's window still open. */
  XRaiseWindow(d, kit);
  XFlush(d);
  SleepMs(300);
  if (!ClickLowestRow(d, kit, 3)) Fail("no Close button in client A's window");
  const double closed = Now();
  while (!a.returned && Now() - closed < 10) SleepMs(50);
  if (!a.returned) Fail("client A's call did not return when its window closed, client B's open");
  else fprintf(stderr, "client A's call returned %.1f s after its window closed\n", a.returned - closed);
  if (!a.ok) Fail("client A's SelectKit did not answer OK");
  if (diag && !Titled(d, "Hardware Diagnostics")) Fail("client B's window went with client A's");
  if (b.returned) Fail("client B's call returned with its window open");
  /* B's window closed by Escape (its Exit). */
  if (diag) {
    XRaiseWindow(d, diag);
    XSetInputFocus(d, diag, RevertToParent, CurrentTime);
    XFlush(d);
    SleepMs(200);
    Key(d, XK_Escape);
  }
  const double escaped = Now();
  while (!b.returned && Now() - escaped < 10) SleepMs(50);
  if (!b.returned) Fail("client B's call did not return when its window closed");
  if (!b.ok) Fail("client B's InsDiag raised an error");
  pthread_join(ta, NULL);
  if (b.returned) pthread_join(tb, NULL);
  XCloseDisplay(d);
}

/* A client whose main thread never calls the libraries: a second thread
 * shows a window of each and ends, and main returns with the objects alive.
 * Qt's warnings are fatal here, so a window thread still running while the
 * exiting thread destroys Qt's statics (a timer stopped from another thread,
 * then a crash in ~QApplication) fails the run. */
static void* WorkerOnlyClient(void* arg) {
  (void)arg;
  OpenVna();
  free(SelectKitWindow());
  OpenGenerator(1);
  free(ShowUi());
  return NULL;
}

/* The exit scenarios hold the end to no Qt warning: warnings are fatal, and
 * Qt's own about a missing runtime folder is not the end's. 0 without one. */
static int QuietEnd(void) {
  static char runtime[] = "/tmp/kx-window-client-XXXXXX";
  if (!mkdtemp(runtime)) {
    Fail("no runtime folder");
    return 0;
  }
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  setenv("QT_FATAL_WARNINGS", "1", 1);
  return 1;
}

/* QuietEnd, and this client's own connection to the display. */
static Display* QuietEndDisplay(void) {
  if (!QuietEnd()) return NULL;
  Display* d = XOpenDisplay(NULL);
  if (!d) Fail("no display");
  return d;
}

static void ExitFromWorker(void) {
  if (!QuietEnd()) return;
  pthread_t t;
  pthread_create(&t, NULL, WorkerOnlyClient, NULL);
  pthread_join(t, NULL);
}

/* A client that ends while a call's window is open and waits: its main
 * thread returns from main without an answer, and the process must still
 * exit (an alarm ends a process that hangs in its exit). */
static void* UnansweredKitClient(void* arg) {
  (void)arg;
  OpenVna();
  free(SelectKitWindow()); /* never answered */
  return NULL;
}

static void ExitWithWindowOpen(void) {
  /* Nor may the end print a Qt warning (fatal here). */
  Display* d = QuietEndDisplay();
  if (!d) return;
  pthread_t t;
  pthread_create(&t, NULL, UnansweredKitClient, NULL);
  pthread_detach(t);
  if (!AwaitTitled(d, "Calibration Kit Parameters", 30)) Fail("the kit window did not open");
  XCloseDisplay(d);
  alarm(30);
}

/* A worker calls exit(3) while another thread's kit window is open and a
 * third reads the instrument (an open reads its tables over the link): the
 * process ends with 3, without a crash or a Qt warning (fatal here). */
static void* ReadInstrumentForever(void* arg) {
  (void)arg;
  kx52_error e;
  memset(&e, 0, sizeof e);
  kx52_object* mine = NULL;
  int32_t sn = 0;
  if (TavrinLink_CreateObject(TAVRINLINK_PROGID, &mine, &e) != KX52_OK) return NULL;
  for (;;) TavrinLink_VNA_17R_FND(mine, &sn, &e);
  return NULL;
}

static volatile int kit_window_up = 0;

static void* ExitWhenWindowUp(void* arg) {
  (void)arg;
  while (!kit_window_up) SleepMs(20);
  SleepMs(300); /* the reader well into its open */
  exit(3);
  return NULL;
}

static void ExitFromWorkerWithWindowOpen(void) {
  Display* d = QuietEndDisplay();
  if (!d) return;
  pthread_t window, reader, exiter;
  pthread_create(&window, NULL, UnansweredKitClient, NULL);
  if (!AwaitTitled(d, "Calibration Kit Parameters", 30)) {
    Fail("the kit window did not open");
    return;
  }
  pthread_create(&reader, NULL, ReadInstrumentForever, NULL);
  pthread_create(&exiter, NULL, ExitWhenWindowUp, NULL);
  SleepMs(500);
  kit_window_up = 1;
  alarm(30);
  pthread_join(exiter, NULL);
  Fail("exit(3) returned");
}

/* A prompt stands open (a calibration step without a plan answers "Sweep
 * Not Set" in a message box, waiting for its OK) when the main thread or a
 * worker calls exit(6): the process ends with 6, without a crash or a Qt
 * warning (fatal here). */
static void* UnansweredPromptClient(void* arg) {
  (void)arg;
  OpenVna();
  free(MeasCalThru()); /* no plan: its prompt is never answered */
  return NULL;
}

static Window AnyViewable(Display* d) {
  Window root = DefaultRootWindow(d), parent, *children = NULL, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

static void* ExitSix(void* arg) {
  (void)arg;
  exit(6);
  return NULL;
}

static void ExitWithPromptOpen(int fromWorker) {
  Display* d = QuietEndDisplay();
  if (!d) return;
  pthread_t prompt, exiter;
  pthread_create(&prompt, NULL, UnansweredPromptClient, NULL);
  const double start = Now();
  while (!AnyViewable(d) && Now() - start < 30) SleepMs(50);
  if (!AnyViewable(d)) {
    Fail("the prompt did not open");
    return;
  }
  SleepMs(500); /* painted */
  alarm(30);
  if (!fromWorker) exit(6);
  pthread_create(&exiter, NULL, ExitSix, NULL);
  pthread_join(exiter, NULL);
  Fail("exit(6) returned");
}

int RunWindowScenario(const char* scenario) {
  scenario_name = scenario;
  memset(&err, 0, sizeof err);
  if (strcmp(scenario, "meascal") == 0) {
    /* The through's prompt: OK measures it. */
    OpenVna();
    SetPlan();
    const enum Pick picks[] = {kLeftmost};
    Windows(1, picks, NULL, "MeasCal(S21, THRU)", "OK", 10, MeasCalThru);
  } else if (strcmp(scenario, "selectkit") == 0) {
    /* The kit window, closed by its Close button (the fourth of its row). */
    OpenVna();
    const enum Pick picks[] = {3};
    Windows(1, picks, NULL, "SelectKit(?)", "OK", 10, SelectKitWindow);
  } else if (strcmp(scenario, "selectsiggen") == 0) {
    OpenVna();
    const enum Pick picks[] = {kKeyEscape};
    Windows(1, picks, NULL, "SelectSigGen", "returned", 10, SelectSigGenWindow);
  } else if (strcmp(scenario, "insdiag") == 0) {
    /* Start Tests; the two connection prompts; Exit. The run appends its
     * lines to the instrument's log in "C:\KX52-86-09". */
    OpenVna();
    SetPlan();
    const char* drive = getenv("KX52_DRIVE_C");
    char log[1024];
    snprintf(log, sizeof log, "%s/KX52-86-09/%04d-log.txt", drive ? drive : ".", (int)serial);
    remove(log);
    /* Escape for Exit, the cancel button: while the run ends, Start Tests
     * is disabled and the buttons of the row are not where they stand. */
    const enum Pick picks[] = {0, kLeftmost, kLeftmost, kKeyEscape};
    const int prompts[] = {0, 1, 1, 0};
    Windows(4, picks, prompts, "InsDiag", "Tests completed", 60, InsDiagWindow);
    FILE* f = fopen(log, "rb");
    char line[512] = "";
    if (!f || !fgets(line, sizeof line, f) || strcmp(line, "Diagnostics Tests Started. \r\n") != 0)
      Fail("no log line in %s", log);
    int lines = 1;
    while (f && fgets(line, sizeof line, f)) {
      ++lines;
      /* every stage passes on the healthy simulator */
      const size_t n = strlen(line);
      if (n < 4 || strcmp(line + n - 4, "OK\r\n") != 0) Fail("stage line %d reads \"%s\"", lines, line);
    }
    if (lines != 6) Fail("%d log lines, not 6", lines);
    if (f) fclose(f);
  } else if (strcmp(scenario, "selectcal") == 0) {
    /* The calibration window, closed by its Close button. */
    OpenVna();
    SetPlan();
    const enum Pick picks[] = {1};
    Windows(1, picks, NULL, "SelectCal(?)", "OK", 10, SelectCalWindow);
  } else if (strcmp(scenario, "selectcal-thru") == 0) {
    /* Through (S21 kind) with its prompt, Apply Cal, Close: S21 is then
     * calibrated. */
    OpenVna();
    SetPlan();
    /* Isolation, Through, Info and Close stand in the right column,
     * enabled. Apply Cal asks whether to go on without the isolation and
     * then closes the window. */
    const enum Pick picks[] = {kRightColumn - 1, kLeftmost, 0, kLeftmost};
    const int prompts[] = {0, 1, 2, 1};
    Windows(4, picks, prompts, "SelectCal(?) through and apply", "OK", 20, SelectCalWindow);
    char* t = NULL;
    if (TavrinLink_VNA_17R_GetInfo(vna, "CALTYPE", &t, &err) != KX52_OK || strcmp(t, "S21") != 0)
      Fail("the calibration in force is \"%s\", not S21", t ? t : "");
    free(t);
  } else if (strcmp(scenario, "selectcal-plan") == 0) {
    /* A calibration in force; in the window a new plan typed and entered
     * with Enter (the calibration not kept), the unknown-thru kind's load
     * prompt closed half measured (its question answered Yes), then the
     * S21 kind's through measured and applied. The plan and the calibration
     * in force are the ones entered. */
    OpenVna();
    SetPlan();
    const enum Pick ok[] = {kLeftmost};
    Windows(1, ok, NULL, "MeasCal(S21, THRU)", "OK", 10, MeasCalThru);
    char* t = NULL;
    if (TavrinLink_VNA_17R_AppCal(vna, "S21", &t, &err) != KX52_OK || strcmp(t, "OK") != 0)
      Fail("AppCal(S21): %s", t ? t : err.description);
    free(t);
    const enum Pick picks[] = {
        kTyped,           /* start 200, stop 1200, Enter */
        kRightmost,       /* "Keep existing Cal (interpolate new points)?" No */
        kRadioColumn - 5, /* "Non-insertable DUT (unknown thru cal)" */
        kRightColumn - 0, /* Load */
        kTopLeft,         /* "Port 1 Load, Port 2 Short" */
        kLeftmost,        /* its connection prompt: OK */
        kLeftmost,        /* Close, the pair "Port 1 Short, Port 2 Load" not measured */
        kLeftmost,        /* "Match load cal not complete. Exit anyway?" Yes */
        kRadioColumn - 1, /* "S21" */
        kRightColumn - 1, /* Through */
        kLeftmost,        /* its connection prompt: OK */
        0,                /* Apply Cal */
        kLeftmost,        /* "Isolation Not Done. Continue?" Yes: applied, the window closes */
    };
    const int prompts[] = {0, 1, 2, 0, 1, 1, 2, 1, 0, 0, 1, 2, 1};
    const char* keys[] = {"^a200\t^a1200\n", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    typedKeys = keys;
    Windows(13, picks, prompts, "SelectCal(?) plan, steps and apply", "OK", 60, SelectCalWindow);
    char* plan = Info("FREQPLAN");
    /* start, stop, step (Hz), points, level */
    if (!plan || strncmp(plan, "200000000,1200000000,10000000,101,", 34) != 0)
      Fail("the plan in force is \"%s\", not the one entered", plan ? plan : "");
    free(plan);
    char* kind = Info("CALTYPE");
    if (!kind || strcmp(kind, "S21") != 0) Fail("the calibration in force is \"%s\", not S21", kind ? kind : "");
    free(kind);
    char* cplan = Info("CFREQPLAN");
    if (!cplan || strncmp(cplan, "200000000,1200000000,10000000,101,", 34) != 0)
      Fail("the calibration was measured on \"%s\", not on the plan entered", cplan ? cplan : "");
    free(cplan);
    /* The attenuator between the ports: the calibrated S21 reads its 10 dB. */
    kx52_variant s21 = kx52_text("S21"), logmag = kx52_text("LOGMAG");
    t = NULL;
    if (TavrinLink_VNA_17R_Measure(vna, &s21, &t, &err) != KX52_OK || strcmp(t, "OK") != 0)
      Fail("Measure(S21): %s", t ? t : err.description);
    free(t);
    for (int point = 1; point <= 101; point += 50) {
      kx52_variant n = kx52_i2((int16_t)point);
      t = NULL;
      if (TavrinLink_VNA_17R_GetData(vna, &s21, &logmag, &n, &t, &err) != KX52_OK) {
        Fail("GetData(S21, LOGMAG, %d): %s", point, err.description);
        continue;
      }
      const char* comma = strchr(t, ','); /* frequency, value */
      const double db = comma ? atof(comma + 1) : 0;
      /* A response calibration leaves the port matches uncorrected: the
       * simulated instrument's are -15 dB at worst (0.178), so the thru it
       * was calibrated on and the matched attenuator differ by the factor
       * (1 - Es El) / (1 - Es El S21^2), at most 20 log(1 + 0.9 * 0.0316),
       * 0.25 dB. */
      if (db < -10.3 || db > -9.7) Fail("S21 at point %d reads %s dB, not -10 dB", point, t);
      free(t);
    }
  } else if (strcmp(scenario, "showui") == 0) {
    OpenGenerator(1);
    const enum Pick picks[] = {kWidest};
    Windows(1, picks, NULL, "ShowUI", "OK", 10, ShowUi);
  } else if (strcmp(scenario, "clearfplan-absent") == 0) {
    /* No generator: "No instrument detected", Retry/Cancel; Cancel gives up. */
    OpenGenerator(0);
    const enum Pick picks[] = {kRightmost};
    Windows(1, picks, NULL, "ClearFPlan", "OK", 10, ClearPlan);
  } else if (strcmp(scenario, "clearfplan-unattended") == 0) {
    OpenGenerator(0);
    const double start = Now();
    char* answer = ClearPlan();
    const double took = Now() - start;
    if (!answer || strcmp(answer, "OK") != 0) Fail("ClearFPlan answered \"%s\"", answer ? answer : "");
    /* At once, as the other unattended calls: no retry waits for anyone
     * (the bound leaves room for a loaded machine). */
    if (took > 5.0) Fail("ClearFPlan took %.1f s", took);
    free(answer);
  } else if (strcmp(scenario, "unattended") == 0 || strcmp(scenario, "unattended-but-tests") == 0) {
    /* KX52_UI=auto: no window waits for a click. InsDiag runs its tests
     * (the simulated operator connects the cable when asked) and says they
     * completed; every other window closes at once as its Close or Exit
     * does. Each call answers within seconds, the tests' run within its
     * own time. */
    OpenVna();
    SetPlan();
    Unattended("SelectCal(?)", "Calibration", "OK", 5, SelectCalWindow);
    Unattended("SelectKit(?, 1)", "Calibration Kit Parameters", "OK", 5, SelectKitWindow);
    Unattended("SelectSigGen", "Signal Generator", "returned", 5, SelectSigGenWindow);
    Unattended("SaveCal(?)", "Save / Load calibration", "OK", 5, SaveCalWindow);
    Unattended("LoadCal(?)", "Save / Load calibration", "OK", 5, LoadCalWindow);
    Unattended("SelectSaveMeas", "Save Measurements", "returned", 5, SelectSaveMeasWindow);
    Unattended("SelectP1dB", "P1dB Utility", "returned", 5, SelectP1dBWindow);
    Unattended("SelectAMPM", "AM to PM Utility", "returned", 5, SelectAMPMWindow);
    Unattended("SelectMixerFrm", "Mixer measurements selection", "returned", 5, SelectMixerWindow);
    /* The tests' run takes about 17 s on the simulator; the other hosts
     * leave it to the first. */
    if (strcmp(scenario, "unattended") == 0)
      Unattended("InsDiag", "Hardware Diagnostics", "Tests completed", 60, InsDiagWindow);
    OpenGenerator(1);
    Unattended("ShowUI", "KX52-44-17 Signal generator utility", "OK", 5, ShowUi);
  } else if (strcmp(scenario, "two-clients") == 0) {
    /* Two client threads, each with its own object: a window open on one
     * delays nothing of the other, and both windows are open at once. */
    TwoClients();
  } else if (strcmp(scenario, "two-libraries") == 0) {
    TwoLibraries();
  } else if (strcmp(scenario, "two-clients-prompts") == 0) {
    TwoClientsPrompts();
  } else if (strcmp(scenario, "exit-with-window-open") == 0) {
    ExitWithWindowOpen();
  } else if (strcmp(scenario, "exit-from-worker-window-open") == 0) {
    ExitFromWorkerWithWindowOpen();
  } else if (strcmp(scenario, "exit-with-prompt-open") == 0) {
    ExitWithPromptOpen(0);
  } else if (strcmp(scenario, "exit-from-worker-with-prompt-open") == 0) {
    ExitWithPromptOpen(1);
  } else if (strcmp(scenario, "exit-from-worker") == 0) {
    ExitFromWorker();
  } else if (strcmp(scenario, "exit-after-failure") == 0) {
    /* Failed file methods, then the end of main with the objects alive. */
    char* t = NULL;
    OpenVna();
    if (TavrinLink_VNA_17R_SelectKit(vna, "/nonexistent/kit.ckt", 1, &t, &err) == KX52_OK) free(t);
    t = NULL;
    kx52_variant proc = kx52_text("/proc/kit.ckt"), none = kx52_text(NULL);
    if (TavrinLink_VNA_17R_SaveKit(vna, &proc, 1, &t, &err) == KX52_OK) free(t);
    t = NULL;
    if (TavrinLink_VNA_17R_LoadCal(vna, &none, &t, &err) == KX52_OK) free(t);
    char* huge = malloc(1 << 20); /* a 1 MiB name */
    memset(huge, 'a', (1 << 20) - 1);
    huge[(1 << 20) - 1] = 0;
    kx52_variant long_name = kx52_text(huge);
    t = NULL;
    if (TavrinLink_VNA_17R_LoadCal(vna, &long_name, &t, &err) == KX52_OK) free(t);
    free(huge);
    OpenGenerator(1);
    t = NULL;
    if (Synthan_SigGen_01_vexa_ReadFplan(gen, "/nonexistent/plan.txt", &t, &err) == KX52_OK) free(t);
  } else {
    Fail("no scenario %s", scenario);
  }
  fprintf(stderr, "%s: %s\n", scenario, failures ? "FAILED" : "passed");
  return failures ? 1 : 0;
}
