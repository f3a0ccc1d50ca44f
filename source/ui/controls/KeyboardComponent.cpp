/*
 * Draws an on-screen keyboard over notes 48 to 74 and turns mouse and touch input into note-on and
 * note-off calls on a shared MidiKeyboardState. Its 16 white keys map in order to sample pads, and
 * its black keys are KeyboardBlackNote modifiers. Each mouse source has slots for its hovered and
 * held notes, and xyToNote maps a point to a note and a velocity. A 33 ms timer polls the state
 * and the processor to update key visuals. resized lays out the child keys, and paint draws only
 * their shadows.
 */
#include "ui/controls/KeyboardComponent.h"

#include "processor/AudioPluginAudioProcessor.h"

#include <cmath>

namespace
{
// Rounds halves to the even neighbour (the default floating-point rounding mode).
int nearest (float v)
{
    return (int) std::nearbyint (v);
}

constexpr int firstNote = 48;
constexpr int lastNote = 74;
// A velocity of 0 would reach the sampler as a note-off; a press anywhere sounds.
constexpr float minimumVelocity = 1.0f / 127.0f;
} // namespace

KeyboardComponent::KeyboardComponent (juce::MidiKeyboardState& s, AudioPluginAudioProcessor& p)
    : state (s), processor (p)
{
    const int sampleNotes[] = { 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74 };
    for (int index = 0; index < 16; ++index)
        sampleIndexToNote[index] = sampleNotes[index];
    // Every note in range first gets -100 and then sample notes overwrite it with their index, so
    // a negative value marks a note that has no sample.
    for (int note = firstNote; note <= lastNote; ++note)
        noteToSampleIndex[note] = -100;
    for (const auto& [index, note] : sampleIndexToNote)
        noteToSampleIndex[note] = index;

    // One slot per mouse source for the hovered note and one for the held note; -1 means none.
    mouseOverNotes.insertMultiple (0, -1, numMouseSources);
    mouseDownNotes.insertMultiple (0, -1, numMouseSources);

    const auto r = blackKeyWidthRatio;
    // Start of each pitch class in white-key widths. A black key starts half its width r before a
    // white-key boundary: for example, C# starts at 1 - r / 2 and straddles the C|D boundary at 1.
    startOffsets = { 0.0f, 1.0f - r / 2.0f, 1.0f, 2.0f - r / 2.0f, 2.0f, 3.0f, 4.0f - r / 2.0f, 4.0f, 5.0f - r / 2.0f, 5.0f, 6.0f - r / 2.0f, 6.0f };

    for (int octave = 0; octave <= 120; octave += 12)
    {
        for (int offset : { 0, 2, 4, 5, 7, 9, 11 })
            if (const auto note = octave + offset; note >= firstNote && note <= lastNote)
                whiteKeys.add (new KeyboardWhiteNote (note, octaveNumForMiddleC));

        for (int offset : { 1, 3, 6, 8, 10 })
        {
            if (const auto note = octave + offset; note >= firstNote && note <= lastNote)
            {
                // The index is stored before add, so it equals the key's position in blackKeys.
                noteToBlackKeyIndex[note] = blackKeys.size();
                blackKeys.add (new KeyboardBlackNote (note));
            }
        }
    }

    for (auto* key : whiteKeys)
    {
        addAndMakeVisible (key);
        // Children ignore the mouse, so all hit testing goes through xyToNote on this component.
        // White keys are sent to the back and black keys brought to the front.
        key->setInterceptsMouseClicks (false, false);
        key->toBack();
    }
    for (auto* key : blackKeys)
    {
        addAndMakeVisible (key);
        key->setInterceptsMouseClicks (false, false);
        key->toFront (false);
    }

    setWantsKeyboardFocus (true);
    state.addListener (this);
    // The key visuals follow the state by polling every 33 ms rather than through handleNoteOn and
    // handleNoteOff, which are empty.
    startTimer (33);
}

KeyboardComponent::~KeyboardComponent()
{
    stopTimer();
    // Closing the editor with a key held must not leave the note sounding in the processor.
    releaseAllMouseNotes();
    state.removeListener (this);
}

