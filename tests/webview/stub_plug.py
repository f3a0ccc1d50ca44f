"""The stub helper's "plug" mode: a plain X window stands in for the helper's GtkPlug.

It speaks the helper's lines for the page's window: "ready" with the window, "show" sets the
XEmbed mapped flag and answers "shown", "hide" unmaps the window, clears the flag and answers
"hidden". Every XEmbed message the window receives is logged as "xembed <opcode> <data1>";
for XEMBED_EMBEDDED_NOTIFY (opcode 0) data1 is the embedder's window.
"""
import ctypes
import ctypes.util
import json
import os
import select

xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
xlib.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]

CLIENT_MESSAGE = 33


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def run(send, log):
    display = xlib.XOpenDisplay(None)
    if not display:
        log("no display")
        return
    window = xlib.XCreateSimpleWindow(display, xlib.XDefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0x336699)
    xembed = xlib.XInternAtom(display, b"_XEMBED", False)
    info_atom = xlib.XInternAtom(display, b"_XEMBED_INFO", False)

    def set_mapped(mapped):
        info = (ctypes.c_long * 2)(0, 1 if mapped else 0)
        xlib.XChangeProperty(display, window, info_atom, info_atom, 32, 0, info, 2)

    set_mapped(False)
    xlib.XSync(display, False)
    log("plug %d" % window)
    send({"type": "ready", "plug": window})

    def drain():
        event = Event()
        while xlib.XPending(display):
            xlib.XNextEvent(display, ctypes.byref(event))
            if event.type == CLIENT_MESSAGE and event.xclient.message_type == xembed:
                log("xembed %d %d" % (event.xclient.l[1], event.xclient.l[3]))

    pending = b""
    stdin = 0
    while True:
        drain()
        ready, _, _ = select.select([stdin, xlib.XConnectionNumber(display)], [], [])
        if stdin not in ready:
            continue
        chunk = os.read(stdin, 65536)
        if not chunk:
            return
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            log(line.decode())
            message = json.loads(line)
            kind = message.get("type")
            if kind == "load":
                send({"type": "load-started", "url": message.get("url", "")})
                send({"type": "load-finished", "url": message.get("url", "")})
            elif kind == "show":
                set_mapped(True)
                xlib.XSync(display, False)
                send({"type": "shown"})
            elif kind == "hide":
                xlib.XUnmapWindow(display, window)
                set_mapped(False)
                xlib.XSync(display, False)
                send({"type": "hidden"})
            elif kind == "exit":
                return
