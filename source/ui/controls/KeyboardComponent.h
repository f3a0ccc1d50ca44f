#pragma once

#include "ui/controls/KeyboardBlackNote.h"
#include "ui/controls/KeyboardWhiteNote.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class AudioPluginAudioProcessor;

// The on-screen keyboard: 16 sample keys (notes 48..74, white) under 11 modifier keys
// (black). Presses send notes on channel 1 into the processor's keyboard state; every 33 ms
// it mirrors which notes are held (from the mouse or from the host) and each held sample's
// loop progress. A change message goes out whenever the key under a mouse source changes.
class KeyboardComponent : public juce::Component,
                          public juce::MidiKeyboardState::Listener,
                          public juce::ChangeBroadcaster,
                          public juce::Timer
{
public:
    KeyboardComponent (juce::MidiKeyboardState& state, AudioPluginAudioProcessor& processor);
    ~KeyboardComponent() override;

    void setKeyLabelsAndColours (const juce::StringArray& names, juce::Colour blackKeyColour, juce::Colour secondColour,
                                 juce::Colour labelColour, juce::Colour keyColour);
    void setColours (juce::Colour blackKeyColour, juce::Colour secondColour, juce::Colour labelColour, juce::Colour keyColour);

    int getHoveredNote() const noexcept { return hoveredNote; }
    juce::String getKeyLabel (int note) const;
    void setScale (float s);

    // The note and position velocity at a point in keyboard coordinates; note -1 for none.
    std::pair<int, float> xyToNote (juce::Point<float> position) const;

    // What a mouse event does, by source index and position in keyboard coordinates (the
    // mouse handlers call it; X11 gives no second pointer, so tests drive others here).
    void updateNoteUnderMouse (int sourceIndex, juce::Point<float> position, bool isDown);

    // Notes the mouse sources hold now.
    juce::Array<int> getNotesHeldByMouse() const;

    int getNumWhiteKeys() const noexcept { return whiteKeys.size(); }
    int getNumBlackKeys() const noexcept { return blackKeys.size(); }
    KeyboardWhiteNote* getWhiteKey (int sampleIndex) const noexcept { return whiteKeys[sampleIndex]; }
    KeyboardBlackNote* getBlackKeyForNote (int note) const noexcept;
    float getKeyWidth() const noexcept { return keyWidth; }
    float getScale() const noexcept { return scale; }

    static constexpr int numMouseSources = 32;
    static bool isBlackNote (int note) noexcept { return ((1 << (((note % 12) + 12) % 12)) & 0x54A) != 0; }

    void timerCallback() override;
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    virtual bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& e);
    virtual bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e);
    virtual void mouseUpOnKey (int midiNoteNumber, const juce::MouseEvent& e);
    virtual juce::Range<float> getKeyPosition (int midiNoteNumber, float keyWidth) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    void colourChanged() override;

private:
    // A key's span measured from the first key: [left, right).
    juce::Range<float> getKeySpan (int note) const;
    void updateNoteUnderMouse (const juce::MouseEvent& e, bool isDown);
    void releaseNote (int note, float eventVelocity);
    void releaseAllMouseNotes();
    bool isHeld (int note) const noexcept;

    juce::MidiKeyboardState& state;
    AudioPluginAudioProcessor& processor;
    juce::Colour blackKeyColour { 0xFF151515 };
    juce::Colour secondColour { 0xFFFFFFFF };
    float blackKeyWidthRatio = 1.0f;
    float keyWidth = 16.0f;
    int midiChannel = 1;
    int midiInChannelMask = 0xFFFF;
    float velocity = 1.0f;
    juce::Array<int> mouseOverNotes;
    juce::Array<int> mouseDownNotes;
    int rangeStart = 48, rangeEnd = 74;
    bool useMousePositionForVelocity = true;
    int hoveredNote = 0;
    float scale = 1.0f;
    int octaveNumForMiddleC = 3;
    std::map<int, int> noteToSampleIndex;
    std::map<int, int> noteToBlackKeyIndex;
    std::map<int, int> sampleIndexToNote;
    juce::OwnedArray<KeyboardWhiteNote> whiteKeys;
    juce::OwnedArray<KeyboardBlackNote> blackKeys;
    juce::StringArray sampleNames;
    std::array<float, 12> startOffsets {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardComponent)
};
