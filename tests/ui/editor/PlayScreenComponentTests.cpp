// The play view of each demo set, rendered by the real editor: the texts drawn over the set's
// colours and picture stand out from what lies behind them (WCAG's 4.5 : 1), with and without
// the content-update banner.

#include "foundation/Preferences.h"
#include "foundation/SharedConstants.h"
#include "online/SessionManager.h"
#include "support/SessionChange.h"
#include "processor/AudioPluginAudioProcessor.h"
#include "support/ContentBuilder.h"
#include "support/ContentService.h"
#include "support/Contrast.h"
#include "support/StubPageHelper.h"
#include "support/TestEnvironment.h"
#include "ui/controls/ArtistDescription.h"
#include "ui/controls/KeyboardComponent.h"
#include "ui/controls/KeyboardWhiteNote.h"
#include "ui/controls/OutputBusComponent.h"
#include "ui/controls/XYComponent.h"
#include "ui/controls/XYFilterComponent.h"
#include "ui/editor/FXSectionComponent.h"
#include "ui/editor/MainContentComponent.h"
#include "ui/editor/PlayScreenComponent.h"
#include "ui/editor/TopBarComponent.h"

#include <gtest/gtest.h>

using testing_support::pumpMessages;
using testing_support::pumpUntil;

namespace
{
using testing_support::stubPageHelper;

// The contrast of a text against what lies behind it, measured on the rendered view: the view
// drawn with and without the component that draws the text; where the two differ lies the text,
// and each such pixel is compared with what the view shows there without it. Small text has
// few pixels that its strokes cover whole (the rest blend into the background), so the view is
// drawn at three times its size and the measure taken on the text's solid core, the strongest
// twentieth of its pixels. 0 when the component draws nothing in the area.
double measuredContrast (juce::Component& view, juce::Component& text, juce::Rectangle<int> areaInText = {})
{
    const auto region = view.getLocalArea (&text, areaInText.isEmpty() ? text.getLocalBounds() : areaInText)
                            .getIntersection (view.getLocalBounds());
    if (region.isEmpty())
        return 0.0;
    text.setVisible (true);
    const auto with = view.createComponentSnapshot (region, true, 3.0f);
    text.setVisible (false);
    const auto without = view.createComponentSnapshot (region, true, 3.0f);
    text.setVisible (true);

    std::vector<double> contrasts;
    for (int y = 0; y < with.getHeight(); ++y)
        for (int x = 0; x < with.getWidth(); ++x)
            if (const auto a = with.getPixelAt (x, y), b = without.getPixelAt (x, y); a != b)
                contrasts.push_back (testing_support::contrastRatio (a.withAlpha (1.0f), b.withAlpha (1.0f)));
    if (contrasts.empty())
        return 0.0;
    std::sort (contrasts.begin(), contrasts.end(), std::greater<>());
    return contrasts[contrasts.size() / 20];
}

class DemoSetPlayViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
        // The demo library is both what the service offers and what is downloaded, as the
        // snapshot program and the run command have it.
        content_builder::writeDemoLibrary (content);
        ASSERT_TRUE (service.isRunning());
        MainContentComponent::setPageHelperForTesting (stubPageHelper());
        service.pointSettingsHere();
        Preferences::getInstance()->getUserSettings()->setValue (SettingsKeys::downloadLocation, content.getFullPathName());
        ASSERT_TRUE (testing_support::sessionChangeHeard ([] { SessionManager::getInstance().logout(); }));
        processor = std::make_unique<AudioPluginAudioProcessor>();
        pumpMessages (50);
        editor.reset (processor->createEditor());
        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<MainContentComponent*> (child))
                view = found;
        ASSERT_NE (view, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessages (30);
        processor.reset();
        pumpMessages (30);
        MainContentComponent::setPageHelperForTesting ({});
    }

    // The set loaded as from the set menu, with its mood and its own picture drawn at full strength.
    bool showSet (const juce::String& id)
    {
        auto& kits = processor->getSampleKitManager();
        if (kits.loadSampleKitById (id.toStdString(), true) == nullptr)
            return false;
        const auto moodId = kits.getActiveKit()->moodId;
        view->showPlay();
        return pumpUntil ([&]
        {
            const auto mood = processor->getMoodKitManager().getActiveMoodKit();
            return mood != nullptr && mood->id == moodId && view->getKitArtwork().isValid()
                   && view->getArtworkState() == MainContentComponent::KitArtworkCurrent && ! view->getBackground().isFading();
        }, 30000);
    }

    juce::File content = testing_support::makeTempFolder ("demo-library");
    testing_support::ContentService service { content };
    std::unique_ptr<AudioPluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    MainContentComponent* view = nullptr;
};

struct DemoSet
{
    const char* id;
    const char* name;
};

