/*
 * Shows a folder path beside a Browse link and, when the link is clicked, runs a folder chooser,
 * stores any folder picked and notifies each listener. resized lays out both labels and re-elides
 * the stored path, so setPath and browse both end by calling it. paint draws the rounded ground
 * and the highlight, then refreshes the link's font and colours from its mouse state, which is why
 * the mouse handlers only repaint. The chooser is JUCE's modal folder dialog unless a test has put
 * a function in the shared static slot.
 */
#include "ui/editor/FileBrowserComponent.h"

#include "foundation/SharedConstants.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/OwnedModalWindows.h"

#include <cmath>

namespace
{
constexpr float cornerSize = 6.0f;
constexpr int browsePadding = 20;
constexpr int pathMargin = 10;
constexpr float fontHeight = 14.0f;

// Function-local static shared by every instance; while it holds a function, browse calls that
// function instead of opening the dialog.
FileBrowserComponent::Chooser& chooserForTesting()
{
    static FileBrowserComponent::Chooser chooser;
    return chooser;
}
} // namespace

FileBrowserComponent::FileBrowserComponent (const juce::String& initialPath)
    : path (initialPath)
{
    pathLabel.setFont (CustomLookAndFeel::getRegularFont (fontHeight));
    pathLabel.setMinimumHorizontalScale (1.0f);
    pathLabel.setText (path, juce::dontSendNotification);

    browseLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    browseLabel.setFont (CustomLookAndFeel::getRegularFont (fontHeight));
    browseLabel.setJustificationType (juce::Justification::centredLeft);
    browseLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    browseLabel.setText ("Browse", juce::dontSendNotification);
    // Listening to the link and its children sends its enter, exit, down and up events to this
    // component's handlers.
    browseLabel.addMouseListener (this, true);

    addAndMakeVisible (pathLabel);
    addAndMakeVisible (browseLabel);
}

FileBrowserComponent::~FileBrowserComponent()
{
    browseLabel.removeMouseListener (this);
}

void FileBrowserComponent::setPath (const juce::String& newPath)
{
    path = newPath;
    // resized re-elides the new path into the label; no listener is told.
    resized();
}

void FileBrowserComponent::setHighlight (bool shouldBeHighlighted, juce::Colour colour)
{
    // A repaint is needed when the highlight turns on or off, or when its colour changes while it
    // is on; a new colour given while it is off is only stored.
    const auto changed = highlighted != shouldBeHighlighted || (shouldBeHighlighted && colour != highlightColour);
    highlighted = shouldBeHighlighted;
    highlightColour = colour;
    if (changed)
        repaint();
}

void FileBrowserComponent::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void FileBrowserComponent::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

std::optional<juce::File> FileBrowserComponent::runFolderChooser (const juce::File& initialFolder, const juce::Component* opener)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    // JUCE's own chooser (its "native" one on Linux runs zenity or kdialog and changes the
    // host's working directory and environment), put together here so that its window is
    // known and closes with the view that opened it.
    juce::WildcardFileFilter filter ({}, "*", {});
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                        initialFolder, &filter, nullptr);
    juce::FileChooserDialogBox box ("Select a set location", {}, browser, false, folderChooserBackground (browser), nullptr);
    OwnedModalWindows::registerWindow (opener, box, OwnedModalWindows::Closing::endLoop);
    // show returns only once the dialog has closed; a confirmed dialog with no selection still
    // yields nothing.
    if (box.show() && browser.getNumSelectedFiles() > 0)
        return browser.getSelectedFile (0);
#else
    // Without modal loops no chooser can run, so every call reports a cancel.
    juce::ignoreUnused (initialFolder, opener);
#endif
    return std::nullopt;
}

juce::Colour FileBrowserComponent::folderChooserBackground (const juce::Component& browser)
{
    // The browser's list, fields and buttons draw in the look and feel's window scheme, light
    // text on dark fills, and the box draws its title and the "file:" label straight on its
    // ground: so the ground is the window colour of that same look and feel.
    return browser.findColour (juce::ResizableWindow::backgroundColourId);
}

void FileBrowserComponent::setChooserForTesting (Chooser chooser)
{
    chooserForTesting() = std::move (chooser);
}

