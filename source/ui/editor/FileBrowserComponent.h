#pragma once

#include "ui/editor/ColourIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The download-location field: the folder's path, its leading components elided to fit, and a
// "Browse" link that opens a folder chooser. Not to be confused with juce::FileBrowserComponent.
class FileBrowserComponent : public juce::Component
{
public:
    enum ColourIds
    {
        backgroundColourId = colourids::FileBrowserComponent::backgroundColourId,
        pathTextColourId = colourids::FileBrowserComponent::pathTextColourId,
        browseTextColourId = colourids::FileBrowserComponent::browseTextColourId,
        browseTextDownColourId = colourids::FileBrowserComponent::browseTextDownColourId,
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // After every chooser run, whether a folder was picked or not.
        virtual void locationChanged (FileBrowserComponent* browser) = 0;
    };

    // Given the folder to start in, the folder picked, or nothing when the chooser was cancelled.
    using Chooser = std::function<std::optional<juce::File> (const juce::File& initialFolder)>;

    explicit FileBrowserComponent (const juce::String& initialPath);
    ~FileBrowserComponent() override;

    juce::String getPath() const { return path; }
    // Shows another folder without telling the listeners (the owner puts the field back).
    void setPath (const juce::String& newPath);

    void setHighlight (bool shouldBeHighlighted, juce::Colour colour);
    bool isHighlighted() const noexcept { return highlighted; }
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Opens the chooser (blocking until it closes), takes a picked folder and tells the listeners.
    void browse();

    // The path as shown, after elision.
    juce::String getDisplayedPath() const { return pathLabel.getText(); }
    juce::Rectangle<int> getBrowseBounds() const { return browseLabel.getBounds(); }
    juce::Rectangle<int> getPathBounds() const { return pathLabel.getBounds(); }

    // The path text that fits a width in a font: leading components give way to "...".
    static juce::String elidePath (const juce::String& path, const juce::Font& font, float maximumWidth);

    // JUCE's own folder chooser (no external program), run modally; it closes with the view
    // the opener belongs to.
    static std::optional<juce::File> runFolderChooser (const juce::File& initialFolder,
                                                       const juce::Component* opener = nullptr);

    // The ground of that chooser's box, given its browser: the window colour of the look and
    // feel the browser draws in.
    static juce::Colour folderChooserBackground (const juce::Component& browser);

    // Tests put their own chooser in place of JUCE's; an empty function restores it.
    static void setChooserForTesting (Chooser chooser);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void updateBrowseLook();

    juce::Array<Listener*> listeners;
    juce::String path;
    bool highlighted = false;
    juce::Colour highlightColour { juce::Colours::transparentBlack };
    juce::Label pathLabel;
    juce::Label browseLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileBrowserComponent)
};
