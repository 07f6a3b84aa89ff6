#!/usr/bin/env python3
"""Watches a window for the visible bell: a band of rows shown inverted, then as before.

Usage: watch_flash.py WINDOW_ID MILLISECONDS REPORT_FILE

Creates REPORT_FILE.ready once the baseline is taken: the key that should ring
the bell is pressed after that.

Takes the picture of a strip at the window's left edge (the labels, never the
caret) as the baseline, then again and again for the time given; afterwards
finds the frames in which whole rows of the strip are the baseline inverted,
and checks that those rows are back as they were in the last frame. Writes one
line about what it saw to REPORT_FILE; exits 0 when the band flashed and came
back, 1 when not, 2 when the window cannot be read.
"""
import ctypes
import sys
import time

STRIP_WIDTH = 100  # pixels from the left edge: the margin and the row's label
MIN_ROWS = 6       # a flash inverts at least this many pixel rows at once


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int),
                ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]


def main():
    window, duration, report = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    # The time runs from the baseline on.
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                         ctypes.POINTER(XWindowAttributes)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    attributes = XWindowAttributes()
    if not display or not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        open(report, "w").write("cannot read the window\n")
        return 2
    width, height = min(STRIP_WIDTH, attributes.width), attributes.height

    def grab():
        image = x11.XGetImage(display, window, 0, 0, width, height, 0xFFFFFFFF, 2)
        if not image:
            return None
        img = image.contents
        if img.bits_per_pixel != 32:
            return None
        raw = ctypes.string_at(img.data, img.bytes_per_line * height)
        rows = []
        for y in range(height):
            row = bytearray(raw[y * img.bytes_per_line:y * img.bytes_per_line + width * 4])
            row[3::4] = bytes(width)  # the pad byte carries no colour
            rows.append(bytes(row))
        x11.XFree(img.data)
        x11.XFree(image)
        return rows

    start = time.monotonic()
    baseline = grab()
    if baseline is None:
        open(report, "w").write("cannot read the window's pixels\n")
        return 2
    open(report + ".ready", "w").close()
    frames = []
    while (time.monotonic() - start) * 1000 < duration:
        frames.append((time.monotonic() - start, grab()))
        time.sleep(0.002)

    inverted_baseline = []
    for row in baseline:
        inv = bytearray(b ^ 0xFF for b in row)
        inv[3::4] = bytes(width)
        inverted_baseline.append(bytes(inv))

    flashed = []  # (time, inverted rows) of the frames that show the flash
    for t, rows in frames:
        if rows is None:
            continue
        inverted = [y for y in range(height) if rows[y] == inverted_baseline[y]
                    and rows[y] != baseline[y]]
        if len(inverted) >= MIN_ROWS:
            flashed.append((t, inverted))
    if not flashed:
        changed = max((sum(1 for y in range(height) if rows and rows[y] != baseline[y])
                       for _, rows in frames), default=0)
        open(report, "w").write(f"no frame of {len(frames)} showed rows inverted"
                                f" (at most {changed} rows changed)\n")
        return 1
    band = flashed[0][1]
    last = frames[-1][1]
    changed = [y for y in band if last is None or last[y] != baseline[y]]
    seen_ms = (flashed[-1][0] - flashed[0][0]) * 1000
    line = (f"rows {band[0]}-{band[-1]} inverted in {len(flashed)} of {len(frames)} frames"
            f" (over {seen_ms:.0f} ms); {len(changed)} of them not back at the end\n")
    open(report, "w").write(line)
    return 0 if not changed and frames[-1][0] > flashed[-1][0] else 1


if __name__ == "__main__":
    sys.exit(main())