void FileBrowserComponent::browse()
{
    repaint();

    const juce::File current (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    // An empty or relative path, or one that is not an existing folder, starts the chooser in the
    // default download location.
    const auto initialFolder = path.isNotEmpty() && current.isDirectory()
                                   ? current
                                   : juce::File (SettingsKeys::defaultDownloadLocation());

    // The chooser blocks, and this component may be deleted before it returns; the safe pointer is
    // then null and no member is touched.
    juce::Component::SafePointer<FileBrowserComponent> self (this);
    const auto chosen = chooserForTesting() ? chooserForTesting() (initialFolder) : runFolderChooser (initialFolder, this);
    if (self == nullptr)
        return;

    if (chosen.has_value())
    {
        path = chosen->getFullPathName();
        resized();
    }

    // Walks from the last listener and re-checks the index, because a callback may remove
    // listeners; stops at once if a callback deleted this component.
    for (int i = listeners.size(); --i >= 0;)
    {
        if (i < listeners.size())
            listeners.getUnchecked (i)->locationChanged (this);
        if (self == nullptr)
            return;
    }
}

juce::String FileBrowserComponent::elidePath (const juce::String& fullPath, const juce::Font& font, float maximumWidth)
{
    // The text always ends in "/", and each pass drops the leftmost token and prefixes "...": a
    // too-wide /Users/me/Sets becomes ...Users/me/Sets/, then ...me/Sets/, then ...Sets/. Once
    // every token is gone the result is "...", even if that is still too wide.
    auto text = fullPath;
    if (! text.endsWith ("/"))
        text << "/";

    juce::StringArray tokens;
    tokens.addTokens (text, "/", {});

    while (font.getStringWidthFloat (text) > maximumWidth && ! tokens.isEmpty())
    {
        tokens.remove (0);
        text = "..." + tokens.joinIntoString ("/");
    }
    return text;
}

void FileBrowserComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    auto& lf = getLookAndFeel();

    {
        // The saved state limits the rounded clip to the fill, so the highlight stroke below is
        // drawn without it.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path outline;
        outline.addRoundedRectangle (bounds, cornerSize);
        g.reduceClipRegion (outline);
        g.setColour (lf.findColour (backgroundColourId));
        g.fillRoundedRectangle (bounds, cornerSize);
    }

    if (highlighted)
    {
        g.setColour (highlightColour);
        // Inset by half a pixel so that the 1-pixel stroke stays inside the bounds.
        g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);
    }

    updateBrowseLook();
}

void FileBrowserComponent::updateBrowseLook()
{
    auto& lf = getLookAndFeel();
    pathLabel.setColour (juce::Label::textColourId, lf.findColour (pathTextColourId));

    // The true flags count the label's children as well. Pressed or hovered underlines the link;
    // only pressed switches it to the down colour.
    const auto down = browseLabel.isMouseButtonDown (true);
    const auto over = browseLabel.isMouseOver (true);
    browseLabel.setFont (CustomLookAndFeel::getRegularFont (fontHeight).withStyle (down || over ? juce::Font::underlined
                                                                                                  : juce::Font::plain));
    browseLabel.setColour (juce::Label::textColourId, lf.findColour (down ? browseTextDownColourId : browseTextColourId));
}

void FileBrowserComponent::resized()
{
    auto area = getLocalBounds();

    const auto browseFont = getLookAndFeel().getLabelFont (browseLabel);
    // The link gets its text width, rounded up, plus 20 pixels, capped at the whole width: text
    // 44.2 pixels wide gets 65. The path then gives up to 10 pixels of left margin and takes the
    // rest.
    const auto browseWidth = std::min (area.getWidth(),
                                       (int) std::ceil (browseFont.getStringWidthFloat (browseLabel.getText())) + browsePadding);
    browseLabel.setBounds (area.removeFromRight (browseWidth));

    area.removeFromLeft (std::min (area.getWidth(), pathMargin));
    pathLabel.setBounds (area);

    // The text gets the label's width less its border, so the tail of the path is never cut.
    const auto border = pathLabel.getBorderSize();
    const auto limit = (float) std::max (0, pathLabel.getWidth() - border.getLeftAndRight());
    pathLabel.setText (elidePath (path, pathLabel.getFont(), limit), juce::dontSendNotification);
}

void FileBrowserComponent::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void FileBrowserComponent::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void FileBrowserComponent::mouseDown (const juce::MouseEvent&)
{
    repaint();
}

void FileBrowserComponent::mouseUp (const juce::MouseEvent& e)
{
    // Released elsewhere after pressing here is the usual way to call a click off.
    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
    {
        repaint();
        return;
    }
    browse();
}
