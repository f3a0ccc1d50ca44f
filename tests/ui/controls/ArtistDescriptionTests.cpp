/*
 * Tests the artist description control with BrowserOpener's process starter replaced by a
 * recorder. A click on the link must hand over exactly the given URL, and refused URLs must hide
 * the link and open nothing. The text and link sizes must follow the component's size.
 */
#include "ControlsFixture.h"
#include "support/TestEnvironment.h"
#include "ui/controls/ArtistDescription.h"
#include "ui/editor/BrowserOpener.h"

#include <gtest/gtest.h>

namespace
{
class ArtistDescriptionTest : public ::testing::Test
{
protected:
    // Silences BrowserOpener's messages and swaps its starter for one that records each argument
    // list and reports success, so a click is counted without starting a browser.
    void SetUp() override
    {
        BrowserOpener::setMessagesEnabledForTesting (false);
        BrowserOpener::setStarterForTesting ([this] (const std::vector<std::string>& argv) {
            opened.push_back (argv);
            return true;
        });
        artist.setSize (280, 91);
    }

    // Clears the recording starter and turns messages back on, so tests after this fixture do not
    // see this fixture's overrides.
    void TearDown() override
    {
        BrowserOpener::setStarterForTesting (nullptr);
        BrowserOpener::setMessagesEnabledForTesting (true);
    }

    std::vector<std::vector<std::string>> opened;
    ArtistDescription artist;
};
} // namespace

TEST_F (ArtistDescriptionTest, AClickHandsExactlyTheSetsUrlToTheOpener)
{
    const juce::String url ("https://orvel.invalid/artists/jane-doe?tab=sets&lang=en");
    artist.setArtist ("Jane Doe makes loops.", url);
    EXPECT_EQ (artist.getArtistText(), "Jane Doe makes loops.");
    ASSERT_TRUE (artist.getLink().isVisible());

    controls_test::DesktopWindow window (artist, 280, 91);
    // At 280 by 91 the link spans the full width from y 60 to 91, so its centre is y 75.5, and x
    // 20 keeps the click near the left edge.
    const auto where = artist.getLink().getBounds().getCentre().toFloat().withX (20.0f);
    window.mouse (where, false);
    window.mouse (where, true);
    window.mouse (where, false);

    // One press and release must give exactly one open, with the URL unchanged as its last
    // argument.
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0].back(), url.toStdString());

    // Clicks on the text itself open nothing.
    window.mouse ({ 20.0f, 20.0f }, true);
    window.mouse ({ 20.0f, 20.0f }, false);
    EXPECT_EQ (opened.size(), 1u);
}

TEST_F (ArtistDescriptionTest, UrlsTheOpenerRefusesHideTheLink)
{
    controls_test::DesktopWindow window (artist, 280, 91);
    for (const char* url : { "javascript:alert(1)", "file:///etc/passwd", "", "not a url", "http://", "ftp://orvel.invalid/x" })
    {
        SCOPED_TRACE (url);
        // A valid URL is set first, so each case shows the link going from visible to hidden
        // rather than merely staying hidden.
        artist.setArtist ("Someone", "https://orvel.invalid/previous");
        ASSERT_TRUE (artist.getLink().isVisible());

        artist.setArtist ("Someone else", url);
        EXPECT_FALSE (artist.getLink().isVisible());
        EXPECT_TRUE (artist.getUrl().toString (false).isEmpty());

        // The point (20, 75) lies where the visible link sat at this size, so a hidden link must
        // let a click there open nothing.
        const auto where = juce::Point<float> (20.0f, 75.0f);
        window.mouse (where, false);
        window.mouse (where, true);
        window.mouse (where, false);
        EXPECT_TRUE (opened.empty());
    }
}

TEST_F (ArtistDescriptionTest, TextAndLinkGrowWithTheWidth)
{
    const struct
    {
        int w, h;
        float font;
        juce::Rectangle<int> link;
    } cases[] = {
        { 320, 104, 16.0f, { 0, 60, 320, 44 } },
        { 480, 104, 24.0f, { 0, 60, 480, 44 } },
        { 280, 91, 14.0f, { 0, 60, 280, 31 } },
        { 320, 50, 16.0f, { 0, 50, 320, 0 } },
    };
    // The link starts at y 60, and its height is what remains: 104 minus 60 gives 44, and 91 minus
    // 60 gives 31. At height 50 it starts at y 50 with zero height.
    for (const auto& c : cases)
    {
        artist.setSize (c.w, c.h);
        EXPECT_FLOAT_EQ (artist.getFontHeight(), c.font);
        EXPECT_FLOAT_EQ (artist.getLink().getTextFont().getHeight(), c.font);
        EXPECT_EQ (artist.getLink().getBounds(), c.link);
    }

    // White until a mood is applied.
    EXPECT_EQ (artist.getTextColour(), juce::Colours::white);
    EXPECT_EQ (artist.getLinkColour(), juce::Colours::white);
    // Colours set explicitly replace the white defaults and read back unchanged.
    artist.setTextColour (juce::Colour (0xFF112233));
    artist.setLinkColour (juce::Colour (0xFF445566));
    EXPECT_EQ (artist.getTextColour(), juce::Colour (0xFF112233));
    EXPECT_EQ (artist.getLinkColour(), juce::Colour (0xFF445566));
}
