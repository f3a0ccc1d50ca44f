#include "webview/ForeignWindowErrors.h"

// JUCE's own X display, to collect the errors of an embedding's clean-up.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace
{
// The last windows handed out by helpers; an error names one of them or is not ours.
constexpr std::size_t rememberedWindows = 64;
std::array<std::atomic<unsigned long>, rememberedWindows> windows {};
std::atomic<std::size_t> nextSlot { 0 };

XErrorHandler previousHandler = nullptr;
int watchers = 0; // message thread only
std::atomic<int> ignoringAll { 0 };

bool isJucesConnection (Display* display)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && display != nullptr && windowSystem->getDisplay() == display;
}

int handleError (Display* display, XErrorEvent* event)
{
    if (ignoringAll.load() > 0 || isJucesConnection (display))
        return 0;
    const auto id = event->resourceid;
    if (id != 0 && std::any_of (windows.begin(), windows.end(), [id] (const auto& w) { return w.load() == id; }))
        return 0;
    return previousHandler != nullptr ? previousHandler (display, event) : 0;
}

using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

// libX11 is loaded by JUCE at run time; the plug-in links no X library of its own.
SetErrorHandler findSetErrorHandler()
{
    for (const auto* name : { "libX11.so.6", "libX11.so" })
        if (auto* library = ::dlopen (name, RTLD_LAZY | RTLD_NOLOAD))
            if (auto* symbol = ::dlsym (library, "XSetErrorHandler"))
                return reinterpret_cast<SetErrorHandler> (symbol);
    return nullptr;
}
} // namespace

void ForeignWindowErrors::watch (unsigned long window)
{
    if (window != 0)
        windows[nextSlot++ % rememberedWindows].store (window);

    if (watchers++ == 0)
        if (auto setHandler = findSetErrorHandler())
            previousHandler = setHandler (handleError);
}

void ForeignWindowErrors::release()
{
    if (watchers == 0 || --watchers > 0)
        return;

    if (auto setHandler = findSetErrorHandler())
    {
        const auto current = setHandler (previousHandler);
        // Someone installed a handler over ours meanwhile: leave theirs in place.
        if (current != handleError)
            setHandler (current);
    }
    previousHandler = nullptr;
}

void ForeignWindowErrors::ignoringAllErrors (const std::function<void()>& work)
{
    watch (0);
    ++ignoringAll;
    work();
    // Errors arrive with the replies: make the server answer everything sent so far.
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
            juce::X11Symbols::getInstance()->xSync (display, False);
    --ignoringAll;
    release();
}
