/*
 * Tests the look and feel's fonts and colour tables. The font tests check that each getter returns
 * a font built on the exact typeface object that resources makes from the embedded data. They also
 * check its style name and flags, and that its height is clamped. The colour test compares a fresh
 * `CustomLookAndFeel` and the `DialogLookAndFeel` singleton against literal ARGB tables. The
 * dialog table is the installed table with twelve changes. The shared installed look and feel
 * becomes JUCE's default only within one test, which puts the previous default back.
 */
#include "support/TestEnvironment.h"
#include "ui/editor/AudioPluginAudioProcessorEditor.h"
#include "ui/editor/CustomLookAndFeel.h"
#include "ui/editor/DialogLookAndFeel.h"
#include "ui/editor/Resources.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
// `getter` and `face` are function pointers, so one loop covers every font getter. `face` yields
// the typeface object the getter's font must share.
struct FontCase
{
    const char* name;
    juce::Font (*getter) (float);
    juce::Typeface::Ptr (*face)();
    const char* style;
    int flags;
};

// The underlined getters reuse the regular and bold faces. The medium-bold-underlined getter maps
// to the Bold face with both bold and underlined flags.
const FontCase fontCases[] = {
    { "regular", &CustomLookAndFeel::getRegularFont, &resources::interRegular, "Regular", juce::Font::plain },
    { "medium", &CustomLookAndFeel::getMediumFont, &resources::interMedium, "Medium", juce::Font::plain },
    { "bold", &CustomLookAndFeel::getBoldFont, &resources::interBold, "Bold", juce::Font::bold },
    { "regular underlined", &CustomLookAndFeel::getRegularUnderlinedFont, &resources::interRegular, "Regular", juce::Font::underlined },
    { "medium bold underlined", &CustomLookAndFeel::getMediumBoldUnderlinedFont, &resources::interBold, "Bold", juce::Font::bold | juce::Font::underlined },
};

// The installed look and feel: the one every editor shares.
juce::LookAndFeel& installedLookAndFeel() { return *GlobalLookAndFeelAccess::getInstance(); }
} // namespace

TEST (CustomLookAndFeelFonts, EmbeddedFacesLoadAsInter)
{
    for (auto [face, style] : { std::pair { &resources::interRegular, "Regular" },
                                std::pair { &resources::interMedium, "Medium" },
                                std::pair { &resources::interBold, "Bold" } })
    {
        auto typeface = face();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Inter");
        EXPECT_EQ (typeface->getStyle(), style);
        // A second call returning the same pointer shows each face is made once and then cached.
        EXPECT_EQ (face().get(), typeface.get()) << "made once, then shared";
    }
}

TEST (CustomLookAndFeelFonts, EveryGetterDrawsInTheEmbeddedFaceWithItsStyle)
{
    for (const auto& c : fontCases)
    {
        SCOPED_TRACE (c.name);
        // Heights are clamped to the range 0.1 to 10000. So 14 stays 14, 0 and -3 become 0.1, and
        // 20000 becomes 10000.
        for (auto [requested, expected] : { std::pair { 14.0f, 14.0f }, std::pair { 0.0f, 0.1f },
                                            std::pair { -3.0f, 0.1f }, std::pair { 20000.0f, 10000.0f } })
        {
            const auto font = c.getter (requested);
            // The very object made from the embedded data: no lookup by name among system fonts.
            EXPECT_EQ (font.getTypefacePtr().get(), c.face().get()) << requested;
            EXPECT_EQ (font.getTypefaceName(), "Inter");
            EXPECT_EQ (font.getTypefaceStyle(), c.style);
            EXPECT_EQ (font.getStyleFlags(), c.flags);
            EXPECT_FLOAT_EQ (font.getHeight(), expected) << requested;
        }
    }
}

TEST (CustomLookAndFeelFonts, JuceWidgetsDefaultToInterRegularOnceInstalled)
{
    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    // The default look and feel is process-wide. The EXPECT checks below never return early, so
    // the restore at the end always runs.
    juce::LookAndFeel::setDefaultLookAndFeel (&installedLookAndFeel());

    juce::Label label;
    // A plain label has no look and feel of its own, so it asks the default one just installed.
    const auto labelFont = label.getLookAndFeel().getLabelFont (label);
    EXPECT_EQ (labelFont.getTypefacePtr().get(), resources::interRegular().get());

    juce::ComboBox box;
    EXPECT_EQ (box.getLookAndFeel().getComboBoxFont (box).getTypefacePtr().get(), resources::interRegular().get());
    EXPECT_EQ (installedLookAndFeel().getPopupMenuFont().getTypefacePtr().get(), resources::interRegular().get());

    juce::LookAndFeel::setDefaultLookAndFeel (&previous);
}

