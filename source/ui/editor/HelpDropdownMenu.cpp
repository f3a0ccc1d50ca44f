/*
 * Builds the help menu. The FAQ and support rows open their pages in the browser, with failures
 * reported against the main view's dialog parent; the tour thumbnail starts onboarding and then
 * closes the enclosing box.
 */
#include "ui/editor/HelpDropdownMenu.h"

#include "foundation/SharedConstants.h"
#include "ui/editor/BrowserOpener.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/MainViewActions.h"

namespace
{
constexpr int topSpace = 8;
constexpr int rowHeight = 34;
constexpr int separatorHeight = 15;
constexpr int sideInset = 13;
constexpr int headingGap = 7;
constexpr int bottomSpace = 13;
} // namespace

HelpDropdownMenu::HelpDropdownMenu (MainViewActions& mainView, std::function<void()> dismissed, Logger* logger)
    : DropdownMenu (std::move (dismissed))
{
    // The message box of a failure belongs to the view, not to this menu's box.
    auto* opener = &mainView.getDialogParent();
    faqRow.onClick = [logger, opener] { BrowserOpener::open (ServiceUrlPieces::helpPageUrl, logger, opener); };
    requestRow.onClick = [logger, opener] { BrowserOpener::open (ServiceUrlPieces::helpRequestUrl, logger, opener); };

    tourHeading.setFont (CustomLookAndFeel::getRegularFont (16.0f));
    tourHeading.setMinimumHorizontalScale (1.0f);
    tourHeading.setText ("Take the tour", juce::dontSendNotification);
    tourHeading.setColour (juce::Label::textColourId, juce::Colour (0xFF000000));

    auto* view = &mainView;
    // showOnboarding runs before the box is dismissed. The view is captured by pointer, so it must
    // outlive the thumbnail's clicks.
    thumbnail.onClick = [this, view]
    {
        view->showOnboarding();
        dismissEnclosingBox (*this);
    };
    thumbnail.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    addAndMakeVisible (faqRow);
    addAndMakeVisible (requestRow);
    addAndMakeVisible (separator);
    addAndMakeVisible (tourHeading);
    addAndMakeVisible (thumbnail);
}

HelpDropdownMenu::~HelpDropdownMenu() = default;

void HelpDropdownMenu::resized()
{
    // Fixed strips take 145 pixels in all, top, gap and bottom space included; the thumbnail fills
    // what is left, inset 13 pixels on each side. A menu 300 pixels tall gives it 155, and a menu
    // narrower than 26 pixels gives it a width of 0.
    auto area = getLocalBounds();
    area.removeFromTop (topSpace);
    faqRow.setBounds (area.removeFromTop (rowHeight));
    requestRow.setBounds (area.removeFromTop (rowHeight));
    separator.setBounds (area.removeFromTop (separatorHeight));
    tourHeading.setBounds (area.removeFromTop (rowHeight).withTrimmedLeft (sideInset));
    area.removeFromBottom (bottomSpace);
    area.removeFromTop (headingGap);
    thumbnail.setBounds (area.getX() + sideInset, area.getY(), juce::jmax (0, area.getWidth() - 2 * sideInset), area.getHeight());
}
