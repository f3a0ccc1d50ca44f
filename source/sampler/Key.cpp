/*
 * Maps keys to and from their packed integer, their pitch class and display text, and reads the
 * key names older states used. Each field occupies its own mask, so packing is a bitwise OR and
 * unpacking is three ANDs. Distances go through getPitchClass, which counts a minor key as its
 * relative major, so getSemitonesTo compares roots of the same scale family. The twelve-key tables
 * and the name map are function-local statics, built on first use and shared by every call.
 */
#include "sampler/Key.h"

#include <map>

namespace
{
using Note = Key::Note;
using Acc = Key::Accidental;
using Mode = Key::Mode;

// The three masks never overlap, so toInt and the packed constructor round-trip: B flat minor
// packs as 11 | 32 | 512 = 555 and unpacks to the same three fields.
constexpr int noteMask = 0x00F;
constexpr int accidentalMask = 0x0F0;
constexpr int modeMask = 0xF00;

// There is one table per mode and spelling, four in all. The slots with an accidental hold the
// sharp or the flat spelling of the same black key, and the other slots are identical in both
// spellings.
template <Mode mode, bool sharp>
struct KeyTable
{
    static const Key* get()
    {
        static const Key keys[12] = {
            Key (Note::C, Acc::None, mode),
            sharp ? Key (Note::C, Acc::Sharp, mode) : Key (Note::D, Acc::Flat, mode),
            Key (Note::D, Acc::None, mode),
            sharp ? Key (Note::D, Acc::Sharp, mode) : Key (Note::E, Acc::Flat, mode),
            Key (Note::E, Acc::None, mode),
            Key (Note::F, Acc::None, mode),
            sharp ? Key (Note::F, Acc::Sharp, mode) : Key (Note::G, Acc::Flat, mode),
            Key (Note::G, Acc::None, mode),
            sharp ? Key (Note::G, Acc::Sharp, mode) : Key (Note::A, Acc::Flat, mode),
            Key (Note::A, Acc::None, mode),
            sharp ? Key (Note::A, Acc::Sharp, mode) : Key (Note::B, Acc::Flat, mode),
            Key (Note::B, Acc::None, mode),
        };
        return keys;
    }
};

const char* noteLetter (Note note)
{
    switch (note)
    {
        case Note::C: return "C";
        case Note::D: return "D";
        case Note::E: return "E";
        case Note::F: return "F";
        case Note::G: return "G";
        case Note::A: return "A";
        case Note::B: return "B";
    }
    return "";
}

// Keys are the exact, case-sensitive names of older states; each value is what fromString returns
// for that name.
const std::map<juce::String, Key>& keyNames()
{
    static const std::map<juce::String, Key> names {
        { "A", Key (Note::A, Acc::None, Mode::None) },
        { "ASharpBFlat", Key (Note::B, Acc::Flat, Mode::None) },
        { "ASharpBFlatmajor", Key (Note::B, Acc::Flat, Mode::Major) },
        { "ASharpBFlatminor", Key (Note::B, Acc::Flat, Mode::Minor) },
        { "Amajor", Key (Note::A, Acc::None, Mode::Major) },
        { "Aminor", Key (Note::A, Acc::None, Mode::Minor) },
        { "B", Key (Note::B, Acc::None, Mode::None) },
        { "Bmajor", Key (Note::B, Acc::None, Mode::Major) },
        { "Bminor", Key (Note::B, Acc::None, Mode::Minor) },
        { "C", Key (Note::C, Acc::None, Mode::None) },
        { "CSharpDFlat", Key (Note::D, Acc::Flat, Mode::None) },
        { "CSharpDFlatmajor", Key (Note::D, Acc::Flat, Mode::Major) },
        { "CSharpDFlatminor", Key (Note::C, Acc::Sharp, Mode::Minor) },
        { "Cmajor", Key (Note::C, Acc::None, Mode::Major) },
        { "Cminor", Key (Note::C, Acc::None, Mode::Minor) },
        { "D", Key (Note::D, Acc::None, Mode::None) },
        { "DSharpEFlat", Key (Note::E, Acc::Flat, Mode::None) },
        { "DSharpEFlatmajor", Key (Note::E, Acc::Flat, Mode::Major) },
        { "DSharpEFlatminor", Key (Note::D, Acc::Sharp, Mode::Minor) },
        { "Dmajor", Key (Note::D, Acc::None, Mode::Major) },
        { "Dminor", Key (Note::D, Acc::None, Mode::Minor) },
        { "E", Key (Note::E, Acc::None, Mode::None) },
        { "Emajor", Key (Note::E, Acc::None, Mode::Major) },
        { "Eminor", Key (Note::E, Acc::None, Mode::Minor) },
        { "F", Key (Note::F, Acc::None, Mode::None) },
        { "FSharpGFlat", Key (Note::F, Acc::Sharp, Mode::None) },
        { "FSharpGFlatmajor", Key (Note::F, Acc::Sharp, Mode::Major) },
        { "FSharpGFlatminor", Key (Note::F, Acc::Sharp, Mode::Minor) },
        { "Fmajor", Key (Note::F, Acc::None, Mode::Major) },
        { "Fminor", Key (Note::F, Acc::None, Mode::Minor) },
        { "G", Key (Note::G, Acc::None, Mode::None) },
        { "GSharpAFlatminor", Key (Note::G, Acc::Sharp, Mode::Minor) },
        { "Gmajor", Key (Note::G, Acc::None, Mode::Major) },
        { "Gminor", Key (Note::G, Acc::None, Mode::Minor) },
    };
    return names;
}
} // namespace

