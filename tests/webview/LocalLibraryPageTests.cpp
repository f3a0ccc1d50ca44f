// The content service's library page as a person uses it: in the real editor with the real page
// helper, with scripts sent into the page standing in for clicks.

#include "EditorOnDesktop.h"
#include "content/SampleKitManager.h"
#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/KitDownloadSubsystem.h"
#include "online/SessionManager.h"
#include "support/SessionChange.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "processor/StateManager.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/TestEnvironment.h"
#include "ui/controls/InstrumentComboBox.h"
#include "ui/editor/BrowserOpener.h"
#include "ui/editor/FullScreenPresenter.h"
#include "ui/editor/MainContentComponent.h"
#include "ui/editor/TopBarComponent.h"
#include "webview/WebViewComponent.h"

#include <gtest/gtest.h>

namespace
{
// The demo library's sets, in the order the page lists them (by name).
const juce::String neonSteps ("7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f03");
const juce::String nightDrive ("7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f01");
const juce::String goldenHourMood ("c1a2b3d4-0002-4a5b-8c9d-0e1f2a3b4c02");

// Drives and reads the page through its own main frame.
class PageProbe
{
public:
    PageProbe (testing_support::ContentService& s) : service (s) {}

    // Runs a statement in the page. The event script places the name between quotes as it
    // is: a name that closes them carries the statement in (in a block of its own, so its
    // declarations do not outlive it).
    static void run (WebViewComponent& page, const juce::String& statement)
    {
        page.dispatchEvent ("tessivane-test\")); { " + statement + "; } void ((\"");
    }

    // The value of an expression in the page (JSON-able), reported to the service; void when the
    // page did not answer within the time.
    juce::var value (WebViewComponent& page, const juce::String& expression, int timeoutMs = 5000)
    {
        const auto name = "probe-" + juce::String (++count);
        run (page, "fetch('/_control/page-event', { method: 'POST', body: JSON.stringify({ load: 'probe', seq: " + juce::String (count)
                       + ", name: '" + name + "', detail: (() => { try { return (" + expression + "); } catch (e) { return 'error: ' + e; } })() }) })");
        juce::var found;
        testing_support::pumpUntil ([&]
        {
            const auto reported = juce::JSON::parse (get ("/_control/page-events"));
            if (auto* events = reported["events"].getArray())
                for (const auto& e : *events)
                    if (e["name"].toString() == name)
                        found = e["detail"].isVoid() ? juce::var (juce::String()) : e["detail"];
            return ! found.isVoid();
        }, timeoutMs);
        return found;
    }

    // Asks until the expression is true in the page, for the wait's limit (waitLimit of the time-out).
    bool until (WebViewComponent& page, const juce::String& expression, int timeoutMs = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (timeoutMs);
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (value (page, expression, 3000).equals (true))
                return true;
            testing_support::pumpMessages (150);
        }
        return false;
    }

    // Where the page is and what it shows, for a wait that ended without what it waited for.
    juce::String state (WebViewComponent& page)
    {
        return juce::JSON::toString (value (page, "({ address: location.pathname + location.search, signIn: !document.getElementById('sign-in')?.hidden,"
                                                  " library: !document.getElementById('library')?.hidden, cards: document.querySelectorAll('.set-card').length,"
                                                  " account: document.getElementById('account-name')?.textContent?.length ?? null })"),
                                     true)
               + (SessionManager::getInstance().isLoggedIn() ? ", plug-in signed in" : ", plug-in signed out");
    }

    juce::String text (WebViewComponent& page, const juce::String& selector)
    {
        return value (page, "document.querySelector('" + selector + "')?.textContent ?? null").toString();
    }

    static void click (WebViewComponent& page, const juce::String& selector)
    {
        run (page, "document.querySelector('" + selector + "').click()");
    }

    juce::String get (const juce::String& path)
    {
        auto stream = juce::URL (service.url (path))
                          .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                  .withConnectionTimeoutMs (testing_support::waitLimit (3000)));
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }

