#!/usr/bin/env python3
"""The README's picture of the main window, drawn by the program itself.

Run by scripts/screenshot under its own X server (1024 x 768, the size the
main window is laid out for): starts Tavrin on the simulator with an empty
data folder, waits for its main window, presses START as a hand would
(XTest), lets it sweep, and saves the window's pixels as a PNG.

    screenshot.py TAVRIN OUTPUT.png
"""
import ctypes
import ctypes.util
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

CAPTION = b"KX52-86-17R ZID Idirazu"
# START's centre in the main window at 1024 x 768: the "Measurement" frame
# at (360, 8280) twips below the menu bar, the button at (240, 480) in it,
# 960 twips square, 15 twips a pixel (program/layoutscale.cpp).
MENU_BAR = 18
START_X = (360 + 240 + 960 // 2) // 15
START_Y = MENU_BAR + (8280 + 480 + 960 // 2) // 15

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_ulong)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
ZPIXMAP = 2
VIEWABLE = 2


def main_window(display):
    """The viewable top-level window with the main window's caption."""
    root = x11.XDefaultRootWindow(display)
    parent, rootret = ctypes.c_ulong(), ctypes.c_ulong()
    children = ctypes.POINTER(ctypes.c_ulong)()
    count = ctypes.c_uint()
    if not x11.XQueryTree(display, root, ctypes.byref(rootret), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return None
    found = None
    for i in range(count.value):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, children[i], ctypes.byref(name)) and name.value:
            title = name.value
            x11.XFree(name)
            attributes = XWindowAttributes()
            x11.XGetWindowAttributes(display, children[i], ctypes.byref(attributes))
            if title == CAPTION and attributes.map_state == VIEWABLE:
                found = children[i]
    if children:
        x11.XFree(children)
    return found


def grab(display, window):
    """The window's pixels as rows of RGB bytes."""
    attributes = XWindowAttributes()
    x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    w, h = attributes.width, attributes.height
    image = x11.XGetImage(display, window, 0, 0, w, h, ctypes.c_ulong(-1).value, ZPIXMAP)
    if not image:
        sys.exit("screenshot: the window's pixels could not be read")
    im = image.contents
    if im.bits_per_pixel != 32:
        sys.exit("screenshot: a %d-bit screen; run on a 24-bit one" % im.bits_per_pixel)
    raw = ctypes.string_at(im.data, im.bytes_per_line * h)
    rows = []
    for y in range(h):
        line = raw[y * im.bytes_per_line:y * im.bytes_per_line + 4 * w]
        rgb = bytearray(3 * w)
        rgb[0::3] = line[2::4]  # little-endian BGRX
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    return w, h, rows


def pixel(picture, x, y):
    w, h, rows = picture
    return rows[y][3 * x:3 * x + 3]


def write_png(path, w, h, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    data = b"".join(b"\x00" + r for r in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


def click(display, window, x, y):
    root = x11.XDefaultRootWindow(display)
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, root, x, y, ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
    xtst.XTestFakeMotionEvent(display, -1, rx.value, ry.value, 0)
    x11.XFlush(display)
    time.sleep(0.2)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    x11.XFlush(display)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tavrin, output = sys.argv[1], os.path.abspath(sys.argv[2])
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("screenshot: no X display")
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, KX52_DATA_DIR=os.path.join(home, "data"), KX52_DEVICE="sim",
                   KX52_SIM_DUT="bandpass", QT_QPA_PLATFORM="xcb")
        env.pop("KX52_UI", None)
        program = subprocess.Popen([tavrin], env=env)
        try:
            deadline = time.time() + 120
            window = None
            while window is None and time.time() < deadline and program.poll() is None:
                time.sleep(0.5)
                window = main_window(display)
            if window is None:
                sys.exit("screenshot: the main window did not come up")
            time.sleep(10)  # the start-up's restore and first redraw
            before = pixel(grab(display, window), START_X, START_Y + 20)
            click(display, window, START_X, START_Y)
            time.sleep(10)  # some sweeps of the default plan
            picture = grab(display, window)
            # A running sweep paints START's face (below its caption) in the
            # active colour.
            if pixel(picture, START_X, START_Y + 20) == before:
                sys.exit("screenshot: START did not take the click (has the layout moved?)")
            write_png(output, *picture)
        finally:
            program.terminate()
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
    print(output)


if __name__ == "__main__":
    main()
