#pragma once

#include "ui/editor/DropdownMenu.h"
#include "ui/editor/DropdownMenuItem.h"
#include "ui/editor/HorizontalSeparator.h"
#include "ui/editor/VideoThumbnailButton.h"

class Logger;
class MainViewActions;

// The help button's menu: the FAQ and the support form in the browser, and the tour.
class HelpDropdownMenu : public DropdownMenu
{
public:
    // A page that cannot be opened is logged to `logger` when one is given.
    HelpDropdownMenu (MainViewActions& mainView, std::function<void()> onDismiss, Logger* logger = nullptr);
    ~HelpDropdownMenu() override;

    void resized() override;

    DropdownMenuItem& getFaqRow() { return faqRow; }
    DropdownMenuItem& getRequestRow() { return requestRow; }
    juce::Label& getTourHeading() { return tourHeading; }
    VideoThumbnailButton& getThumbnail() { return thumbnail; }
    HorizontalSeparator& getSeparator() { return separator; }

private:
    DropdownMenuItem faqRow { "FAQ", nullptr, {} };
    DropdownMenuItem requestRow { "Support", nullptr, {} };
    HorizontalSeparator separator;
    juce::Label tourHeading;
    VideoThumbnailButton thumbnail;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpDropdownMenu)
};
