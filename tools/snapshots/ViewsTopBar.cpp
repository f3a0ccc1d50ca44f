#include "SnapshotView.h"

#include "online/ContentUpdaterSubsystem.h"
#include "online/VersionUpdater.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/MainContentComponent.h"
#include "ui/editor/MainViewActions.h"
#include "ui/editor/TopBarComponent.h"

#include <memory>

// The top bar, its two selectors' popups and its two menus. Popups are desktop windows: the
// picture shows each box beside the editor where it opened.
namespace
{
// Stands in for the main view while the editor has no top bar of its own in place.
struct StandInView : MainViewActions
{
    juce::Component parent;
    void showDownloadedSets() override {}
    void showBrowseAt (const juce::String&) override {}
    void showOnboarding() override {}
    juce::Component& getDialogParent() override { return parent; }
};

struct StandIn
{
    StandInView view;
    VersionUpdater updater { "http://127.0.0.1:9/none" };
    // Made for one view and kept by it: it refers to that view's processor.
    juce::Component::SafePointer<TopBarComponent> bar;
};

StandIn& standIn()
{
    static StandIn s;
    return s;
}

// Views run one after another in one process: each starts from a plain bar with no dot.
TopBarComponent* reset (TopBarComponent* bar)
{
    ContentUpdaterSubsystem::sendContentWasUpdated();
    for (juce::Button* b : { (juce::Button*) &bar->getHelpButton(), (juce::Button*) &bar->getSettingsButton(), (juce::Button*) &bar->getBrowseButton() })
        b->setState (juce::Button::buttonNormal);
    return bar;
}

// The editor's own top bar, or, while the editor hides it (offline, update screens), one placed
// under the editor at the editor's top-bar size.
TopBarComponent* topBar (snapshots::Context& c)
{
    if (auto* bar = snapshots::findChild<TopBarComponent> (c.editor()); bar != nullptr && bar->isShowing())
        return reset (bar);
    auto& s = standIn();
    if (s.bar == nullptr)
    {
        auto bar = std::make_unique<TopBarComponent> (c.processor(), s.updater, s.view);
        bar->onBrowseClicked = [] {};
        bar->setSize (681, 38);
        bar->setOpaque (false);
        s.bar = bar.get();
        c.keepForView (std::move (bar));
    }
    c.openBeside (*s.bar, { 132, c.editor().getHeight() + 12 });
    return reset (s.bar.getComponent());
}

juce::CallOutBox* openBox()
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            if (box->isVisible())
                return box;
    return nullptr;
}

bool clickOpen (snapshots::Context& c, juce::Component& button)
{
    c.click (button, button.getLocalBounds().getCentre());
    return c.waitUntil ([] { return openBox() != nullptr; }, "the popup to open");
}

bool showKeyMenu (snapshots::Context& c, const Key& key)
{
    auto* bar = topBar (c);
    if (bar == nullptr)
        return false;
    c.processor().getDawBridge().setCustomKey (key);
    if (! c.waitUntil ([bar, key] { return bar->getKeyComboBox().getSelectedEntry().key == key; }, "the key to arrive"))
        return false;
    return clickOpen (c, bar->getKeyComboBox());
}

void announcePendingUpdate()
{
    ContentUpdaterSubsystem::ContentUpdateInfo info;
    info.kitIds.add ("snapshot-kit");
    ContentUpdaterSubsystem::sendNewContentAvailable (info);
}

const snapshots::Registrar registrar {
    { "top-bar", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c)
      {
          auto* bar = topBar (c);
          if (bar == nullptr)
              return false;
          c.processor().getDawBridge().setCustomKey (Key (Key::Note::E, Key::Accidental::Flat, Key::Mode::Minor));
          return c.waitUntil ([bar] { return bar->getInstrumentComboBox().getSelectedEntry().id.size() > 0; }, "the set's name");
      },
      nullptr },

    { "top-bar-states", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c)
      {
          auto* bar = topBar (c);
          if (bar == nullptr)
              return false;
          announcePendingUpdate();
          // The main view answers with the banner, which moves the bar down: hover after that.
          if (auto* main = snapshots::findChild<MainContentComponent> (c.editor()); main != nullptr && main->isParentOf (bar))
              c.waitUntil ([main] { return main->getBanner().isVisible(); }, "the banner");
          c.settle();
          c.moveMouseTo (bar->getBrowseButton(), bar->getBrowseButton().getLocalBounds().getCentre());
          bar->getHelpButton().setState (juce::Button::buttonDown);
          return c.waitUntil ([bar] { return ! bar->getSettingsButton().getBadgeBounds().isEmpty()
                                             && bar->getBrowseButton().getState() == juce::Button::buttonOver; },
                              "the settings dot and the hovered browse button");
      },
      nullptr },

    { "set-menu", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c)
      {
          auto* bar = topBar (c);
          return bar != nullptr && clickOpen (c, bar->getInstrumentComboBox());
      },
      nullptr },

    { "set-menu-empty", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c)
      {
          auto* bar = topBar (c);
          if (bar == nullptr)
              return false;
          bar->setInstrumentList ({});
          return clickOpen (c, bar->getInstrumentComboBox());
      },
      nullptr },

    { "key-menu-c-major", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c) { return showKeyMenu (c, Key (Key::Note::C, Key::Accidental::None, Key::Mode::Major)); },
      nullptr },

    { "key-menu-f-sharp-minor", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c) { return showKeyMenu (c, Key (Key::Note::F, Key::Accidental::Sharp, Key::Mode::Minor)); },
      nullptr },

    { "help-menu", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c)
      {
          auto* bar = topBar (c);
          return bar != nullptr && clickOpen (c, bar->getHelpButton());
      },
      nullptr },

    { "settings-menu-dot", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c)
      {
          auto* bar = topBar (c);
          if (bar == nullptr)
              return false;
          announcePendingUpdate();
          return clickOpen (c, bar->getSettingsButton());
      },
      nullptr },
};
} // namespace
