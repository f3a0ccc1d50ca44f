/*
 * Builds the update screen from a VersionUpdater::VersionInfo. It keeps the update and
 * release-notes URLs, styles a picture, a title, a read-only message and an update button, and
 * shows the release-notes link only when BrowserOpener accepts its URL. A click on either button
 * goes to BrowserOpener::open with the matching stored URL and the logger. resized stacks
 * everything around the vertical middle of the area inside the margin: the picture and title sit
 * above that line, and the message, button and link sit below it. Each gap and slot shrinks as
 * space runs out.
 */
#include "ui/editor/UpdateScreenComponent.h"

#include "foundation/Logger.h"
#include "ui/editor/BrowserOpener.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/ScreenLayout.h"
#include "ui/editor/Resources.h"

namespace
{
// These are pixel heights and gaps for resized. The picture always keeps its 247 x 212 size,
// whatever space it gets.
constexpr int margin = 30;
constexpr int titleHeight = 26;
constexpr int pictureGap = 15;
constexpr int pictureWidth = 247;
constexpr int pictureHeight = 212;
constexpr int messageGap = 15;
constexpr int messageHeight = 56;
constexpr int buttonGap = 30;
constexpr int buttonHeight = 48;
constexpr int linkGap = 30;
constexpr int linkHeight = 19;
const juce::Colour greyText (0xFF8E97A1);
} // namespace

UpdateScreenComponent::UpdateScreenComponent (const VersionUpdater::VersionInfo& info, Logger* loggerToUse)
    : updateUrl (info.url), releaseNotesUrl (info.releaseNotesUrl), logger (loggerToUse)
{
    picture.setImage (resources::updatePicture(), juce::RectanglePlacement::centred);
    addAndMakeVisible (picture);

    title.setText ("New update available", juce::dontSendNotification);
    title.setFont (CustomLookAndFeel::getBoldFont (26.0f));
    title.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    message.setReadOnly (true);
    message.setMultiLine (true, true);
    message.setColour (juce::TextEditor::textColourId, greyText);
    message.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    message.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    message.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    message.setFont (CustomLookAndFeel::getRegularFont (14.0f));
    message.setJustification (juce::Justification::centredTop);
    message.setLineSpacing (1.5f);
    message.setText ("There's a new version of Tessivane. Please update to get the latest content and features.", false);
    // The text is already set at this point, so applyFontToAllText and applyColourToAllText
    // restyle what is in the editor.
    message.applyFontToAllText (CustomLookAndFeel::getRegularFont (14.0f));
    message.applyColourToAllText (greyText);
    message.setMouseCursor (juce::MouseCursor::NormalCursor);
    // With clicks passed through and no caret, the read-only editor behaves as a static wrapped
    // text block.
    message.setInterceptsMouseClicks (false, false);
    message.setCaretVisible (false);
    addAndMakeVisible (message);

    updateButton.setButtonText ("Update now");
    updateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF31C6C6));
    updateButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF0C1C2B));
    updateButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    updateButton.addListener (this);
    addAndMakeVisible (updateButton);

    // The link carries no URL of its own: a click goes through the browser opener, which
    // refuses anything but http(s). A release-notes URL it would refuse is not offered.
    releaseNotesLink.setButtonText ("See what's new");
    releaseNotesLink.setFont (CustomLookAndFeel::getRegularUnderlinedFont (14.0f), false,
                              juce::Justification::centred);
    releaseNotesLink.setColour (juce::HyperlinkButton::textColourId, greyText);
    releaseNotesLink.setTooltip ({});
    releaseNotesLink.addListener (this);
    // An empty URL logs nothing and leaves the link hidden. The listener is attached either way,
    // but a link that was never added as a child cannot be clicked.
    if (releaseNotesUrl.isNotEmpty())
    {
        if (BrowserOpener::isOpenable (releaseNotesUrl))
            addAndMakeVisible (releaseNotesLink);
        else if (logger != nullptr)
            logger->log (Logger::Warning, Logger::App, "UpdateScreenComponent::UpdateScreenComponent", "VersionUpdater",
                         "Release notes link not offered", ("Not an http(s) address: " + releaseNotesUrl).toStdString());
    }

    setLookAndFeel (DialogLookAndFeel::getInstance());
}

UpdateScreenComponent::~UpdateScreenComponent()
{
    releaseNotesLink.removeListener (this);
    updateButton.removeListener (this);
    // Removing the listeners and clearing the look and feel set in the constructor leaves no
    // reference to either once the component is gone.
    setLookAndFeel (nullptr);
}

void UpdateScreenComponent::buttonClicked (juce::Button* clicked)
{
    if (clicked == &updateButton)
        BrowserOpener::open (updateUrl, logger, this);
    else if (clicked == &releaseNotesLink)
        BrowserOpener::open (releaseNotesUrl, logger, this);
}

void UpdateScreenComponent::resized()
{
    // Example on an 800 x 600 screen: w = 740, h = 540, half = 270. The title spans y 274 to 300,
    // the picture sits at (276, 47), the message at (277, 315) 246 wide, the button at y 401, and
    // the link at y 479 with 19 px height.
    const int w = juce::jmax (0, getWidth() - 2 * margin);
    const int h = juce::jmax (0, getHeight() - 2 * margin);
    const int half = h / 2;

    // The title is clamped to half the height, so its bottom edge always lies on the middle line.
    const int t = juce::jmin (titleHeight, half);
    title.setBounds (margin, margin + half - t, w, t);

    // With less than pictureGap of room, the picture's box collapses to zero height. The picture
    // keeps its full size centred on that box, so it then reaches up past the margin.
    const int space = half - t < pictureGap ? 0 : half - t - pictureGap;
    const int box = juce::jmin (space, pictureHeight);
    const int boxTop = margin + space - box;
    picture.setBounds (margin + (w - pictureWidth) / 2, boxTop + (box - pictureHeight) / 2, pictureWidth, pictureHeight);

    const int gap = juce::jmin (messageGap, h - half);
    const int m = juce::jmin (messageHeight, h - half - gap);
    // The message keeps its full 56 px height but moves up by half of what its slot lost, so it
    // stays centred on the shrunken slot. It takes the middle third of the width.
    message.setBounds (margin + (w - w / 3) / 2, margin + half + gap - (messageHeight - m) / 2, w / 3, messageHeight);
    int y0 = margin + half + gap + m;
    int rest = h - half - gap - m;

    const int buttonWidth = screenlayout::textButtonWidth (updateButton, w, buttonHeight);
    const int gapAbove = juce::jmin (buttonGap, rest);
    y0 += gapAbove;
    rest -= gapAbove;
    const int bh = juce::jmin (buttonHeight, rest);
    // The button follows the same rule: full height, centred on whatever slot height bh is left.
    updateButton.setBounds (margin + (w - buttonWidth) / 2, y0 - (buttonHeight - bh) / 2, buttonWidth, buttonHeight);
    y0 += bh;
    rest -= bh;

    // The link is placed only when the constructor added it. y0 and rest carry down the column, so
    // the link gets what remains, which may be zero height.
    if (isReleaseNotesLinkShown())
    {
        const int linkGapHere = juce::jmin (linkGap, rest);
        y0 += linkGapHere;
        rest -= linkGapHere;
        releaseNotesLink.setBounds (margin, y0, w, juce::jmin (linkHeight, rest));
    }
}
