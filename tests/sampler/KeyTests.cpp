/*
 * Checks Key, a musical key packed into an int, against a table of known keys. The table covers
 * the packed value, the pitch class, and the long and short names. Further tests cover equality,
 * the per-mode and per-spelling lookup tables, partial name building with toString, parsing of
 * stored names with fromString, and the pair of semitone shifts between two keys. Bits above the
 * low twelve are ignored throughout.
 */
#include "sampler/Key.h"

#include <gtest/gtest.h>

namespace
{
using Note = Key::Note;
using Acc = Key::Accidental;
using Mode = Key::Mode;

// One table row: a key, its expected packed value and pitch class, and its names with every part
// requested.
struct KeyCase
{
    Key key;
    int packed;
    int pitchClass;
    const char* longName;  // style 0, flags 7
    const char* shortName; // style 1, flags 7
};

// Read from these rows, the low bits hold the natural letter's semitone (C 0, D 2, F 5, A 9, B
// 11), 16 marks sharp, 32 flat, 256 major and 512 minor. For example, B flat major is 11 + 32 +
// 256 = 299. Pitch class is the root's for major and mode-less keys, and the relative major's for
// minor ones (A minor 0, C sharp minor 4).
const KeyCase keyCases[] = {
    { Key (Note::C, Acc::None, Mode::Major), 256, 0, "C Major", "C Maj" },
    { Key (Note::A, Acc::None, Mode::Minor), 521, 0, "A minor", "A min" },
    { Key (Note::B, Acc::Flat, Mode::Major), 299, 10, "Bb Major", "Bb Maj" },
    { Key (Note::A, Acc::Sharp, Mode::Major), 281, 10, "A# Major", "A# Maj" },
    { Key (Note::C, Acc::Sharp, Mode::Minor), 528, 4, "C# minor", "C# min" },
    { Key (Note::D, Acc::Flat, Mode::Minor), 546, 4, "Db minor", "Db min" },
    { Key (Note::B, Acc::None, Mode::Minor), 523, 2, "B minor", "B min" },
    { Key (Note::C, Acc::Flat, Mode::Major), 288, 11, "Cb Major", "Cb Maj" },
    { Key (Note::G, Acc::Flat, Mode::Minor), 551, 9, "Gb minor", "Gb min" },
    { Key (Note::F, Acc::None, Mode::None), 5, 5, "F", "F" },
};
} // namespace

TEST (Key, PacksPrintsAndMeasuresEveryKeyOfTheTable)
{
    for (const auto& c : keyCases)
    {
        SCOPED_TRACE (c.packed);
        EXPECT_EQ (c.key.toInt(), c.packed);
        EXPECT_EQ (Key (c.packed), c.key);
        EXPECT_EQ (c.key.getPitchClass(), c.pitchClass);
        EXPECT_EQ (Key::toString (c.key, 0, 7), c.longName);
        EXPECT_EQ (Key::toString (c.key, 1, 7), c.shortName);
    }
}

TEST (Key, DefaultIsCMajorAndBitsAboveElevenAreIgnored)
{
    EXPECT_EQ (Key().toInt(), 256);
    EXPECT_TRUE (Key().isMajor());
    // Only bits 0-11 count: 0x7000 | 521 still decodes as A minor, and 256 with every higher bit
    // set decodes as the default.
    EXPECT_EQ (Key (0x7000 | 521), Key (Note::A, Acc::None, Mode::Minor));
    EXPECT_EQ (Key (-1 & ~0xFFF | 256), Key());
}

TEST (Key, EqualityComparesAllThreeFields)
{
    // A key with no mode differs from the same letter in major. Enharmonic spellings such as C
    // sharp and D flat are also unequal.
    EXPECT_NE (Key (Note::C, Acc::None, Mode::None), Key());
    EXPECT_NE (Key (Note::C, Acc::Sharp, Mode::Major), Key (Note::D, Acc::Flat, Mode::Major));
    EXPECT_TRUE (Key (Note::C, Acc::Sharp, Mode::Major).isSharp());
    EXPECT_FALSE (Key (Note::D, Acc::Flat, Mode::Major).isSharp());
}

TEST (Key, TablesHoldTwelveKeysIndexedByPitchClassAndRoundTripThroughTheirPackedForm)
{
    for (auto major : { true, false })
        for (auto sharp : { true, false })
        {
            // Each of the four tables, one per mode and spelling, has 12 entries indexed by pitch
            // class.
            const auto* keys = Key::getKeys (major, sharp);
            for (int i = 0; i < 12; ++i)
            {
                const auto& key = keys[i];
                SCOPED_TRACE (Key::toString (key, 0, 7));
                EXPECT_EQ (key.isMajor(), major);
                EXPECT_EQ (Key (key.toInt()), key);
                // The table index is the root's pitch class; minor keys measure as their relative major.
                EXPECT_EQ (key.getPitchClass(), (i + (major ? 0 : 3)) % 12);
                if (key.getAccidental() != Acc::None)
                    EXPECT_EQ (key.isSharp(), sharp);
            }
        }

    // The enharmonic pairs: a sharp is the lower letter, a flat the upper one.
    EXPECT_EQ (Key::getKeys (true, true)[1], Key (Note::C, Acc::Sharp, Mode::Major));
    EXPECT_EQ (Key::getKeys (true, false)[1], Key (Note::D, Acc::Flat, Mode::Major));
    EXPECT_EQ (Key::getKeys (false, false)[6], Key (Note::G, Acc::Flat, Mode::Minor));
    EXPECT_EQ (Key::getKeys (false, true)[10], Key (Note::A, Acc::Sharp, Mode::Minor));
}

