#!/usr/bin/env python3
"""Waits until a window manager manages the display in $DISPLAY.

Proof of a working window manager: a probe window gets reparented into a frame. (An atom
or a selection can appear while the manager is still starting and about to die, e.g. on a
missing font.) Exit 0 when managed, 3 when the manager process died, 4 on time-out,
5 when the display cannot be opened.
Usage: wait-for-wm.py WM_PID TIMEOUT_SECONDS
"""
import ctypes
import ctypes.util
import os
import sys
import time

REPARENT_NOTIFY = 21
STRUCTURE_NOTIFY_MASK = 1 << 17


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie is dead for our purpose.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def main():
    wm_pid, timeout = int(sys.argv[1]), float(sys.argv[2])
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                      ctypes.c_ulong]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCheckTypedWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p]
    x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    dpy = x.XOpenDisplay(None)
    if not dpy:
        return 5
    win = x.XCreateSimpleWindow(dpy, x.XDefaultRootWindow(dpy), 0, 0, 16, 16, 0, 0, 0)
    x.XSelectInput(dpy, win, STRUCTURE_NOTIFY_MASK)
    x.XMapWindow(dpy, win)
    x.XFlush(dpy)
    event = ctypes.create_string_buffer(192)  # sizeof(XEvent)
    deadline = time.monotonic() + timeout
    status = 4
    while time.monotonic() < deadline:
        if x.XCheckTypedWindowEvent(dpy, win, REPARENT_NOTIFY, event):
            status = 0
            break
        if not alive(wm_pid):
            status = 3
            break
        time.sleep(0.02)
    x.XDestroyWindow(dpy, win)
    x.XCloseDisplay(dpy)
    return status


if __name__ == "__main__":
    sys.exit(main())
