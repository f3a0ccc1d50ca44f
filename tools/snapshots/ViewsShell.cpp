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
MainContentComponent* mainView (snapshots::Context& c)
{
    return snapshots::findChild<MainContentComponent> (c.editor());
}

// The page is embedded and has drawn: the middle of its area shows the colour the page paints
// there (the stand-in library page paints the primary colour it hands over).
bool pageShows (snapshots::Context& c, WebViewComponent& page, juce::Colour expected)
{
    if (! page.isShowing() || ! page.isPageAttached())
        return false;
    const auto centre = page.getScreenBounds().getCentre();
    const auto pixel = c.grabScreen ({ centre.x, centre.y, 1, 1 });
    return pixel.isValid() && pixel.getPixelAt (0, 0) == expected;
}

// The onboarding stand-in has no background of its own: its heading shows on the page view's
// colour, which covers most of the page's top once the page is on screen.
bool headingShows (snapshots::Context& c, WebViewComponent& page)
{
    if (! page.isShowing() || ! page.isPageAttached())
        return false;
    const auto top = c.grabScreen (page.getScreenBounds().withHeight (100));
    int background = 0, other = 0;
    for (int y = 0; y < top.getHeight(); ++y)
        for (int x = 0; x < top.getWidth(); ++x)
            ++(top.getPixelAt (x, y).getARGB() == 0xFF10151E ? background : other);
    return other > 0 && background > other;
}

bool libraryPageShows (snapshots::Context& c, WebViewComponent& page)
{
    // Until the page hands its colours over, the theme holds the defaults.
    return page.theme.has_value() && page.theme->colorPrimary != juce::Colour (0xFF10151E)
           && pageShows (c, page, page.theme->colorPrimary);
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
      [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && libraryPageShows (c, v->getWebView()); },
      true },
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
      [] (snapshots::Context& c)
      {
          auto* v = mainView (c);
          return v != nullptr && v->getPresenter().isPresenting() && headingShows (c, v->getWebView());
      },
      true },
};
} // namespace
