#pragma once

// Views of the snapshot program (tessivane_snapshots <folder> [view ...]).
//
// Each area registers its own views from its own source file, tools/snapshots/Views<Area>.cpp
// (CMake picks up every .cpp here), so no shared table is edited:
//
//     #include "SnapshotView.h"
//     namespace
//     {
//     const snapshots::Registrar registrar {
//         { "topbar-menu",                        // name: writes <folder>/topbar-menu.png
//           { 945, 770 },                         // editor size: 945 x 770, 864 x 704 or 1080 x 880
//           snapshots::Set::demo,                 // Set::none, or Set::demo: the first demo set and its
//                                                 // mood are loaded (and drawn) before setup runs
//           [] (snapshots::Context& c) {          // setup: bring the editor into the view's state
//               c.click (*topBarButton, ...);     //   (find children, click, open popups ...)
//               return true;                      //   false: the view failed (the run goes on)
//           },
//           [] (snapshots::Context& c) {          // condition (optional): the state is drawn; the
//               return popupIsShowing();          //   program waits on it before it takes the picture
//           } },
//     };
//     }
//
// The picture is the editor with every other visible window of the program painted over it at its
// place on the screen (popups, call-out boxes, dialogs opened beside the editor), on the editor's
// background colour. A view may instead capture a component of its own (Context::capture), e.g. a
// sheet of widgets; such a sheet is put on the desktop beside the editor by Context::openBeside.
// A view with realPage runs the real page helper (WebKit in a process of its own) against the
// local content service, and its picture is grabbed from the X server, as the page is a window of
// that other process; the other views run a stand-in helper that draws nothing.
//
// The program runs with a scratch HOME, the demo library as the download location, the local
// content service on 127.0.0.1 as "customUrl"/"customUrlApi". Each view gets a fresh processor (no
// set loaded, nothing remembered from the views before it) that a thread of its own drives with
// processBlock at 48 kHz / 512 frames.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

class AudioPluginAudioProcessor;

namespace snapshots
{
enum class Set
{
    none,
    demo,
};

class Context
{
public:
    virtual ~Context() = default;

    virtual AudioPluginAudioProcessor& processor() = 0;
    virtual juce::AudioProcessorEditor& editor() = 0;

    // The ids of the demo library's sets, in its order.
    virtual juce::StringArray demoSetIds() const = 0;

    // Loads a demo set (the first when the id is empty) as the set selector would, then its mood,
    // and waits until both are active. False when either fails or times out.
    virtual bool loadDemoSet (const juce::String& kitId = {}) = 0;

    // Puts a component on the desktop as a window of its own, at this offset from the editor's
    // top-left corner (a popup, a dialog, a sheet); the component stays owned by the caller and
    // must outlive the view (keep it in a static or capture(); the program removes it from the
    // desktop after the picture).
    virtual void openBeside (juce::Component& component, juce::Point<int> offsetFromEditor) = 0;

    // Takes the picture of this component alone (and of no other window) instead of the editor.
    // The context keeps the component alive until the picture is written.
    virtual void capture (std::unique_ptr<juce::Component> component) = 0;

    // Keeps a component of the view alive until the view ends; it goes before the view's
    // processor, so it may refer to it.
    virtual void keepForView (std::unique_ptr<juce::Component> component) = 0;

    // Runs the message loop until the condition holds or the time-out passes; reports and returns
    // false when it did not hold. Never a fixed sleep.
    virtual bool waitUntil (const std::function<bool()>& condition, const juce::String& what, int timeoutMs = 10000) = 0;

    // Mouse events through a component's window (moves the real pointer too).
    virtual void moveMouseTo (juce::Component& target, juce::Point<int> position) = 0;
    virtual void click (juce::Component& target, juce::Point<int> position) = 0;

    // Lets pending repaints and async calls run (the message loop until it is idle, briefly).
    virtual void settle() = 0;

    // What the X server shows in this area of the screen (other processes' windows included).
    virtual juce::Image grabScreen (juce::Rectangle<int> screenArea) = 0;
};

struct View
{
    juce::String name;
    juce::Rectangle<int> editorSize { 945, 770 };
    Set set = Set::none;
    std::function<bool (Context&)> setup;
    std::function<bool (Context&)> condition;
    bool realPage = false;
};

// Every registered view, in registration order (file order is unspecified; the list is sorted by name).
std::vector<View>& registry();

struct Registrar
{
    Registrar (std::initializer_list<View> views);
};

// Finds a component of the type under the root, depth first.
template <typename ComponentType>
ComponentType* findChild (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            return typed;
        if (auto* found = findChild<ComponentType> (*child))
            return found;
    }
    return nullptr;
}
} // namespace snapshots
