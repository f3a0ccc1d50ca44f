#include "SnapshotView.h"

#include "foundation/ServiceEnvironment.h"
#include "online/ContentUpdaterSubsystem.h"
#include "online/VersionUpdater.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "ui/editor/MainContentComponent.h"

// The editor shell: the play view with a set, its sizes, the empty state, the page's place and
// the screens over it.
namespace
{
// The page's place loads no real page here: a stand-in helper (no GTK, no WebKit) reports each
// load as finished, so the editors of every view stay online and draw what they would.
const bool pageHelperInstalled = []
{
    // The build names the script's absolute path: __FILE__ is relative in cached builds.
    const juce::File stub (TESSIVANE_STUB_HELPER);
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("tessivane-snapshot-page-" + juce::String (juce::Time::currentTimeMillis()));
    folder.createDirectory();
    const auto script = folder.getChildFile ("helper.sh");
    script.replaceWithText ("#!/bin/sh\nexec /usr/bin/python3 '" + stub.getFullPathName() + "' '"
                            + folder.getChildFile ("received.log").getFullPathName() + "' page \"$@\"\n", false, false, nullptr);
    script.setExecutePermission (true);
    MainContentComponent::setPageHelperForTesting (script);
    return true;
}();

MainContentComponent* mainView (snapshots::Context& c)
{
    return snapshots::findChild<MainContentComponent> (c.editor());
}

VersionUpdater::VersionInfo tooOld (bool withNotes)
{
    VersionUpdater::VersionInfo info;
    info.url = "https://example.test/download";
    info.releaseNotesUrl = withNotes ? "https://example.test/notes" : "";
    info.belowMinimum = true;
    return info;
}

bool showPlay (snapshots::Context& c)
{
    auto* view = mainView (c);
    if (view == nullptr)
        return false;
    view->showPlay();
    c.settle();
    return true;
}

const snapshots::Registrar registrar {
    { "play", { 945, 770 }, snapshots::Set::demo, showPlay,
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && ! v->getBackground().isFading(); } },
    { "play-min", { 864, 704 }, snapshots::Set::demo, showPlay,
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && ! v->getBackground().isFading(); } },
    { "play-max-banner", { 1080, 880 }, snapshots::Set::demo,
      [] (snapshots::Context& c)
      {
          if (! showPlay (c))
              return false;
          ContentUpdaterSubsystem::ContentUpdateInfo info;
          info.kitIds.add (c.demoSetIds()[0]);
          mainView (c)->showContentUpdateBanner (info);
          return true;
      },
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && v->getBanner().isVisible(); } },
    { "empty-state", { 945, 770 }, snapshots::Set::none, showPlay,
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && v->getEmptyState().isVisible(); } },
    { "browse", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c)
      {
          auto* view = mainView (c);
          if (view == nullptr)
              return false;
          view->showBrowse();
          return true;
      },
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && v->getWebView().isVisible(); } },
    { "offline", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c)
      {
          auto* view = mainView (c);
          if (view == nullptr)
              return false;
          view->internetCheckFailed();
          return true;
      },
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && v->getOfflineScreen().isVisible(); } },
    { "update", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c)
      {
          auto* view = mainView (c);
          if (view == nullptr)
              return false;
          view->newVersionAvailable (tooOld (true));
          return true;
      },
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && v->isUpdateForced(); } },
    { "update-no-notes", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c)
      {
          auto* view = mainView (c);
          if (view == nullptr)
              return false;
          view->newVersionAvailable (tooOld (false));
          return true;
      },
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && v->isUpdateForced(); } },
    { "logged-out", { 945, 770 }, snapshots::Set::none,
      [] (snapshots::Context& c)
      {
          auto* view = mainView (c);
          if (view == nullptr)
              return false;
          view->loggedOut();
          return true;
      },
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && v->getPresenter().isPresenting(); } },
    { "onboarding", { 945, 770 }, snapshots::Set::demo,
      [] (snapshots::Context& c)
      {
          if (! showPlay (c))
              return false;
          mainView (c)->showOnboarding();
          return true;
      },
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && v->getPresenter().isPresenting(); } },
};
} // namespace
