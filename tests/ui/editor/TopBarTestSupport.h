#pragma once

#include "support/ContentBuilder.h"
#include "support/TestEnvironment.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/VersionUpdater.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/MainViewActions.h"
#include "ui/editor/TopBarComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace topbar_testing
{
// Stands in for the main view: records what the bar asks of it.
class RecordingMainView : public MainViewActions,
                          public juce::Component
{
public:
    std::vector<std::string> calls;

    void showDownloadedSets() override { calls.push_back ("downloaded"); }
    void showBrowseAt (const juce::String& url) override { calls.push_back ("browse " + url.toStdString()); }
    void showOnboarding() override { calls.push_back ("onboarding"); }
    juce::Component& getDialogParent() override { return *this; }
};

// The one look and feel of the process, as the editor installs it.
inline void installLookAndFeel()
{
    static CustomLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

// A desktop window holding one component at a screen position, given X focus so popups
// stay open (JUCE closes a call-out box when no window of the process has focus).
class TestWindow : public juce::Component
{
public:
    TestWindow (juce::Component& content, juce::Rectangle<int> screenBounds)
    {
        setOpaque (true);
        addAndMakeVisible (content);
        setBounds (screenBounds);
        content.setBounds (getLocalBounds());
        // Not managed by the window manager, so it stays exactly where it is put (twm would
        // move it by its border width some time later).
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        toFront (true);
        testing_support::pumpUntil ([this] { return getPeer() != nullptr && getPeer()->isFocused(); }, 20000);
    }

    ~TestWindow() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF10151E)); }
};

// Sends a button event through the peer of the window under a screen point, the way the X
// event loop hands one on (Xvfb has no way to press a button without XTest).
inline bool sendButton (juce::Point<int> screenPoint, bool down)
{
    auto* target = juce::Desktop::getInstance().findComponentAt (screenPoint);
    if (target == nullptr)
        return false;
    auto* peer = target->getPeer();
    if (peer == nullptr)
        return false;
    const auto local = peer->globalToLocal (screenPoint.toFloat());
    const auto mods = down ? juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
    return true;
}

// Moves the X pointer (what JUCE asks the server when it checks where the mouse is) and
// reports the motion through the window's peer, as the X event loop does.
inline void moveMouse (juce::Point<int> screenPoint)
{
    juce::Desktop::setMousePosition (screenPoint);
    sendButton (screenPoint, false);
    testing_support::pumpMessages (20);
}

inline void press (juce::Point<int> screenPoint)
{
    moveMouse (screenPoint);
    sendButton (screenPoint, true);
    testing_support::pumpMessages (10);
}

inline void release (juce::Point<int> screenPoint)
{
    sendButton (screenPoint, false);
    testing_support::pumpMessages (30);
}

inline void click (juce::Point<int> screenPoint)
{
    press (screenPoint);
    release (screenPoint);
}

inline void click (juce::Component& c)
{
    click (c.getScreenBounds().getCentre());
}

// A download folder for the processor, set in the settings before it is made.
inline juce::File makeDownloadFolder()
{
    auto folder = testing_support::makeTempFolder ("downloads");
    Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, folder.getFullPathName());
    return folder;
}

// Writes a kit whose ".meta" file carries the given modification time.
inline void writeKit (const juce::File& folder, const std::string& id, const std::string& name, juce::int64 modifiedMs)
{
    content_builder::KitBuilder builder (id, name);
    builder.write (folder);
    builder.metaFile (folder).setLastModificationTime (juce::Time (modifiedMs));
}

inline juce::CallOutBox* findOpenCallOutBox()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            if (box->isVisible())
                return box;
    return nullptr;
}

// True once no call-out box is left on the desktop, hidden ones included: a dismissed box hides
// at once and goes a moment later, and only then is its button let go.
inline bool noCallOutBoxLeft()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
            return false;
    return true;
}

inline int countVisibleCallOutBoxes()
{
    int n = 0;
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            n += box->isVisible() ? 1 : 0;
    return n;
}

// The bar as the main view holds it, in a window at the editor's default top-bar size.
struct TopBarFixture
{
    explicit TopBarFixture (juce::Rectangle<int> screenBounds = { 100, 100, 681, 38 },
                            const juce::String& versionUrl = "http://127.0.0.1:9/none")
        : versionUpdater (versionUrl)
    {
        installLookAndFeel();
        processor = std::make_unique<AudioPluginAudioProcessor>();
        testing_support::pumpMessages (30);
        bar = std::make_unique<TopBarComponent> (*processor, versionUpdater, mainView);
        bar->onBrowseClicked = [this] { ++browseClicks; };
        // The X pointer stays wherever an earlier test left it: park it away from the window, so
        // that mapping the window under it sends no real enter or motion events.
        juce::Desktop::setMousePosition (screenBounds.getBottomRight() + juce::Point<int> (300, 500));
        window = std::make_unique<TestWindow> (*bar, screenBounds);
    }

    ~TopBarFixture()
    {
        window.reset();
        bar.reset();
        testing_support::pumpMessages (30);
        processor.reset();
        testing_support::pumpMessages (30);
    }

    void closeWindow()
    {
        window.reset();
        bar.reset();
    }

    std::unique_ptr<AudioPluginAudioProcessor> processor;
    VersionUpdater versionUpdater;
    RecordingMainView mainView;
    std::unique_ptr<TopBarComponent> bar;
    std::unique_ptr<TestWindow> window;
    int browseClicks = 0;
};
} // namespace topbar_testing