TEST (Key, ToStringBuildsOnlyTheRequestedParts)
{
    const Key cSharpMinor (Note::C, Acc::Sharp, Mode::Minor);
    // The third argument is a bit set: 1 adds the letter, 2 the accidental and 4 the mode, so 3
    // gives "C#" and 4 gives "min". Style 0 spells the mode out, style 1 abbreviates it, and style
    // 2 leaves it out even with bit 4 set.
    EXPECT_EQ (Key::toString (cSharpMinor, 1, 3), "C#");
    EXPECT_EQ (Key::toString (cSharpMinor, 1, 4), "min");
    EXPECT_EQ (Key::toString (cSharpMinor, 1, 1), "C");
    EXPECT_EQ (Key::toString (cSharpMinor, 2, 7), "C#");
    EXPECT_EQ (Key::toString (Key (Note::A, Acc::None, Mode::None), 0, 7), "A");
    // Letter value 3 names no letter, so only the mode is printed. 0x300 sets both mode bits, a
    // combination that prints no mode.
    EXPECT_EQ (Key::toString (Key (3 | 256), 0, 7), "Major");
    EXPECT_EQ (Key::toString (Key (0x300), 0, 7), "C");
}

TEST (Key, FromStringKnowsTheStoredNamesAndFallsBackToCMajor)
{
    // A name is a letter or an "XSharpYFlat" pair, optionally followed by "major" or "minor".
    // Matching is exact and case-sensitive. Which spelling a pair gives depends on the entry:
    // CSharpDFlat is D flat in major but C sharp in minor. Any name outside the table, including a
    // trailing space, gives C major.
    const std::pair<const char*, Key> names[] = {
        { "Aminor", Key (Note::A, Acc::None, Mode::Minor) },
        { "A", Key (Note::A, Acc::None, Mode::None) },
        { "ASharpBFlatmajor", Key (Note::B, Acc::Flat, Mode::Major) },
        { "ASharpBFlatminor", Key (Note::B, Acc::Flat, Mode::Minor) },
        { "CSharpDFlatmajor", Key (Note::D, Acc::Flat, Mode::Major) },
        { "CSharpDFlatminor", Key (Note::C, Acc::Sharp, Mode::Minor) },
        { "CSharpDFlat", Key (Note::D, Acc::Flat, Mode::None) },
        { "DSharpEFlatminor", Key (Note::D, Acc::Sharp, Mode::Minor) },
        { "FSharpGFlatmajor", Key (Note::F, Acc::Sharp, Mode::Major) },
        { "FSharpGFlat", Key (Note::F, Acc::Sharp, Mode::None) },
        { "GSharpAFlatminor", Key (Note::G, Acc::Sharp, Mode::Minor) },
        { "Gmajor", Key (Note::G, Acc::None, Mode::Major) },
        // Not in the table: C major.
        { "GSharpAFlat", Key() },
        { "GSharpAFlatmajor", Key() },
        { "aminor", Key() },
        { "Hminor", Key() },
        { "", Key() },
        { "Aminor ", Key() },
    };

    for (const auto& [name, key] : names)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (Key::fromString (name), key);
    }
}

TEST (Key, SemitonesOfferBothDirectionsOfTheSameInterval)
{
    const Key cMajor;
    const Key aMinor (Note::A, Acc::None, Mode::Minor);
    const Key fMajor (Note::F, Acc::None, Mode::Major);
    const Key gMajor (Note::G, Acc::None, Mode::Major);

    // The pair gives the shift both ways, 12 apart: C major to F major is +5 or -7, and G major to
    // C major is -7 or +5. A minor measures as C major, and B and C flat share pitch class 11, so
    // both give no shift.
    EXPECT_EQ (cMajor.getSemitonesTo (aMinor), std::make_pair (0, 0));
    EXPECT_EQ (cMajor.getSemitonesTo (fMajor), std::make_pair (5, -7));
    EXPECT_EQ (gMajor.getSemitonesTo (cMajor), std::make_pair (-7, 5));
    EXPECT_EQ (Key (Note::B, Acc::None, Mode::Major).getSemitonesTo (Key (Note::C, Acc::Flat, Mode::Major)), std::make_pair (0, 0));

    // Any packed value, even an odd one from a damaged state, gives a bounded shift.
    for (int packed = 0; packed < 0x1000; ++packed)
    {
        const auto [first, second] = cMajor.getSemitonesTo (Key (packed));
        ASSERT_GE (first, -11);
        ASSERT_LE (first, 11);
        ASSERT_EQ (std::abs (first - second) % 12, 0);
    }
}
