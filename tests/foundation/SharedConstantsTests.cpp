/*
 * Checks shared constants: the content wildcard string as a JUCE file filter sees it, how three
 * palette entries relate to entry four, and where the default download location sits relative to
 * `XDG_CONFIG_HOME`.
 */
#include "foundation/SharedConstants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (SharedConstants, ContentWildcardsMatchExactlyTheFourContentKinds)
{
    const juce::WildcardFileFilter filter (juce::String (ContentFileNames::contentWildcards), {}, "content");

    struct Case { const char* name; bool matches; };
    // Only the four exact extensions match. A trailing ".temp", a bare name with no extension and
    // a longer extension that starts the same way all fail.
    const Case cases[] = {
        { "abc.kit", true },      { "abc.meta", true },       { "abc.mood", true },
        { "abc.moodmeta", true }, { "abc.artwork", false },   { "abc.kit.temp", false },
        { "abc.json", false },    { "kit", false },           { "abc.metadata", false },
    };

    // The files are never created, because the filter matches names only.
    const auto folder = testing_support::makeTempFolder ("wildcards");
    for (const auto& c : cases)
        EXPECT_EQ (filter.isFileSuitable (folder.getChildFile (c.name)), c.matches) << c.name;
}

TEST (SharedConstants, TranslucentPaletteEntriesDifferFromEntryFourOnlyInAlpha)
{
    // Masking with `0x00FFFFFF` drops the alpha byte, leaving RGB. So entries 16 and 17 share
    // entry four's colour, and the inequality checks that follows show they differ in alpha.
    EXPECT_EQ (Palette::colour16.getARGB() & 0x00FFFFFFu, Palette::colour4.getARGB() & 0x00FFFFFFu);
    EXPECT_EQ (Palette::colour17.getARGB() & 0x00FFFFFFu, Palette::colour4.getARGB() & 0x00FFFFFFu);
    EXPECT_NE (Palette::colour16.getARGB(), Palette::colour4.getARGB());
    EXPECT_NE (Palette::colour16.getARGB(), Palette::colour17.getARGB());
    EXPECT_EQ (Palette::colour16.getAlpha(), 0x4D);
    EXPECT_EQ (Palette::colour17.getAlpha(), 0x33);
    EXPECT_EQ (Palette::colour23.getARGB(), 0xB2D9D9D9u);
}

TEST (SharedConstants, DefaultDownloadLocationIsInsideTheUsersOwnApplicationFolder)
{
    const juce::File location (SettingsKeys::defaultDownloadLocation());
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The location must lie under the user's home and under the test scratch folder, exactly three
    // levels below `XDG_CONFIG_HOME`.
    EXPECT_TRUE (location.isAChildOf (home));
    EXPECT_TRUE (location.isAChildOf (testing_support::scratchFolder()));
    EXPECT_EQ (location.getFileName(), "Tessivane Content");
    EXPECT_EQ (location.getParentDirectory().getFileName(), "ORVEL Tessivane");
    EXPECT_EQ (location.getParentDirectory().getParentDirectory().getFileName(), "ORVEL");
    EXPECT_EQ (location.getParentDirectory().getParentDirectory().getParentDirectory(),
               juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME"))));
}
