/*
 * Maps each Icon to its embedded SVG bytes, a short name and a nominal size through one static
 * table, which every per-icon getter searches. Drawables are parsed afresh on each call, while
 * pictures go through JUCE's image cache and typefaces are built once in function-local statics.
 * allIcons keeps a separate list of the same enumerators. A new icon therefore needs a table row,
 * a place in that list and, for a modifier key, a note in getModifierIcon.
 */
#include "ui/editor/Resources.h"

#include "TessivaneBinaryData.h"

namespace resources
{
namespace
{
    // One table row. Here size is the byte count of data, and width and height are literals kept
    // beside it, not read from the SVG.
    struct IconEntry
    {
        Icon icon;
        const char* name;
        const char* data;
        int size;
        int width, height;
    };

    using namespace TessivaneBinaryData;

    // Linear search of twenty rows; the table is a function-local static, built once on first use.
    const IconEntry& entry (Icon icon)
    {
        static const IconEntry table[] = {
            { Icon::tapeStop, "tapeStop", icon_tapestop_svg, icon_tapestop_svgSize, 21, 18 },
            { Icon::reverse, "reverse", icon_reverse_svg, icon_reverse_svgSize, 18, 10 },
            { Icon::stutter8, "stutter8", icon_stutter8_svg, icon_stutter8_svgSize, 14, 14 },
            { Icon::stutter12, "stutter12", icon_stutter12_svg, icon_stutter12_svgSize, 19, 12 },
            { Icon::stutter16, "stutter16", icon_stutter16_svg, icon_stutter16_svgSize, 19, 12 },
            { Icon::doubleTime, "doubleTime", icon_doubletime_svg, icon_doubletime_svgSize, 14, 14 },
            { Icon::halfTime, "halfTime", icon_halftime_svg, icon_halftime_svgSize, 15, 14 },
            { Icon::octaveUp, "octaveUp", icon_octaveup_svg, icon_octaveup_svgSize, 16, 17 },
            { Icon::octaveDown, "octaveDown", icon_octavedown_svg, icon_octavedown_svgSize, 16, 20 },
            { Icon::halfTimeOctaveDown, "halfTimeOctaveDown", icon_halftimeoctavedown_svg, icon_halftimeoctavedown_svgSize, 18, 20 },
            { Icon::chaos, "chaos", icon_chaos_svg, icon_chaos_svgSize, 18, 18 },
            { Icon::info, "info", icon_info_svg, icon_info_svgSize, 14, 14 },
            { Icon::settings, "settings", icon_settings_svg, icon_settings_svgSize, 20, 20 },
            { Icon::help, "help", icon_help_svg, icon_help_svgSize, 20, 20 },
            { Icon::play, "play", icon_play_svg, icon_play_svgSize, 20, 20 },
            { Icon::magnifier, "magnifier", icon_magnifier_svg, icon_magnifier_svgSize, 20, 20 },
            { Icon::logoSmall, "logoSmall", logo_small_svg, logo_small_svgSize, 84, 13 },
            { Icon::logoLarge, "logoLarge", logo_large_svg, logo_large_svgSize, 116, 25 },
            { Icon::checkMark, "checkMark", checkmark_svg, checkmark_svgSize, 16, 12 },
            { Icon::offline, "offline", offline_svg, offline_svgSize, 93, 80 },
        };
        for (const auto& e : table)
            if (e.icon == icon)
                return e;
        // An enumerator without a row asserts in debug builds; in release the tapeStop row comes
        // back, so the wrong icon shows instead of a crash.
        jassertfalse;
        return table[0];
    }

    juce::Typeface::Ptr makeTypeface (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
} // namespace

// Built once; the returned reference stays valid for the life of the program.
const std::vector<Icon>& allIcons()
{
    static const std::vector<Icon> icons {
        Icon::tapeStop, Icon::reverse, Icon::stutter8, Icon::stutter12, Icon::stutter16,
        Icon::doubleTime, Icon::halfTime, Icon::octaveUp, Icon::octaveDown, Icon::halfTimeOctaveDown,
        Icon::chaos, Icon::info, Icon::settings, Icon::help, Icon::play, Icon::magnifier,
        Icon::logoSmall, Icon::logoLarge, Icon::checkMark, Icon::offline
    };
    return icons;
}

// The name is a string literal held in the table, so the pointer never dangles.
const char* getName (Icon icon) { return entry (icon).name; }

juce::Rectangle<int> getSize (Icon icon)
{
    const auto& e = entry (icon);
    return { e.width, e.height };
}

Data getData (Icon icon)
{
    const auto& e = entry (icon);
    return { e.data, e.size };
}

// The SVG is parsed on every call, so each caller gets its own drawable to recolour or transform.
std::unique_ptr<juce::Drawable> getDrawable (Icon icon)
{
    const auto& e = entry (icon);
    return juce::Drawable::createFromImageData (e.data, (size_t) e.size);
}

// Only these eleven notes have an icon: 61 gives doubleTime, while 60 or 62 give nullopt.
std::optional<Icon> getModifierIcon (int midiNote)
{
    switch (midiNote)
    {
        case 49: return Icon::tapeStop;
        case 51: return Icon::reverse;
        case 54: return Icon::stutter8;
        case 56: return Icon::stutter12;
        case 58: return Icon::stutter16;
        case 61: return Icon::doubleTime;
        case 63: return Icon::halfTime;
        case 66: return Icon::octaveUp;
        case 68: return Icon::octaveDown;
        case 70: return Icon::halfTimeOctaveDown;
        case 73: return Icon::chaos;
        default: return std::nullopt;
    }
}

Data updatePictureData() { return { update_rings_png, update_rings_pngSize }; }
Data onboardingStillData() { return { onboarding_still_png, onboarding_still_pngSize }; }

// The cache keys the image on its data, so repeated calls can return the already decoded PNG
// instead of decoding it again.
juce::Image updatePicture() { return juce::ImageCache::getFromMemory (update_rings_png, update_rings_pngSize); }
juce::Image onboardingStill() { return juce::ImageCache::getFromMemory (onboarding_still_png, onboarding_still_pngSize); }

juce::Typeface::Ptr interRegular()
{
    // Made on the first call, with thread-safe static initialisation; the held pointer keeps the
    // typeface alive for the rest of the process.
    static const juce::Typeface::Ptr typeface = makeTypeface (InterRegular_otf, InterRegular_otfSize);
    return typeface;
}

juce::Typeface::Ptr interMedium()
{
    static const juce::Typeface::Ptr typeface = makeTypeface (InterMedium_otf, InterMedium_otfSize);
    return typeface;
}

juce::Typeface::Ptr interBold()
{
    static const juce::Typeface::Ptr typeface = makeTypeface (InterBold_otf, InterBold_otfSize);
    return typeface;
}
} // namespace resources