void KeyboardComponent::setKeyLabelsAndColours (const juce::StringArray& names, juce::Colour black, juce::Colour second,
                                                juce::Colour labelColour, juce::Colour keyColour)
{
    sampleNames = names;
    setColours (black, second, labelColour, keyColour);
}

void KeyboardComponent::setColours (juce::Colour black, juce::Colour second, juce::Colour labelColour, juce::Colour keyColour)
{
    blackKeyColour = black;
    secondColour = second;
    for (auto* key : whiteKeys)
        key->setColours (labelColour, keyColour);
    for (auto* key : blackKeys)
        key->setColours (blackKeyColour, keyColour);
}

juce::String KeyboardComponent::getKeyLabel (int note) const
{
    if (isBlackNote (note))
        return {};

    const auto found = noteToSampleIndex.find (note);
    // Black notes, notes without a sample and indices beyond the supplied names all give an empty
    // label.
    if (found == noteToSampleIndex.end() || found->second < 0 || found->second >= sampleNames.size())
        return {};

    return sampleNames[found->second];
}

void KeyboardComponent::setScale (float s)
{
    for (auto* key : whiteKeys)
        key->setScale (s);
    for (auto* key : blackKeys)
        key->setScale (s);
}

KeyboardBlackNote* KeyboardComponent::getBlackKeyForNote (int note) const noexcept
{
    const auto found = noteToBlackKeyIndex.find (note);
    return found != noteToBlackKeyIndex.end() ? blackKeys[found->second] : nullptr;
}

juce::Array<int> KeyboardComponent::getNotesHeldByMouse() const
{
    juce::Array<int> notes;
    // Several sources can hold the same note, so the result lists each note once.
    for (auto note : mouseDownNotes)
        if (note >= 0)
            notes.addIfNotAlreadyThere (note);
    return notes;
}

//==============================================================================
juce::Range<float> KeyboardComponent::getKeyPosition (int midiNoteNumber, float kw) const
{
    // Worked example: note 48 with kw 60 is octave 4, pitch class 0, so x = 28 * 60 = 1680 and the
    // range is 1680.5 to 1740.
    const auto octave = midiNoteNumber / 12;
    const auto pitchClass = midiNoteNumber % 12;
    const auto x = (7.0f * (float) octave + startOffsets[(size_t) pitchClass]) * kw;
    const auto width = isBlackNote (midiNoteNumber) ? kw * blackKeyWidthRatio : kw;
    return { x + 0.5f, x + width };
}

juce::Range<float> KeyboardComponent::getKeySpan (int note) const
{
    // Shifts both ends so that rangeStart's key begins at x 0.
    return getKeyPosition (note, keyWidth) - getKeyPosition (rangeStart, keyWidth).getStart();
}

void KeyboardComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // scale is the width relative to 1014 px. keyWidth changes only when the width is positive and
    // the height leaves room below the 33 * scale margin; otherwise the last value is kept. For
    // example, a width of 1014 gives scale 1 and keyWidth 63.375.
    scale = w / 1014.0f;
    if (getWidth() > 0 && h - 33.0f * scale > 0.0f)
        keyWidth = w / 16.0f;

    // length is the height of the black-key row and the top of the white keys, so the two rows sit
    // one above the other. xyToNote uses the same split.
    const auto length = keyWidth - 0.5f;

    for (int index = 0; index < whiteKeys.size(); ++index)
    {
        auto* key = whiteKeys[index];
        const auto span = getKeySpan (sampleIndexToNote.at (index));
        key->setScale (scale);
        const auto top = nearest (length);
        // Both ends are rounded before taking the width, so adjacent keys share edges without gaps
        // or overlaps. Continuing the example, length 62.875 rounds to a top of 63.
        key->setBounds (nearest (span.getStart()), top,
                        juce::jmax (nearest (span.getEnd()) - nearest (span.getStart()), 0),
                        juce::jmax (nearest (h - 33.0f * scale) - top, 0));
    }

    for (auto* key : blackKeys)
    {
        const auto span = getKeySpan (key->getNote());
        key->setScale (scale);
        key->setBounds (nearest (span.getStart()), 0,
                        juce::jmax (nearest (span.getEnd()) - nearest (span.getStart()), 0),
                        juce::jmax (nearest (length), 0));
    }

    repaint();
}

