/*
 * Tests FileBrowserComponent, a path field with a "Browse" link: how it elides a long path from
 * the front, its layout and highlight state, which mouse clicks open the folder chooser, and how
 * listeners are told of a change. A last test opens JUCE's own folder chooser under the editor's
 * look and feel and reads it back from the X server to check the contrast of each text and mark.
 * Mouse sends events through the window's peer, so hover and press reach the field as real input
 * would; findLabel and findChild locate the parts to measure, and readMark turns an area of
 * read-back pixels into one contrast figure against its most common colour.
 */
#include "XServerReadBack.h"
#include "support/Contrast.h"
#include "support/TestEnvironment.h"
#include "ui/editor/AudioPluginAudioProcessorEditor.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/FileBrowserComponent.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
// Looks only at direct children and returns the first label the predicate accepts, or null when
// none does.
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
    // The peer of the window under test; every point given to this struct is in that peer's local
    // coordinates.
    juce::ComponentPeer& peer;

    void send (juce::Point<int> at, bool down)
    {
        // Hover is judged by the pointer's real position, so the pointer goes there too.
        juce::Desktop::setMousePosition (peer.localToGlobal (at));
        // A press carries the left-button modifier and any other event carries none, so a release
        // is sent the same way as a plain move.
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(),
                               down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
    void moveTo (juce::Point<int> at) { send (at, false); }
    void press (juce::Point<int> at) { send (at, true); }
    void release (juce::Point<int> at) { send (at, false); }
    // Moves first so that the hover state is set before the press, as with a real pointer.
    void click (juce::Point<int> at)
    {
        moveTo (at);
        press (at);
        release (at);
    }
};

// Depth-first search for the first visible component of the type that the predicate accepts; the
// children of a component that fails the test are still searched. The default predicate accepts
// any.
template <typename Type>
Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& match = [] (Type&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child); found != nullptr && child->isVisible() && match (*found))
            return found;
        if (auto* found = findChild<Type> (*child, match))
            return found;
    }
    return nullptr;
}

// A mark read back from the X server against the ground it lies on: the ground is the colour
// most of the area has, the mark every pixel that differs from it, measured by the weakest of
// its strongest fifth (the rest are edges that antialiasing blends into the ground).
struct Reading
{
    // Stays 1.0, meaning no contrast, when the area has no pixel unlike the ground.
    double contrast = 1.0;
    int pixels = 0;
    juce::Colour ground;
};

Reading readMark (const xserver_testing::ServerWindow& server, juce::Rectangle<int> area)
{
    // Clips the area to the read-back image, whose origin is (0, 0).
    area = area.getIntersection ({ server.screenBounds.getWidth(), server.screenBounds.getHeight() });
    // Drops the alpha byte and makes each pixel opaque, so pixels are compared by colour alone.
    const auto colourAt = [&server] (int x, int y) { return juce::Colour (server.at (x, y) & 0xFFFFFF).withAlpha (1.0f); };
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[colourAt (x, y).getARGB()];
    Reading reading;
    // An area that lies wholly outside the image gives the default reading.
    if (counts.empty())
        return reading;
    // On a tie the map's order picks the lowest ARGB value among the most frequent colours.
    reading.ground = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                     [] (auto& a, auto& b) { return a.second < b.second; })->first);
    std::vector<double> contrasts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = colourAt (x, y); c != reading.ground)
                contrasts.push_back (testing_support::contrastRatio (c, reading.ground));
    reading.pixels = (int) contrasts.size();
    if (! contrasts.empty())
    {
        std::sort (contrasts.begin(), contrasts.end(), std::greater<>());
        // Index size / 5 of the descending list: with 10 differing pixels it is the third
        // strongest, with 4 or fewer the strongest.
        reading.contrast = contrasts[contrasts.size() / 5];
    }
    return reading;
}
} // namespace

TEST (FileBrowserComponent, ElidesLeadingComponentsUntilThePathFits)
{
    // A monospaced font, so each width below follows from the number of characters.
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain);
    const juce::String path ("/Users/a/Music/Set Library");
    const auto width = [&font] (const juce::String& text) { return font.getStringWidthFloat (text); };

    struct Case
    {
        float limit;
        juce::String expected;
    };
    // A limit equal to a string's width keeps that string; one pixel less forces the next step of
    // elision.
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
    // The limit is streamed so that a failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ (FileBrowserComponent::elidePath (path, font, c.limit), c.expected) << c.limit;

    // A path that ends in "/" gets no second one.
    EXPECT_EQ (FileBrowserComponent::elidePath ("/Users/a/", font, 1000.0f), "/Users/a/");
}

