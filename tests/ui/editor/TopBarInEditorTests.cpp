/*
 * Builds a real processor and editor and finds the MainContentComponent among the editor's
 * children. It then checks that the instrument selector's browse requests, and the help menu
 * thumbnail's click, turn into requests on the real web view. Each check reads the newest
 * request's kind and URL.
 */
#include "ui/editor/TopBarTestSupport.h"

#include "ui/editor/HelpDropdownMenu.h"
#include "ui/editor/MainContentComponent.h"

#include <gtest/gtest.h>

using namespace topbar_testing;
using testing_support::pumpMessages;
using testing_support::pumpUntil;

// The selectors' and menus' calls as the real main view carries them out.
TEST (TopBarInEditor, BrowseLinksAndTheTourReachTheRealMainView)
{
    makeDownloadFolder();
    installLookAndFeel();
    AudioPluginAudioProcessor processor;
    pumpMessages (50);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    MainContentComponent* view = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<MainContentComponent*> (child))
            view = found;
    ASSERT_NE (view, nullptr);
    pumpMessages (30);

    auto& bar = view->getTopBar();
    auto& web = view->getWebView();
    using Kind = WebViewComponent::Request::Kind;

    // showPlay resets the view before the request, and requests are counted from here so that only
    // new ones are checked.
    view->showPlay();
    const auto before = web.getRequests().size();
    bar.getInstrumentComboBox().browseSetsRequested (false);
    EXPECT_TRUE (web.isVisible());
    ASSERT_GT (web.getRequests().size(), before);
    EXPECT_EQ (web.getRequests().back().kind, Kind::goToURL);
    EXPECT_TRUE (web.getRequests().back().url.endsWith ("activeTab=kits")) << web.getRequests().back().url;
    // Going to the kits URL leaves the browse button off.
    EXPECT_FALSE (bar.getBrowseButton().getToggleState());

    view->showPlay();
    // showPlay turns the browse toggle on.
    EXPECT_TRUE (bar.getBrowseButton().getToggleState());
    bar.getInstrumentComboBox().browseSetsRequested (true);
    EXPECT_TRUE (web.isVisible());
    EXPECT_EQ (web.getRequests().back().kind, Kind::sendDownloaded);

    // The tour from the help menu's thumbnail.
    HelpDropdownMenu menu (*view, {});
    menu.setSize (208, 256);
    menu.getThumbnail().triggerClick();
    // The thumbnail's request arrives asynchronously, so the test waits for a goToURL.
    ASSERT_TRUE (pumpUntil ([&] { return web.getRequests().back().kind == Kind::goToURL; }, 20000));
    EXPECT_TRUE (web.getRequests().back().url.endsWith ("/onboarding-video")) << web.getRequests().back().url;
    // The editor is released first, while its processor is still alive.
    editor.reset();
}