std::pair<int, float> KeyboardComponent::xyToNote (juce::Point<float> position) const
{
    // Points outside the component, or a zero key width, give note -1.
    if (! getLocalBounds().contains (juce::Point<int> ((int) position.x, (int) position.y)))
        return { -1, 0.0f };

    const auto length = keyWidth - 0.5f;
    if (length <= 0.0f)
        return { -1, 0.0f };

    // Octaves are scanned from rangeStart's octave, checking black keys before white keys. A black
    // key matches only above length and a white key only below it.
    for (int octave = 12 * (rangeStart / 12); octave <= rangeEnd; octave += 12)
    {
        for (int offset : { 1, 3, 6, 8, 10 })
        {
            const auto note = octave + offset;
            if (note < firstNote || note > lastNote)
                continue;
            const auto span = getKeySpan (note);
            if (position.y < length && span.getStart() <= position.x && position.x < span.getEnd())
                return { note, juce::jlimit (0.0f, 1.0f, position.y / length) };
        }

        for (int offset : { 0, 2, 4, 5, 7, 9, 11 })
        {
            const auto note = octave + offset;
            if (note < firstNote || note > lastNote)
                continue;
            const auto span = getKeySpan (note);
            if (position.y - length >= 0.0f && span.getStart() <= position.x && position.x < span.getEnd())
                return { note, juce::jlimit (0.0f, 1.0f, (position.y - length) * 0.5f / length) };
        }
    }

    return { -1, 0.0f };
}

//==============================================================================
void KeyboardComponent::releaseNote (int note, float eventVelocity)
{
    // A note-off is sent only when no other source still holds the note, so callers must clear the
    // source's slot before calling this.
    if (! mouseDownNotes.contains (note))
        state.noteOff (midiChannel, note, eventVelocity);
}

void KeyboardComponent::releaseAllMouseNotes()
{
    for (int source = 0; source < mouseDownNotes.size(); ++source)
    {
        const auto note = mouseDownNotes[source];
        if (note >= 0)
        {
            // The slot is cleared first so that releaseNote sees the note as free.
            mouseDownNotes.set (source, -1);
            releaseNote (note, 0.0f);
        }
    }
}

void KeyboardComponent::updateNoteUnderMouse (const juce::MouseEvent& e, bool isDown)
{
    updateNoteUnderMouse (e.source.getIndex(), e.position, isDown);
}

void KeyboardComponent::updateNoteUnderMouse (int source, juce::Point<float> position, bool isDown)
{
    // Only the first 32 sources are tracked; more simultaneous touches are ignored.
    if (source < 0 || source >= numMouseSources)
        return;

    const auto [newNote, positionVelocity] = xyToNote (position);
    // Velocity from the position applies only when useMousePositionForVelocity is set, and it is
    // raised to at least minimumVelocity either way.
    const auto eventVelocity = juce::jmax (useMousePositionForVelocity ? positionVelocity * velocity : velocity, minimumVelocity);

    // hoveredNote follows whichever source moved last, and a change message goes out on every
    // hover change.
    if (newNote != mouseOverNotes[source])
    {
        hoveredNote = newNote;
        sendChangeMessage();
        mouseOverNotes.set (source, newNote);
    }

    const auto oldNote = mouseDownNotes[source];
    if (isDown)
    {
        // Dragging within the same key neither retriggers nor releases it.
        if (newNote == oldNote)
            return;

        if (oldNote >= 0)
        {
            mouseDownNotes.set (source, -1);
            releaseNote (oldNote, eventVelocity);
        }

        if (newNote >= 0)
        {
            // A note already held by another source is not sent a second note-on; this source just
            // joins the holders.
            if (! mouseDownNotes.contains (newNote))
                state.noteOn (midiChannel, newNote, eventVelocity);
            mouseDownNotes.set (source, newNote);
        }
    }
    else if (oldNote >= 0)
    {
        mouseDownNotes.set (source, -1);
        releaseNote (oldNote, eventVelocity);
    }
}

// These hooks accept every key, so every press or drag onto a key plays it.
bool KeyboardComponent::mouseDownOnKey (int, const juce::MouseEvent&) { return true; }
bool KeyboardComponent::mouseDraggedToKey (int, const juce::MouseEvent&) { return true; }
void KeyboardComponent::mouseUpOnKey (int, const juce::MouseEvent&) {}

