/*
 * Reads an X window's _NET_WM_PID property to find the process that put it up, and returns 0 when
 * the property is missing or malformed.
 */
#include "WindowProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace hosting
{
int windowProcess (_XDisplay* display, unsigned long window)
{
    const auto property = XInternAtom (display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    if (XGetWindowProperty (display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr)
    {
        // Only a single 32-bit CARDINAL counts, and Xlib returns format-32 items as longs, which
        // is why the data is read as an unsigned long.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = (int) *reinterpret_cast<unsigned long*> (data);
        XFree (data);
    }
    return pid;
}
} // namespace hosting