TEST (CustomLookAndFeelColours, InstalledAndDialogLookAndFeelsHoldTheirTables)
{
    // Every id the program sets, with the installed look and feel's value.
    std::map<int, juce::uint32> installed {
        { 0x1000700, 0xFFE1E4EA }, { 0x1000900, 0xFFD5DAE4 }, { 0x1000B00, 0x26FFFFFF }, { 0x1000C00, 0xFF435261 },
        { 0x1000E00, 0xFFFFFFFF }, { 0x1005700, 0xFF10151E }, { 0x1001B00, 0xFFFFFFFF }, { 0x1001C00, 0xFF142838 },
        { 0x1001C10, 0xFF000000 }, { 0x1001800, 0xFFFFFFFF }, { 0x1001810, 0xFF142838 }, { 0x1001820, 0x00000000 },
        { 0x1004010, 0xFF00FFFF }, { 0x1004013, 0xFF31C6C6 }, { 0x1004011, 0xFF0C1C2B }, { 0x1004012, 0xFFFFFFFF },
        { 0x1000100, 0xFF435261 }, { 0x1000101, 0xFF6B7983 }, { 0x1000102, 0xFFFFFFFF }, { 0x1000103, 0xFFFFFFFF },
        { 0x1001F00, 0xFF0C4BCE }, { 0x1000281, 0xFFFFFFFF }, { 0x1000282, 0xFF6B7983 }, { 0x1000284, 0xFFFFFFFF },
        { 0x1000285, 0xFF6B7983 }, { 0x1001200, 0xFF142838 }, { 0x1001300, 0xFF31C6C6 }, { 0x1001311, 0xFF171F2B },
        { 0x1001312, 0xFFFFFFFF }, { 0x1000400, 0xFFD3D3D3 },
        // JUCE's own menus (the Standalone window's) read dark text on the light menu.
        { 0x1000600, 0xFF10151E }, { 0x1000601, 0xFF10151E }, { 0x1000800, 0xFF10151E },
        { 0x9AAD3B8, 0x00000000 }, { 0x95915AC, 0x40FFFFFF }, { 0x97A894D, 0xFFE1E4EA }, { 0x96796E6, 0xFFE1E4EA },
        { 0x9D12449, 0xFFE1E4EA }, { 0x9AB30A4, 0xFF10151E }, { 0x91BB3C7, 0xFFE11534 }, { 0x929EAFB, 0xFFE11534 },
        { 0x9703ACD, 0x33171F2B }, { 0x922F05F, 0xFFE1E4EA }, { 0x9E670D6, 0xFF0C4BCE }, { 0x91F6F8D, 0xFFFFFFFF },
        { 0x94377CA, 0xFFFFFFFF }, { 0x9B655F6, 0x00000000 }, { 0x9F25F0C, 0xFF28A2A2 }, { 0x955B372, 0xFFB41029 },
        { 0x96FC964, 0xFFFFFFFF }, { 0x946E30A, 0xB2D9D9D9 }, { 0x9CB52B6, 0xFF435261 }, { 0x9C988DB, 0xFF6C7782 },
        { 0x982C6DD, 0xFF171F2B }, { 0x9204725, 0xFFE1E4EA }, { 0x94783C3, 0xFF10151E }, { 0x9954B03, 0xFF10151E },
        { 0x96EB6C3, 0xFFE1E4EA }, { 0x96AB202, 0xFF10151E }, { 0x9E7090E, 0xFF000000 }, { 0x9A804FE, 0xFFE1E4EA },
    };
    // A map initializer with a repeated key keeps only the first entry. The count of 61 guards
    // against such a duplicate silently shrinking the table.
    ASSERT_EQ (installed.size(), 61u);

    // The dialogs change twelve (six of them ids of their own) and keep the rest.
    auto dialog = installed;
    // Six of these ids replace entries in the installed table and six are new ones, so the dialog
    // table grows from 61 to 67 entries.
    for (auto [id, argb] : std::initializer_list<std::pair<int, juce::uint32>> {
             { 0x1000100, 0xFFDFE3E8 }, { 0x1000101, 0xFF31C6C6 }, { 0x1000102, 0xFF142838 }, { 0x1000103, 0xFFFFFFFF },
             { 0x1000281, 0xFF142838 }, { 0x1000280, 0xFFF3F6F8 }, { 0x1000282, 0xFFF3F6F8 }, { 0x1000201, 0xFF8E97A1 },
             { 0x1000205, 0x00000000 }, { 0x1000200, 0x00000000 }, { 0x1001A00, 0xFF171F2B }, { 0x1001900, 0xFFD1D6D9 } })
        dialog[id] = argb;
    ASSERT_EQ (dialog.size(), 67u);

    // A fresh instance holds the constructor's table: the installed one is shared with every
    // editor of the program, and the output section writes the mood's knob colours into it.
    CustomLookAndFeel fresh;
    // The installed look and feel is checked to be a `CustomLookAndFeel`, but its colours are read
    // from `fresh` instead, because other code writes into the shared instance.
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&installedLookAndFeel()), nullptr);
    auto* dialogLookAndFeel = DialogLookAndFeel::getInstance();
    // Each table is paired with the look and feel that must hold it.
    for (auto [table, lookAndFeel] : { std::pair { &installed, static_cast<juce::LookAndFeel*> (&fresh) },
                                       std::pair { &dialog, static_cast<juce::LookAndFeel*> (dialogLookAndFeel) } })
        for (auto [id, argb] : *table)
        {
            // `isColourSpecified` shows the colour was set explicitly, so a value matching only
            // through a fallback would still fail.
            EXPECT_TRUE (lookAndFeel->isColourSpecified (id)) << std::hex << id;
            EXPECT_EQ (lookAndFeel->findColour (id).getARGB(), argb) << std::hex << id;
        }

    // The program's ids are the ones components declare through ColourIds.h.
    EXPECT_EQ ((int) CustomLookAndFeel::callOutBoxBackgroundColourId, 0x922F05F);
    // A second `getInstance` call returns the same pointer.
    EXPECT_EQ (DialogLookAndFeel::getInstance(), dialogLookAndFeel) << "one instance per process";
}