private:
    testing_support::ContentService& service;
    int count = 0;
};

juce::String card (const juce::String& kitId) { return "[data-kit-id=\"" + kitId + "\"]"; }
juce::String moodCard (const juce::String& moodId) { return "[data-mood-id=\"" + moodId + "\"]"; }

juce::String shown (const juce::String& id) { return "!document.getElementById('" + id + "').hidden"; }

juce::StringArray setMenuIds (MainContentComponent& main)
{
    juce::StringArray ids;
    for (auto* entry : main.getTopBar().getInstrumentComboBox().getMenu().getEntries())
        ids.add (entry->getItem().id);
    return ids;
}

class LocalLibraryPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
        ASSERT_TRUE (service.isRunning());
        service.pointSettingsHere();
        BrowserOpener::setMessagesEnabledForTesting (false);
        BrowserOpener::setStarterForTesting ([] (const std::vector<std::string>&) { return true; });
        downloads = testing_support::makeTempFolder ("library-downloads");
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, downloads.getFullPathName());
        // Someone who has taken the tour; the newcomer's test starts from fresh settings.
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::onboardOnLaunch, false);
        ASSERT_TRUE (testing_support::sessionChangeHeard ([] { SessionManager::getInstance().logout(); }));
    }

    void TearDown() override
    {
        BrowserOpener::setStarterForTesting (nullptr);
        testing_support::pumpMessages (50);
    }

    void openEditor()
    {
        processor = std::make_unique<AudioPluginAudioProcessor>();
        testing_support::pumpMessages (100);
        processor->getUIStateManager().setLastActiveView (MainContentComponent::browseView);
        editor = std::make_unique<EditorOnDesktop> (*processor, juce::Point<int> { 40, 40 });
        ASSERT_NE (editor->main, nullptr);
    }

    void closeEditor()
    {
        editor.reset();
        processor.reset();
        testing_support::pumpMessages (50);
    }

    // A person types a name into the page's sign-in form and sends it.
    void signInOnPage (const juce::String& name)
    {
        auto& page = editor->page();
        ASSERT_TRUE (probe.until (page, shown ("sign-in")));
        PageProbe::run (page, "document.getElementById('sign-in-name').value = " + juce::JSON::toString (name)
                                  + "; document.getElementById('sign-in-form').requestSubmit()");
    }

    juce::File content = testing_support::makeTempFolder ("library-content");
    testing_support::ContentService service { content };
    PageProbe probe { service };
    juce::File downloads;
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<EditorOnDesktop> editor;
};
} // namespace