Key::Key (Note n, Accidental a, Mode m) : note (n), accidental (a), mode (m) {}

Key::Key (int packed)
    : note (static_cast<Note> (packed & noteMask)),
      accidental (static_cast<Accidental> (packed & accidentalMask)),
      mode (static_cast<Mode> (packed & modeMask))
{
}

int Key::toInt() const
{
    return static_cast<int> (note) | static_cast<int> (accidental) | static_cast<int> (mode);
}

// Sharp raises and flat lowers the letter by one, minor adds three to reach the relative major,
// and the double modulo keeps the result in 0..11. A minor gives 9 + 3 = 12, that is 0, the same
// as C major; C flat gives -1, folded to 11.
int Key::getPitchClass() const
{
    auto v = static_cast<int> (note);
    if (accidental == Accidental::Sharp)
        v += 1;
    else if (accidental == Accidental::Flat)
        v -= 1;
    if (mode == Mode::Minor)
        v += 3;
    return ((v % 12) + 12) % 12;
}

std::pair<int, int> Key::getSemitonesTo (const Key& other) const
{
    // From C to A, first = 9 - 0 = 9 and second = 9 - 12 = -3; equal pitch classes give 0 for
    // both.
    const auto first = other.getPitchClass() - getPitchClass();
    const auto second = first > 0 ? first - 12 : (first < 0 ? first + 12 : 0);
    return { first, second };
}

bool Key::operator== (const Key& other) const
{
    return note == other.note && accidental == other.accidental && mode == other.mode;
}

const Key* Key::getKeys (bool major, bool sharp)
{
    if (major)
        return sharp ? KeyTable<Mode::Major, true>::get() : KeyTable<Mode::Major, false>::get();
    return sharp ? KeyTable<Mode::Minor, true>::get() : KeyTable<Mode::Minor, false>::get();
}

// Each flag adds one part. A mode of None, or a style other than the two listed, adds no mode
// word, and trim drops the leading space when the note is hidden: B flat minor in the short style
// gives "Bb min", or "min" with showMode alone.
juce::String Key::toString (const Key& key, int style, int flags)
{
    juce::String text;

    if ((flags & showNote) != 0)
        text << noteLetter (key.note);

    if ((flags & showAccidental) != 0)
    {
        if (key.accidental == Accidental::Sharp)
            text << "#";
        else if (key.accidental == Accidental::Flat)
            text << "b";
    }

    if ((flags & showMode) != 0 && (key.mode == Mode::Major || key.mode == Mode::Minor))
    {
        const auto major = key.mode == Mode::Major;
        if (style == styleLong)
            text << " " << (major ? "Major" : "minor");
        else if (style == styleShort)
            text << " " << (major ? "Maj" : "min");
    }

    return text.trim();
}

Key Key::fromString (const juce::String& name)
{
    const auto& names = keyNames();
    const auto found = names.find (name);
    return found != names.end() ? found->second : Key();
}
