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

bool showPlay (snapshots::Context& c)
{
    auto* view = mainView (c);
    if (view == nullptr)
        return false;
    view->showPlay();
    c.settle();
    return true;
}

// The library page is embedded and has drawn: it has handed its colours over (it does so once its
// content and pictures are on the page), its header just inside the page's top left corner
// shows its primary colour, and what it shows has not changed for a while (WebKit paints the
// page's parts one after another).
bool libraryPageShows (snapshots::Context& c, WebViewComponent& page)
{
    static juce::int64 lastSignature = 0;
    static juce::uint32 unchangedSince = 0;

    if (! page.isShowing() || ! page.isPageAttached() || ! page.theme.has_value()
        || page.theme->colorPrimary == juce::Colour (0xFF10151E))
        return false;
    const auto area = c.grabScreen (page.getScreenBounds());
    if (! area.isValid() || area.getPixelAt (4, 4) != page.theme->colorPrimary)
        return false;

    juce::int64 signature = 0;
    for (int y = 0; y < area.getHeight(); y += 7)
        for (int x = 0; x < area.getWidth(); x += 7)
            signature = signature * 31 + area.getPixelAt (x, y).getARGB();
    const auto now = juce::Time::getMillisecondCounter();
    if (signature != lastSignature)
    {
        lastSignature = signature;
        unchangedSince = now;
        return false;
    }
    return now - unchangedSince >= 800;
}

// The three editor sizes every page view is drawn at: the smallest, the default, the largest.
struct PageSize
{
    const char* suffix;
    juce::Rectangle<int> size;
};
const PageSize pageSizes[] = { { "-min", { 864, 704 } }, { "", { 945, 770 } }, { "-max", { 1080, 880 } } };

// Signs in through the service's sign-in link (any name), which lands on the library page.
bool showSignedInLibrary (snapshots::Context& c)
{
    auto* view = mainView (c);
    if (view == nullptr)
        return false;
    view->showBrowseAt (getWebBaseUrl() + "/account/sign-in?name=Alex%20Morgan&next=%2F");
    return true;
}

bool showOnboarding (snapshots::Context& c)
{
    if (! showPlay (c))
        return false;
    mainView (c)->showOnboarding();
    return true;
}

bool showSignedOut (snapshots::Context& c)
{
    auto* view = mainView (c);
    if (view == nullptr)
        return false;
    view->loggedOut();
    return true;
}

bool presentedPageShows (snapshots::Context& c)
{
    auto* v = mainView (c);
    return v != nullptr && v->getPresenter().isPresenting() && libraryPageShows (c, v->getWebView());
}

std::vector<snapshots::View> pageViews()
{
    std::vector<snapshots::View> views;
    for (const auto& size : pageSizes)
    {
        views.push_back ({ juce::String ("browse") + size.suffix, size.size, snapshots::Set::none, showSignedInLibrary,
                           [] (snapshots::Context& c) { auto* v = mainView (c); return v != nullptr && libraryPageShows (c, v->getWebView()); },
                           true });
        views.push_back ({ juce::String ("onboarding") + size.suffix, size.size, snapshots::Set::demo, showOnboarding, presentedPageShows, true });
        views.push_back ({ juce::String ("signed-out") + size.suffix, size.size, snapshots::Set::none, showSignedOut, presentedPageShows, true });
    }
    return views;
}

VersionUpdater::VersionInfo tooOld (bool withNotes)
{
    VersionUpdater::VersionInfo info;
    info.url = "https://example.test/download";
    info.releaseNotesUrl = withNotes ? "https://example.test/notes" : "";
    info.belowMinimum = true;
    return info;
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
};

// The play view of every demo set (their colours and pictures differ), at the default size.
std::vector<snapshots::View> demoSetViews()
{
    std::vector<snapshots::View> views;
    for (int i = 0; i < 3; ++i)
        views.push_back ({ "play-set-" + juce::String (i + 1), { 945, 770 }, snapshots::Set::demo,
                           [i] (snapshots::Context& c) { return c.loadDemoSet (c.demoSetIds()[i]) && showPlay (c); },
                           // The set's own picture, once fetched, rather than its mood's layers alone.
                           [] (snapshots::Context& c)
                           {
                               auto* v = mainView (c);
                               return v != nullptr && v->getArtworkState() == MainContentComponent::KitArtworkCurrent
                                      && v->getKitArtwork().isValid() && ! v->getBackground().isFading();
                           } });
    return views;
}

// The page's views at every size and the demo sets' play views, added beside the table's.
const bool pageViewsRegistered = []
{
    for (auto& view : pageViews())
        snapshots::registry().push_back (std::move (view));
    for (auto& view : demoSetViews())
        snapshots::registry().push_back (std::move (view));
    return true;
}();
} // namespace