TEST_F (LocalLibraryPageTest, ANewcomerSignsInPreviewsDownloadsAndLoadsASetAndSignsOutAndIn)
{
    content_builder::writeDemoLibrary (content);
    Preferences::getInstance()->getUserSettings()->removeValue (SettingsKeys::onboardOnLaunch);
    struct LogOuts : SessionManager::Listener
    {
        LogOuts() { SessionManager::getInstance().addListener (this); }
        ~LogOuts() override { SessionManager::getInstance().removeListener (this); }
        void loggedOut() override { ++count; }
        int count = 0;
    } logOuts;
    openEditor();
    auto& page = editor->page();
    auto& main = *editor->main;
    auto& presenter = main.getPresenter();

    // Nobody signed in yet: the page says so, and the plug-in shows it over the whole view,
    // header included, with no way to close it, as after a sign-out.
    ASSERT_TRUE (testing_support::pumpUntil ([&] { return main.isLoggedOut() && presenter.getPresentedComponent() == &page; }, 30000));
    EXPECT_FALSE (presenter.isCloseable());
    EXPECT_EQ (main.getLocalArea (&page, page.getLocalBounds()), main.getLocalBounds());
    ASSERT_TRUE (probe.until (page, shown ("sign-in") + " && document.getElementById('library').hidden"));
    EXPECT_EQ (logOuts.count, 1);

    // Any name signs in and the plug-in gets the token. The first sign-in with fresh settings
    // brings the welcome, with its picture; closing it returns to the library.
    signInOnPage ("Robin");
    ASSERT_TRUE (testing_support::pumpUntil ([] { return SessionManager::getInstance().isLoggedIn(); }));
    EXPECT_TRUE (SessionManager::getInstance().getToken().startsWith ("local-"));
    ASSERT_TRUE (probe.until (page, "location.pathname === '/onboarding-video' && document.querySelector('.welcome-picture').naturalWidth > 0"));
    EXPECT_EQ (probe.text (page, "h1"), "Welcome to ORVEL Tessivane");
    ASSERT_TRUE (presenter.isPresenting() && presenter.isCloseable());
    presenter.getCloseButton().triggerClick();
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! presenter.isPresenting(); }));
    ASSERT_TRUE (probe.until (page, shown ("library") + " && document.querySelectorAll('.set-card').length === 3"));
    EXPECT_EQ (probe.text (page, "#account-name"), "Robin");
    EXPECT_EQ (probe.value (page, "document.querySelector('.set-card').dataset.kitId").toString(), neonSteps);
    EXPECT_EQ (probe.text (page, card (neonSteps) + " .card-facts"), "Neon \xc2\xb7 120 BPM \xc2\xb7 E minor");

    // The search narrows the grid.
    PageProbe::run (page, "const f = document.getElementById('search-field'); f.value = 'night'; f.dispatchEvent(new Event('input'))");
    EXPECT_TRUE (probe.until (page, "[...document.querySelectorAll('.set-card')].filter(c => !c.hidden).map(c => c.dataset.kitId).join() === '"
                                        + nightDrive + "'"));
    PageProbe::run (page, "const f = document.getElementById('search-field'); f.value = ''; f.dispatchEvent(new Event('input'))");

    // Preview: the card follows the demo from playing to stopped.
    PageProbe::click (page, card (neonSteps) + " .preview");
    ASSERT_TRUE (probe.until (page, "document.querySelector('" + card (neonSteps) + "').dataset.demo === 'playing'"));
    EXPECT_EQ (probe.text (page, card (neonSteps) + " .preview"), "Stop");
    PageProbe::click (page, card (neonSteps) + " .preview");
    EXPECT_TRUE (probe.until (page, "document.querySelector('" + card (neonSteps) + "').dataset.demo === 'idle'"));
    EXPECT_EQ (probe.text (page, card (neonSteps) + " .preview"), "Preview");

    // Download on the first card installs the set: it shows in the set menu, the card offers Load.
    EXPECT_FALSE (setMenuIds (main).contains (neonSteps));
    PageProbe::click (page, card (neonSteps) + " .main");
    ASSERT_TRUE (probe.until (page, "document.querySelector('" + card (neonSteps) + "').dataset.download === 'downloaded'", 60000));
    EXPECT_EQ (probe.text (page, card (neonSteps) + " .main"), "Load");
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return setMenuIds (main).contains (neonSteps); }));

    // Load switches to the play view with that set.
    PageProbe::click (page, card (neonSteps) + " .main");
    ASSERT_TRUE (testing_support::pumpUntil ([&]
    {
        const auto active = processor->getSampleKitManager().getActiveKit();
        return active != nullptr && active->id == neonSteps.toStdString();
    }, 30000));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return processor->getUIStateManager().getLastActiveView() == MainContentComponent::playView
                                                          && ! page.isVisible(); }));

    // The set menu's "view all downloaded" opens the page on its Downloaded tab: that set alone.
    main.getTopBar().getInstrumentComboBox().getMenu().getViewAllButton().triggerClick();
    ASSERT_TRUE (probe.until (page, "document.querySelector('[data-tab=downloaded]').getAttribute('aria-selected') === 'true'"
                                    " && [...document.querySelectorAll('.set-card')].filter(c => !c.hidden).map(c => c.dataset.kitId).join() === '"
                                        + neonSteps + "'"));

    // A mood downloads its sets with progress, and the page counts them in.
    PageProbe::click (page, "[data-tab=moods]");
    ASSERT_TRUE (probe.until (page, shown ("moods") + " && !document.querySelector('" + moodCard (goldenHourMood) + "').hidden"));
    PageProbe::run (page, "window.progressSeen = []; new MutationObserver(() => { const p = document.querySelector('" + moodCard (goldenHourMood)
                              + " .progress'); if (!p.classList.contains('idle')) window.progressSeen.push(p.textContent); })"
                                ".observe(document.getElementById('moods'), { subtree: true, attributes: true, childList: true, characterData: true })");
    PageProbe::click (page, moodCard (goldenHourMood) + " .main");
    ASSERT_TRUE (probe.until (page, "document.querySelector('" + moodCard (goldenHourMood) + " .main').textContent === 'All downloaded'", 60000));
    EXPECT_GT ((int) probe.value (page, "window.progressSeen.length"), 0);
    EXPECT_TRUE (probe.value (page, "window.progressSeen.join('|')").toString().contains ("0 of 1 set downloaded"));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return setMenuIds (main).contains ("7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f02"); }));

    // Sign out: the plug-in logs out and presents the page, which asks for a name again.
    PageProbe::click (page, "#sign-out");
    ASSERT_TRUE (testing_support::pumpUntil ([] { return ! SessionManager::getInstance().isLoggedIn(); }));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return main.getPresenter().isPresenting(); }));
    ASSERT_TRUE (probe.until (page, shown ("sign-in") + " && document.getElementById('library').hidden"));

    // Signing in again ends the presentation and goes straight back to the library: the welcome
    // came once. The page said nobody was signed in once for each load, not again on the
    // plug-in's answer.
    signInOnPage ("Robin");
    ASSERT_TRUE (testing_support::pumpUntil ([] { return SessionManager::getInstance().isLoggedIn(); }));
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! presenter.isPresenting(); }));
    EXPECT_TRUE (probe.until (page, shown ("library") + " && document.querySelectorAll('.set-card').length === 3"));
    EXPECT_EQ (probe.value (page, "location.pathname").toString(), "/");
    EXPECT_FALSE (presenter.isPresenting());
    EXPECT_EQ (logOuts.count, 2);
    EXPECT_EQ (probe.text (page, "#account-name"), "Robin");
    closeEditor();
}