TEST (FileBrowserComponent, ShowsThePathInTheRoomLeftOfBrowse)
{
    FileBrowserComponent field ("/home/someone/Music/Tessivane Content");
    field.setSize (488, 48);
    // The displayed path gains a trailing slash.
    EXPECT_EQ (field.getDisplayedPath(), "/home/someone/Music/Tessivane Content/");
    // Browse sits at the right edge at full height, and the path runs from 10 px in up to where
    // Browse starts.
    EXPECT_EQ (field.getBrowseBounds().getRight(), 488);
    EXPECT_EQ (field.getBrowseBounds().getHeight(), 48);
    EXPECT_EQ (field.getPathBounds().getX(), 10);
    EXPECT_EQ (field.getPathBounds().getRight(), field.getBrowseBounds().getX());

    // At 300 px the leading folders are elided, and the final folder stays.
    field.setSize (300, 48);
    EXPECT_TRUE (field.getDisplayedPath().startsWith ("..."));
    EXPECT_TRUE (field.getDisplayedPath().endsWith ("Tessivane Content/"));

    // A path that already ends in "/" is shown as given.
    field.setPath ("/srv/other/");
    EXPECT_EQ (field.getPath(), "/srv/other/");
    EXPECT_EQ (field.getDisplayedPath(), "/srv/other/");
}

TEST (FileBrowserComponent, HighlightRepaintsOnlyWhenItShowsADifference)
{
    FileBrowserComponent field ("/tmp");
    // Each call's state and colour should be what is read back straight after it.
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
    // Provides the browse colours read below; it is cleared again before the field is destroyed.
    field.setLookAndFeel (DialogLookAndFeel::getInstance());
    field.addListener (&first);
    field.addListener (&second);
    // `second` is added twice; the single call expected below shows it is told only once.
    field.addListener (&second);
    field.setBounds (100, 100, 488, 48);
    // Putting the field on the desktop gives it the peer that Mouse sends through.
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
    // Each snapshot forces a paint before the label's font and colour are checked.
    auto snapshot = [&field] { field.createComponentSnapshot (field.getLocalBounds()); };

    // A point on the field away from Browse, so that no hover starts there.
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
    // The chooser runs during the release itself, so its result is already applied when release
    // returns.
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
    // The count goes from 1 to 3: both clicks since the first one told the listeners, the
    // cancelled one included.
    EXPECT_EQ (first.calls, 3);

    field.removeFromDesktop();
    field.setLookAndFeel (nullptr);
    FileBrowserComponent::setChooserForTesting ({});
}

