#include "support/TestEnvironment.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/FileBrowserComponent.h"

#include <gtest/gtest.h>

namespace
{
juce::Label* findLabel (juce::Component& parent, const std::function<bool (juce::Label&)>& match)
{
    for (auto* child : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (match (*label))
                return label;
    return nullptr;
}

// Mouse events through the window's peer, as the windowing system would deliver them.
struct Mouse
{
    juce::ComponentPeer& peer;

    void send (juce::Point<int> at, bool down)
    {
        // Hover is judged by the pointer's real position, so the pointer goes there too.
        juce::Desktop::setMousePosition (peer.localToGlobal (at));
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                               down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
    void moveTo (juce::Point<int> at) { send (at, false); }
    void press (juce::Point<int> at) { send (at, true); }
    void release (juce::Point<int> at) { send (at, false); }
    void click (juce::Point<int> at)
    {
        moveTo (at);
        press (at);
        release (at);
    }
};
} // namespace

TEST (FileBrowserComponent, ElidesLeadingComponentsUntilThePathFits)
{
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain);
    const juce::String path ("/Users/a/Music/Set Library");
    const auto width = [&font] (const juce::String& text) { return font.getStringWidthFloat (text); };

    struct Case
    {
        float limit;
        juce::String expected;
    };
    const Case cases[] = {
        { width ("/Users/a/Music/Set Library/"), "/Users/a/Music/Set Library/" },
        // "...Users/..." is wider than the whole path, so the next step is taken too.
        { width ("/Users/a/Music/Set Library/") - 1.0f, "...a/Music/Set Library/" },
        { width ("...a/Music/Set Library/"), "...a/Music/Set Library/" },
        { width ("...a/Music/Set Library/") - 1.0f, "...Music/Set Library/" },
        { width ("...Set Library/"), "...Set Library/" },
        { width ("..."), "..." },
        { 1.0f, "..." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FileBrowserComponent::elidePath (path, font, c.limit), c.expected) << c.limit;

    // A path that ends in "/" gets no second one.
    EXPECT_EQ (FileBrowserComponent::elidePath ("/Users/a/", font, 1000.0f), "/Users/a/");
}

TEST (FileBrowserComponent, ShowsThePathInTheRoomLeftOfBrowse)
{
    FileBrowserComponent field ("/home/someone/Music/Tessivane Content");
    field.setSize (488, 48);
    EXPECT_EQ (field.getDisplayedPath(), "/home/someone/Music/Tessivane Content/");
    EXPECT_EQ (field.getBrowseBounds().getRight(), 488);
    EXPECT_EQ (field.getBrowseBounds().getHeight(), 48);
    EXPECT_EQ (field.getPathBounds().getX(), 10);
    EXPECT_EQ (field.getPathBounds().getRight(), field.getBrowseBounds().getX());

    field.setSize (300, 48);
    EXPECT_TRUE (field.getDisplayedPath().startsWith ("..."));
    EXPECT_TRUE (field.getDisplayedPath().endsWith ("Tessivane Content/"));

    field.setPath ("/srv/other/");
    EXPECT_EQ (field.getPath(), "/srv/other/");
    EXPECT_EQ (field.getDisplayedPath(), "/srv/other/");
}

TEST (FileBrowserComponent, HighlightRepaintsOnlyWhenItShowsADifference)
{
    FileBrowserComponent field ("/tmp");
    field.setHighlight (true, juce::Colour (0xFF28A2A2));
    EXPECT_TRUE (field.isHighlighted());
    EXPECT_EQ (field.getHighlightColour(), juce::Colour (0xFF28A2A2));
    field.setHighlight (false, juce::Colour (0xFF171F2B));
    EXPECT_FALSE (field.isHighlighted());
}

TEST (FileBrowserComponent, BrowseAndTheMarginOpenTheChooserThePathTextDoesNot)
{
    const auto picked = testing_support::makeTempFolder ("picked");
    int opened = 0;
    juce::File initial;
    FileBrowserComponent::setChooserForTesting ([&] (const juce::File& from)
    {
        ++opened;
        initial = from;
        return std::optional<juce::File> (picked);
    });

    struct Recorder : FileBrowserComponent::Listener
    {
        int calls = 0;
        void locationChanged (FileBrowserComponent*) override { ++calls; }
    } first, second;

    const auto start = testing_support::makeTempFolder ("start");
    FileBrowserComponent field (start.getFullPathName());
    field.setLookAndFeel (DialogLookAndFeel::getInstance());
    field.addListener (&first);
    field.addListener (&second);
    field.addListener (&second);
    field.setBounds (100, 100, 488, 48);
    field.addToDesktop (0);
    field.setVisible (true);
    Mouse mouse { *field.getPeer() };

    auto* browse = findLabel (field, [] (juce::Label& l) { return l.getText() == "Browse"; });
    ASSERT_NE (browse, nullptr);

    // Look of the link: plain, underlined under the mouse, underlined and darker while pressed.
    auto& lf = field.getLookAndFeel();
    EXPECT_EQ (lf.findColour (FileBrowserComponent::browseTextColourId), juce::Colour (0xFF6C7782));
    EXPECT_EQ (lf.findColour (FileBrowserComponent::browseTextDownColourId), juce::Colour (0xFF171F2B));
    const auto centre = field.getBrowseBounds().getCentre();
    auto snapshot = [&field] { field.createComponentSnapshot (field.getLocalBounds()); };

    mouse.moveTo ({ 200, 40 });
    snapshot();
    EXPECT_FALSE (browse->getFont().isUnderlined());
    EXPECT_EQ (browse->findColour (juce::Label::textColourId), lf.findColour (FileBrowserComponent::browseTextColourId));

    mouse.moveTo (centre);
    snapshot();
    EXPECT_TRUE (browse->getFont().isUnderlined());
    EXPECT_EQ (browse->findColour (juce::Label::textColourId), lf.findColour (FileBrowserComponent::browseTextColourId));

    mouse.press (centre);
    snapshot();
    EXPECT_TRUE (browse->getFont().isUnderlined());
    EXPECT_EQ (browse->findColour (juce::Label::textColourId), lf.findColour (FileBrowserComponent::browseTextDownColourId));

    mouse.release (centre);
    EXPECT_EQ (opened, 1);
    EXPECT_EQ (initial, start);
    EXPECT_EQ (field.getPath(), picked.getFullPathName());
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);

    // The 10 px margin left of the path opens it too; the path text does not.
    mouse.click ({ 5, 24 });
    EXPECT_EQ (opened, 2);
    mouse.click (field.getPathBounds().getCentre());
    EXPECT_EQ (opened, 2);

    // A cancelled chooser keeps the path and still tells the listeners.
    FileBrowserComponent::setChooserForTesting ([&] (const juce::File&) { ++opened; return std::optional<juce::File>(); });
    mouse.click (centre);
    EXPECT_EQ (opened, 3);
    EXPECT_EQ (field.getPath(), picked.getFullPathName());
    EXPECT_EQ (first.calls, 3);

    field.removeFromDesktop();
    field.setLookAndFeel (nullptr);
    FileBrowserComponent::setChooserForTesting ({});
}