TEST_F (LocalLibraryPageTest, ACardFollowsADownloadMadeInAnotherEditor)
{
    content_builder::writeDemoLibrary (content);
    openEditor();
    auto& page = editor->page();
    signInOnPage ("Sam");
    ASSERT_TRUE (probe.until (page, shown ("library") + " && document.querySelectorAll('.set-card').length === 3"));
    ASSERT_EQ (probe.value (page, "document.querySelector('" + card (nightDrive) + "').dataset.download").toString(), "none");

    // Another instance of the plug-in downloads the set into the same folder.
    AudioPluginAudioProcessor other;
    testing_support::pumpMessages (100);
    static_cast<KitDownloadSubsystem*> (other.subsystems.at (SubsystemId::KitDownload).get())->downloadKit (nightDrive);

    EXPECT_TRUE (probe.until (page, "document.querySelector('" + card (nightDrive) + "').dataset.download === 'downloaded'", 60000));
    EXPECT_EQ (probe.text (page, card (nightDrive) + " .main"), "Load");
    closeEditor();
}

namespace
{
// The page in a plain window, signed in through the service's link: quicker than the editor.
class LibraryContentTest : public LocalLibraryPageTest
{
protected:
    void openPage()
    {
        processor = std::make_unique<AudioPluginAudioProcessor>();
        testing_support::pumpMessages (100);
        window = std::make_unique<juce::Component>();
        window->setBounds (40, 40, 945, 700);
        view = std::make_unique<WebViewComponent> (*processor, false, juce::File (TESSIVANE_WEB_HELPER));
        view->setBounds (window->getLocalBounds());
        window->addAndMakeVisible (*view);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        view->goToURL (service.url ("/account/sign-in?name=Kim&next=%2F"));
        ASSERT_TRUE (probe.until (*view, shown ("library")));
    }