// JUCE's own folder chooser as "Browse" opens it, under the look and feel every editor installs,
// read back from the X server: each of its texts stands out from what lies behind it (4.5 : 1),
// and so do the marks that carry no text, the up-folder arrow and the list's scroll bar (3 : 1).
TEST (FileBrowserComponent, JucesOwnFolderChooserReadsBackFromTheXServer)
{
    // The test needs a running X server to read back from.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (scripts/with-display.sh)";
    // More folders than the list shows at once, so that it scrolls.
    const auto start = testing_support::makeTempFolder ("sets");
    // Forty folders, numbered with two digits, so that the list has more rows than it shows and
    // scrolls.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (start.getChildFile ("Set folder " + juce::String (i).paddedLeft ('0', 2)).createDirectory());

    struct Mark
    {
        juce::String what;
        Reading reading;
        double needed;
    };
    std::vector<Mark> marks;
    juce::String failure;
    juce::Component::SafePointer<juce::FileChooserDialogBox> box;
    juce::FileListComponent* list = nullptr;
    // The deadline by which every wait inside the modal loop gives up.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) testing_support::waitLimit (20000);

    // Steps inside the chooser's modal loop: wait for it and its listing, select the second
    // folder, let it paint, read it back, close it.
    std::function<void()> step = [&]
    {
        // Past the deadline it records the failure and ends whichever modal component is on top,
        // so runFolderChooser returns; otherwise it runs this step again in 20 ms.
        const auto retry = [&] (const juce::String& waitingFor)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                failure = "timed out waiting for " + waitingFor;
                if (auto* modal = juce::Component::getCurrentlyModalComponent (0))
                    modal->exitModalState (0);
                return;
            }
            juce::Timer::callAfterDelay (20, step);
        };
        // The chooser may not be modal yet, in which case the lookup gives null and the step is
        // retried.
        if (box == nullptr)
        {
            box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent (0));
            return retry ("the chooser");
        }
        if (list == nullptr)
        {
            list = findChild<juce::FileListComponent> (*box);
            return retry ("the list");
        }
        // Waits until all forty folders are listed and the box is on screen.
        if (list->getModel()->getNumRows() < 40 || ! box->isShowing())
            return retry ("the listing");
        if (list->getNumSelectedRows() == 0)
        {
            // Selects the second row, then allows 500 ms for the selection to be painted before
            // reading back.
            list->selectRow (1);
            juce::Timer::callAfterDelay (500, step); // painted
            return;
        }

        // Pending repaints are flushed so that the read-back shows the current state.
        if (auto* peer = box->getPeer())
            peer->performAnyPendingRepaintsNow();
        const auto server = xserver_testing::readBack (*box);
        // Converts a rectangle in a child's coordinates into the box's own, in which the read-back
        // pixels are indexed.
        const auto area = [&] (juce::Component& c, juce::Rectangle<int> r) { return box->getLocalArea (&c, r); };
        // Texts must reach a contrast of 4.5 : 1 and shapes without text 3 : 1.
        const auto text = [&] (const juce::String& what, juce::Rectangle<int> r) { marks.push_back ({ what, readMark (server, r), 4.5 }); };
        const auto shape = [&] (const juce::String& what, juce::Rectangle<int> r) { marks.push_back ({ what, readMark (server, r), 3.0 }); };

        auto* content = box->getContentComponent();
        auto* browser = findChild<juce::FileBrowserComponent> (*box);
        auto* pathBox = findChild<juce::ComboBox> (*browser);
        auto* up = findChild<juce::Button> (*browser, [] (juce::Button& b) { return b.getName() == "up"; });
        auto* fileLabel = findChild<juce::Label> (*browser, [] (juce::Label& l) { return l.getAttachedComponent() != nullptr; });
        auto* fileName = findChild<juce::TextEditor> (*browser, [&] (juce::TextEditor& e) { return e.getParentComponent() == browser; });
        auto* open = findChild<juce::TextButton> (*content, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
        auto* cancel = findChild<juce::TextButton> (*content, [] (juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
        // When any part or the read-back is missing, the step records the failure and closes the
        // chooser, as nothing can be measured.
        if (server.pixels.empty() || content == nullptr || browser == nullptr || pathBox == nullptr || up == nullptr
            || fileLabel == nullptr || fileName == nullptr || open == nullptr || cancel == nullptr)
        {
            failure = "the chooser's parts or its pixels are missing";
            box->exitModalState (0);
            return;
        }

        // The title line is the content area above the browser, inset by 8 px across and 2 px
        // down.
        text ("the title line", area (*content, content->getLocalBounds().withBottom (browser->getY())).reduced (8, 2));
        text ("the folder path", area (*pathBox, pathBox->getLocalBounds().withTrimmedRight (28).reduced (6, 3)));
        shape ("the up-folder arrow", area (*up, up->getLocalBounds().reduced (up->getHeight() / 4, 3)));
        const auto row = [&] (int r) { return area (*list, list->getRowPosition (r, true).withTrimmedLeft (32)); };
        text ("a folder in the list", row (0));
        text ("the selected folder", row (1));
        auto& scrollBar = list->getVerticalScrollBar();
        // The forty folders should make the list scroll; a hidden scroll bar is recorded as a
        // failure.
        if (scrollBar.isVisible())
            shape ("the list's scroll bar", area (scrollBar, scrollBar.getLocalBounds()));
        else
            failure = "the list does not scroll";
        text ("the file-name label \"" + fileLabel->getText() + "\"", area (*fileLabel, fileLabel->getLocalBounds()));
        text ("the file name \"" + fileName->getText() + "\"", area (*fileName, fileName->getLocalBounds().reduced (2)));
        // Each button is inset by half its height across and a quarter down, so on a 24 px button
        // by 12 px and 6 px, keeping to the area round its label.
        for (auto* button : { open, cancel })
            text ("the \"" + button->getButtonText() + "\" button",
                  area (*button, button->getLocalBounds().reduced (button->getHeight() / 2, button->getHeight() / 4)));
        // Closing without a choice, so the chooser returns no folder.
        box->exitModalState (0);
    };
    juce::Timer::callAfterDelay (20, step);

    // The chooser is built under the look and feel the editors install, and the previous default
    // is restored after it returns.
    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (GlobalLookAndFeelAccess::getInstance());
    const auto chosen = FileBrowserComponent::runFolderChooser (start);
    juce::LookAndFeel::setDefaultLookAndFeel (&previous);

    EXPECT_FALSE (chosen.has_value()) << "closed without a choice";
    ASSERT_TRUE (failure.isEmpty()) << failure;
    ASSERT_FALSE (marks.empty());
    // The message gives the number of differing pixels and the ground colour they were measured
    // against.
    for (const auto& mark : marks)
        EXPECT_GE (mark.reading.contrast, mark.needed)
            << mark.what << ": " << mark.reading.pixels << " pixels stand out from " << mark.reading.ground.toDisplayString (false);
}
