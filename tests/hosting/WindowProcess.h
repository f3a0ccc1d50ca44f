#pragma once

// Xlib's own types, without its macros (they clash with gtest's names when included first).
struct _XDisplay;

namespace hosting
{
// The process that put up an X window, from its _NET_WM_PID; 0 when it does not say.
int windowProcess (_XDisplay* display, unsigned long window);
} // namespace hosting