    void TearDown() override
    {
        view.reset();
        window.reset();
        processor.reset();
        LocalLibraryPageTest::TearDown();
    }

    juce::var catalogue() { return juce::JSON::parse (probe.get ("/catalogue")); }

    std::unique_ptr<juce::Component> window;
    std::unique_ptr<WebViewComponent> view;
};
} // namespace

TEST_F (LibraryContentTest, AnEmptyLibrarySaysSo)
{
    const auto served = catalogue();
    ASSERT_TRUE (served["sets"].isArray() && served["moods"].isArray());
    EXPECT_EQ (served["sets"].size(), 0);
    EXPECT_EQ (served["moods"].size(), 0);

    openPage();
    EXPECT_TRUE (probe.until (*view, shown ("empty") + " && document.getElementById('empty').textContent === 'The library has no sets yet.'"));
    PageProbe::click (*view, "[data-tab=moods]");
    EXPECT_TRUE (probe.until (*view, "document.getElementById('empty').textContent === 'The library has no moods yet.'"));
}

TEST_F (LibraryContentTest, NamesShowAsTextArtworkMayBeMissingAndFailedDownloadsAndPreviewsSayWhy)
{
    const juce::String oddName ("Quote \"Q\" <script>window.injected = 1</script> & <b>bold</b>");
    content_builder::MoodBuilder mood ("odd-mood", "<i>Mood</i> \"M\"");
    mood.write (content);
    content_builder::KitBuilder odd ("odd-kit", oddName.toStdString());
    odd.meta["moodId"] = "odd-mood";
    odd.meta["artistDescription"] = "<img src=x onerror=\"window.injected = 2\">";
    odd.write (content);
    const auto png = testing_support::makePngBytes (8, 8, juce::Colours::red);
    content.getChildFile ("odd-kit.png").replaceWithData (png.getData(), png.getSize());
    // The service answers every request about this id with a server error.
    content_builder::KitBuilder broken ("status-500", "Broken");
    broken.meta["moodId"] = "odd-mood";
    broken.write (content);
    content_builder::KitBuilder silent ("silent-kit", "Silent");
    silent.meta["moodId"] = "odd-mood";
    silent.write (content);
    content.getChildFile ("silent-kit.wav").replaceWithText ("this is no audio");

    // The catalogue hands the texts over as they are, and no artwork where there is none.
    const auto served = catalogue();
    ASSERT_EQ (served["sets"].size(), 3);
    const auto& first = served["sets"][0]; // by name: "Broken" first
    EXPECT_EQ (first["id"].toString(), "status-500");
    EXPECT_TRUE (first["artworkUrl"].isVoid() || first["artworkUrl"].toString().isEmpty());
    EXPECT_EQ (served["sets"][1]["name"].toString(), oddName);
    EXPECT_EQ (served["sets"][1]["artworkUrl"].toString(), "/files/odd-kit.png");
    EXPECT_TRUE ((bool) served["sets"][2]["hasDemo"]);
    EXPECT_EQ (served["moods"][0]["name"].toString(), "<i>Mood</i> \"M\"");

    // The page shows them as text: no markup made, no script run; the missing artwork shows an initial.
    openPage();
    ASSERT_TRUE (probe.until (*view, "document.querySelectorAll('.set-card').length === 3"));
    EXPECT_EQ (probe.text (*view, card ("odd-kit") + " .card-name"), oddName);
    EXPECT_EQ (probe.text (*view, card ("odd-kit") + " .card-description"), "<img src=x onerror=\"window.injected = 2\">");
    EXPECT_EQ (probe.value (*view, "document.querySelectorAll('main script, main b, main i, .card-description img').length"), juce::var (0));
    EXPECT_TRUE (probe.value (*view, "window.injected === undefined").equals (true));
    EXPECT_TRUE (probe.until (*view, "document.querySelector('" + card ("odd-kit") + " .art img').complete"));
    EXPECT_EQ (probe.value (*view, "document.querySelectorAll('" + card ("status-500") + " .art img').length"), juce::var (0));
    EXPECT_EQ (probe.text (*view, card ("status-500") + " .art-initial"), "B");

    // A download that fails says so on its card, in words, and offers another try.
    PageProbe::click (*view, card ("status-500") + " .main");
    ASSERT_TRUE (probe.until (*view, "document.querySelector('" + card ("status-500") + "').dataset.download === 'failed'", 60000));
    EXPECT_TRUE (probe.text (*view, card ("status-500") + " .card-note").startsWith ("Download failed: "));
    EXPECT_GT (probe.text (*view, card ("status-500") + " .card-note").length(), juce::String ("Download failed: ").length());
    EXPECT_EQ (probe.text (*view, card ("status-500") + " .main"), "Try again");

    // A preview that cannot play says so on its card.
    PageProbe::click (*view, card ("silent-kit") + " .preview");
    ASSERT_TRUE (probe.until (*view, "document.querySelector('" + card ("silent-kit") + "').dataset.demo === 'failed'"));
    EXPECT_EQ (probe.text (*view, card ("silent-kit") + " .card-note"), "The preview could not be played.");
    EXPECT_EQ (probe.text (*view, card ("silent-kit") + " .preview"), "Preview");
}

