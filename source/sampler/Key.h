#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <utility>

// A musical key: a root letter with an optional sharp or flat, major or minor.
// Packs into one integer (note in bits 0-3, accidental in bits 4-7, mode in bits 8-11)
// for the plug-in state; C major is 256.
class Key
{
public:
    enum class Note : std::int32_t { C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, B = 11 };
    enum class Accidental : std::int32_t { None = 0, Sharp = 16, Flat = 32 };
    // None only comes from the mode-less names that older states may carry.
    enum class Mode : std::int32_t { None = 0, Major = 256, Minor = 512 };

    Key() = default;
    Key (Note note, Accidental accidental, Mode mode);
    explicit Key (int packed);

    int toInt() const;

    Note getNote() const { return note; }
    Accidental getAccidental() const { return accidental; }
    Mode getMode() const { return mode; }

    bool isMajor() const { return mode == Mode::Major; }
    bool isSharp() const { return accidental == Accidental::Sharp; }

    // The pitch class 0-11 used for distances; a minor key counts as its relative major.
    int getPitchClass() const;

    // first: the interval to other in -11..11; second: the same interval the other way round the octave.
    std::pair<int, int> getSemitonesTo (const Key& other) const;

    bool operator== (const Key& other) const;
    bool operator!= (const Key& other) const { return ! operator== (other); }

    // Twelve keys indexed by the pitch class of their root.
    static const Key* getKeys (bool major, bool sharp);

    enum Style { styleLong = 0, styleShort = 1 };
    enum Flags { showNote = 1, showAccidental = 2, showMode = 4 };
    static juce::String toString (const Key& key, int style, int flags);

    // Looks up the key names of older states; an unknown name gives C major.
    static Key fromString (const juce::String& name);

private:
    Note note = Note::C;
    Accidental accidental = Accidental::None;
    Mode mode = Mode::Major;
};
