#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

class AudioPluginAudioProcessor;
class MainContentComponent;
class WebViewComponent;

// The plug-in's own editor, as a host opens it, on the desktop at a place of its own, its page
// made by the real page helper.
struct EditorOnDesktop
{
    EditorOnDesktop (AudioPluginAudioProcessor& processor, juce::Point<int> at);

    // As a host closes it: its window goes first (destroying the embedded page's windows with it),
    // then the editor. Xlib's default handler would end this process at the first X error.
    ~EditorOnDesktop();

    WebViewComponent& page();

    // A point well inside the page, away from the corner another editor may cover.
    juce::Point<int> pointInPage (bool rightSide);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    MainContentComponent* main = nullptr;
};