const DemoSet demoSets[] = {
    { "7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f01", "Night Drive" },
    { "7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f02", "Sunday Market" },
    { "7d3f2a10-4c6b-4e21-9a55-0b1c2d3e4f03", "Neon Steps" },
};

constexpr double readable = 4.5;
} // namespace

TEST_F (DemoSetPlayViews, EveryTextStandsOutFromWhatLiesBehindItAtEverySize)
{
    for (auto size : { juce::Point<int> (864, 704), juce::Point<int> (945, 770), juce::Point<int> (1080, 880) })
    {
        editor->setSize (size.x, size.y);
        for (const auto& set : demoSets)
        {
            ASSERT_TRUE (showSet (set.id)) << set.name;
            // The content-update banner pushes the header and the effects row down; the
            // keyboard and the artist line keep their places at the foot of the view. While the
            // set's picture is fetched, the mood's layers show alone.
            enum Backdrop { plain, banner, layersOnly };
            for (const auto backdrop : { plain, banner, layersOnly })
            {
                SCOPED_TRACE (juce::String (set.name) + " at " + size.toString()
                              + (backdrop == banner ? " with the update banner" : backdrop == layersOnly ? " with the mood's layers alone" : ""));
                if (backdrop == banner)
                    view->showContentUpdateBanner ({ juce::StringArray (set.id), {} });
                else
                    view->contentWasUpdated();
                ASSERT_EQ (view->getBanner().isVisible(), backdrop == banner);
                view->getBackground().setArtwork (backdrop == layersOnly ? juce::Image() : view->getKitArtwork(), false);
                auto& play = view->getPlayScreen();

                // The note names on the sample keys.
                auto& keyboard = play.getKeyboard();
                ASSERT_EQ (keyboard.getNumWhiteKeys(), 16);
                for (int i = 0; i < keyboard.getNumWhiteKeys(); ++i)
                {
                    auto* label = keyboard.getWhiteKey (i)->getChildComponent (0);
                    ASSERT_NE (label, nullptr);
                    EXPECT_GE (measuredContrast (*view, *label), readable) << "the note name on key " << i;
                }

                // The artist's words and the link to the artist's page.
                auto& artist = play.getArtistDescription();
                ASSERT_TRUE (artist.getLink().isVisible());
                EXPECT_GE (measuredContrast (*view, artist.getLink()), readable) << "\"Visit artist profile\"";
                artist.getLink().setVisible (false);
                EXPECT_GE (measuredContrast (*view, artist), readable) << "the artist's words";
                artist.getLink().setVisible (true);

                // The effect pads' names beside their power switches (the switch's dot left out).
                auto& fx = play.getFXSection();
                for (auto* toggle : std::initializer_list<juce::Component*> { &fx.getFilterPad().getPowerButton(), &fx.getLofiPad().getPowerButton(),
                                                                              &fx.getReverbPad().getPowerButton(), &fx.getDelayPad().getPowerButton(),
                                                                              &fx.getOutputBus().getPowerButton() })
                    EXPECT_GE (measuredContrast (*view, *toggle, toggle->getLocalBounds().withTrimmedLeft (13)), readable)
                        << "the name beside a power switch";

                // The help panel, folded (its title) and unfolded (its title and its text).
                auto& help = fx.getOutputBus().getTooltip();
                fx.getOutputBus().showHelpFor ("filter");
                for (const bool unfolded : { false, true })
                {
                    if (help.isExpanded() != unfolded)
                    {
                        help.getHeaderButton().triggerClick();
                        ASSERT_TRUE (pumpUntil ([&] { return help.isExpanded() == unfolded && fx.getOutputBus().isHelpExpanded() == unfolded; }, 5000));
                    }
                    const auto header = help.getLocalBounds().withHeight (30);
                    EXPECT_GE (measuredContrast (*view, help, header.withTrimmedLeft (28)), readable) << "the help's title, unfolded " << unfolded;
                    if (unfolded)
                        EXPECT_GE (measuredContrast (*view, help, help.getLocalBounds().withTrimmedTop (30)), readable) << "the help's text";
                }
                help.getHeaderButton().triggerClick();
                ASSERT_TRUE (pumpUntil ([&] { return ! fx.getOutputBus().isHelpExpanded(); }, 5000));

                // The header: the logotypes and the selectors, the set's name and the key.
                EXPECT_GE (measuredContrast (*view, *view->getLargeLogotype()), readable) << "the large logotype";
                EXPECT_GE (measuredContrast (*view, *view->getSmallLogotype()), readable) << "the small logotype";
                EXPECT_GE (measuredContrast (*view, view->getTopBar().getInstrumentComboBox()), readable) << "the selected set's name";
                EXPECT_GE (measuredContrast (*view, view->getTopBar().getKeyComboBox()), readable) << "the key";
            }
        }
    }
}