// Long names never push the page sideways: at the editor's smallest and largest sizes the
// header keeps its tabs on one line, its search field a usable width and "Sign out" in view,
// the name ending in an ellipsis with the whole of it in its tooltip; cards cut long set,
// artist and mood names the same way.
TEST_F (LocalLibraryPageTest, LongNamesAreCutWithAnEllipsisAndNothingScrollsSideways)
{
    content_builder::writeDemoLibrary (content);
    const auto words = [] (const juce::String& word, int length)
    {
        juce::String text;
        while (text.length() < length)
            text << word << " ";
        return text.substring (0, length).trim();
    };
    const auto longMoodName = words ("Atmosphere", 200);
    content_builder::MoodBuilder mood ("long-mood", longMoodName.toStdString());
    mood.write (content);
    const auto longSetName = words ("Extraordinary", 300);
    content_builder::KitBuilder spaced ("long-spaced", longSetName.toStdString());
    spaced.meta["moodId"] = "long-mood";
    spaced.meta["artist"] = words ("Orchestra", 250).toStdString();
    spaced.write (content);
    content_builder::KitBuilder unbroken ("long-unbroken", juce::String::repeatedString ("X", 200).toStdString());
    unbroken.meta["moodId"] = "long-mood";
    unbroken.meta["artist"] = juce::String::repeatedString ("Y", 200).toStdString();
    unbroken.write (content);

    openEditor();
    auto& page = editor->page();
    const auto longName = words ("Maximiliane", 500);
    signInOnPage (longName);
    ASSERT_TRUE (probe.until (page, shown ("library") + " && location.pathname === '/' && document.querySelectorAll('.set-card').length === 5"))
        << probe.state (page);
    // The service keeps the first 80 characters of a name; the header shows what it keeps.
    const auto served = probe.text (page, "#account-name");
    EXPECT_TRUE (longName.startsWith (served) && served.length() >= 80) << served;
    EXPECT_EQ (probe.value (page, "document.getElementById('account-name').title").toString(), served);

    const juce::String metrics (R"((() => {
        const d = document.documentElement, name = document.getElementById('account-name');
        const tabs = [...document.querySelectorAll('#tabs button')].map(t => t.getBoundingClientRect());
        const cut = (n) => n.scrollWidth > n.clientWidth && getComputedStyle(n).textOverflow === 'ellipsis' && n.title === n.textContent;
        const cardTexts = [...document.querySelectorAll('.card:not([hidden]) :is(.card-name, .card-artist)')]
            .filter(n => !n.hidden && n.textContent.length >= 200);
        return {
            pageWidth: innerWidth,
            sideways: Math.max(d.scrollWidth, document.body.scrollWidth) - d.clientWidth,
            tabLines: new Set(tabs.map(t => Math.round(t.top))).size,
            tabHeight: Math.max(...tabs.map(t => t.height)),
            search: document.getElementById('search-field').getBoundingClientRect().width,
            nameCut: cut(name),
            signOutInView: document.getElementById('sign-out').getBoundingClientRect().right <= innerWidth,
            header: document.querySelector('.top').getBoundingClientRect().height,
            cardsOutside: [...document.querySelectorAll('.card:not([hidden])')].filter(c => c.getBoundingClientRect().right > innerWidth).length,
            longCardTexts: cardTexts.length,
            longCardTextsCut: cardTexts.filter(cut).length,
            moodFactsClipped: [...document.querySelectorAll('.set-card .card-facts')].filter(f => f.textContent.includes('Atmosphere')).every(f => f.title === f.textContent && f.getBoundingClientRect().height < 40),
        };
    })())");

    for (auto size : { juce::Point<int> (864, 704), juce::Point<int> (1080, 880) })
    {
        editor->editor->setSize (size.x, size.y);
        ASSERT_TRUE (probe.until (page, "innerWidth === " + juce::String (page.getWidth())));
        // The name the service keeps, then one of 500 characters in its place.
        for (const auto& name : { served, longName })
        {
            SCOPED_TRACE (size.toString() + ", a name of " + juce::String (name.length()) + " characters");
            PageProbe::run (page, "const n = document.getElementById('account-name'); n.textContent = n.title = " + juce::JSON::toString (name));
            const auto m = probe.value (page, metrics);
            ASSERT_TRUE (m.isObject()) << m.toString();
            EXPECT_EQ ((int) m["pageWidth"], page.getWidth());
            EXPECT_LE ((int) m["sideways"], 0);
            EXPECT_EQ ((int) m["tabLines"], 1);
            EXPECT_LT ((double) m["tabHeight"], 36.0) << "a tab wraps";
            EXPECT_GE ((double) m["search"], 200.0);
            EXPECT_TRUE ((bool) m["nameCut"]);
            EXPECT_TRUE ((bool) m["signOutInView"]);
            EXPECT_LT ((double) m["header"], 70.0);
            EXPECT_EQ ((int) m["cardsOutside"], 0);
            EXPECT_EQ ((int) m["longCardTexts"], 4);
            EXPECT_EQ ((int) m["longCardTextsCut"], 4);
            EXPECT_TRUE ((bool) m["moodFactsClipped"]);
        }
        // The mood card names its long sets in the lines it has; its own name is cut.
        PageProbe::click (page, "[data-tab=moods]");
        ASSERT_TRUE (probe.until (page, "!document.querySelector('" + moodCard ("long-mood") + "').hidden"));
        EXPECT_TRUE (probe.value (page, "(() => { const n = document.querySelector('" + moodCard ("long-mood") + " .card-name'); "
                                        "return n.scrollWidth > n.clientWidth && n.title === " + juce::JSON::toString (longMoodName) + "; })()").equals (true));
        EXPECT_TRUE (probe.value (page, "document.documentElement.scrollWidth <= document.documentElement.clientWidth").equals (true));
        PageProbe::click (page, "[data-tab=sets]");
        ASSERT_TRUE (probe.until (page, "!document.querySelector('" + card (neonSteps) + "').hidden"));
    }
    closeEditor();
}