void KeyboardComponent::mouseMove (const juce::MouseEvent& e) { updateNoteUnderMouse (e, false); }
void KeyboardComponent::mouseEnter (const juce::MouseEvent& e) { updateNoteUnderMouse (e, false); }
void KeyboardComponent::mouseExit (const juce::MouseEvent& e) { updateNoteUnderMouse (e, false); }

void KeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto note = xyToNote (e.position).first;
    if (note >= 0 && mouseDownOnKey (note, e))
        updateNoteUnderMouse (e, true);
    else
        updateNoteUnderMouse (e, false); // plays nothing; the hover follows the press
}

void KeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto note = xyToNote (e.position).first;
    // A drag off all keys changes nothing, so the held note sounds until the drag reaches another
    // key or the button is released.
    if (note >= 0 && mouseDraggedToKey (note, e))
        updateNoteUnderMouse (e, true);
}

void KeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    // The note is released before the mouseUpOnKey hook runs.
    updateNoteUnderMouse (e, false);
    const auto note = xyToNote (e.position).first;
    if (note >= 0)
        mouseUpOnKey (note, e);
}

void KeyboardComponent::focusLost (FocusChangeType)
{
    // Losing focus releases every note held by the mouse and clears all hover slots.
    releaseAllMouseNotes();
    for (int source = 0; source < mouseOverNotes.size(); ++source)
        mouseOverNotes.set (source, -1);
}

// Returning false lets key presses pass on to other components.
bool KeyboardComponent::keyPressed (const juce::KeyPress&) { return false; }
bool KeyboardComponent::keyStateChanged (bool) { return false; }

void KeyboardComponent::colourChanged()
{
    // paint draws only shadows, so the component must stay non-opaque.
    setOpaque (false);
    repaint();
}

//==============================================================================
bool KeyboardComponent::isHeld (int note) const noexcept
{
    // Any note that is on in the shared state for the masked channels counts as held, not only
    // notes pressed with the mouse.
    return state.isNoteOnForChannels (midiInChannelMask, note);
}

void KeyboardComponent::timerCallback()
{
    for (int note = rangeStart; note <= rangeEnd; ++note)
    {
        // Only notes with a sample index of 0 or more drive a progress bar. The progress comes
        // from processor.getPadValue(index + 1) while the note is held, and is 0 otherwise.
        const auto index = noteToSampleIndex.at (note);
        if (index >= 0)
            whiteKeys[index]->setProgress (isHeld (note) ? processor.getPadValue (index + 1) : 0.0f);
    }

    for (auto* key : blackKeys)
    {
        const auto note = key->getNote();
        // A held neighbour is passed on so that the modifier key repaints while the notes next to
        // it sound.
        key->setState (isHeld (note), mouseOverNotes.contains (note), isHeld (note - 1) || isHeld (note + 1));
    }

    for (int index = 0; index < whiteKeys.size(); ++index)
    {
        const auto note = sampleIndexToNote.at (index);
        whiteKeys[index]->setState (isHeld (note), mouseOverNotes.contains (note));
    }
}

void KeyboardComponent::handleNoteOn (juce::MidiKeyboardState*, int, int, float) {}
void KeyboardComponent::handleNoteOff (juce::MidiKeyboardState*, int, int, float) {}

void KeyboardComponent::paint (juce::Graphics& g)
{
    // A soft shadow offset 12 px downward with a 24 px radius.
    const juce::DropShadow shadow (juce::Colour (0x1F10151E), 24, { 0, 12 });

    const auto drawFor = [&] (juce::Rectangle<float> shape, juce::Point<int> origin)
    {
        // Each key's shape is rounded to whole pixels and moved by the key's position into this
        // component's coordinates. Empty rectangles are skipped.
        const juce::Rectangle<int> rect (nearest (shape.getX()), nearest (shape.getY()),
                                         nearest (shape.getWidth()), nearest (shape.getHeight()));
        if (! rect.isEmpty())
            shadow.drawForRectangle (g, rect + origin);
    };

    for (auto* key : whiteKeys)
        drawFor (key->getShape(), key->getPosition());
    for (auto* key : blackKeys)
        drawFor (key->getShape(), key->getPosition());
}
