#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <optional>
#include <vector>

// The embedded icons, pictures and typefaces; nothing is read from disk at run time.
//
// Icons (SVG; white #FFFFFF on transparency unless noted, so users recolour them with
// juce::Drawable::replaceColour (juce::Colours::white, colour)):
//   Icon::tapeStop            21 x 18  modifier key of note 49
//   Icon::reverse             18 x 10  note 51
//   Icon::stutter8            14 x 14  note 54
//   Icon::stutter12           19 x 12  note 56
//   Icon::stutter16           19 x 12  note 58
//   Icon::doubleTime          14 x 14  note 61
//   Icon::halfTime            15 x 14  note 63
//   Icon::octaveUp            16 x 17  note 66
//   Icon::octaveDown          16 x 20  note 68
//   Icon::halfTimeOctaveDown  18 x 20  note 70
//   Icon::chaos               18 x 18  note 73
//   Icon::info                14 x 14  info button of the help panel
//   Icon::settings            20 x 20  settings button
//   Icon::help                20 x 20  help button
//   Icon::play                20 x 20  browse button, play symbol
//   Icon::magnifier           20 x 20  browse button, magnifier
//   Icon::logoSmall           84 x 13  small logotype: the instrument's name, "TESSIVANE"
//   Icon::logoLarge          116 x 25  large logotype: the maker's mark, "ORVEL"
//   Icon::checkMark           16 x 12  selected set-menu row; stroked 0xFF171F2B, not white
//   Icon::offline             93 x 80  offline screen; white with a red #FF0000 diagonal
// Pictures (PNG, decoded once into JUCE's image cache):
//   updatePicture()     494 x 424  update screen
//   onboardingStill()  1280 x 720  onboarding thumbnail
// Typefaces: interRegular(), interMedium(), interBold() - use CustomLookAndFeel's font getters
// rather than these in components.
namespace resources
{
enum class Icon
{
    tapeStop,
    reverse,
    stutter8,
    stutter12,
    stutter16,
    doubleTime,
    halfTime,
    octaveUp,
    octaveDown,
    halfTimeOctaveDown,
    chaos,
    info,
    settings,
    help,
    play,
    magnifier,
    logoSmall,
    logoLarge,
    checkMark,
    offline,
};

// Every icon, in the order above (for tests and the snapshot sheets).
const std::vector<Icon>& allIcons();

// A short stable name of the icon ("chaos", "logoSmall", ...).
const char* getName (Icon icon);

// The SVG's width and height attributes.
juce::Rectangle<int> getSize (Icon icon);

// A fresh drawable of the icon; never null for the embedded data.
std::unique_ptr<juce::Drawable> getDrawable (Icon icon);

// The modifier key's icon of a MIDI note (49, 51, 54, 56, 58, 61, 63, 66, 68, 70, 73), or none.
std::optional<Icon> getModifierIcon (int midiNote);

// Named getters for the icons, same as getDrawable (Icon::...).
inline std::unique_ptr<juce::Drawable> infoIcon() { return getDrawable (Icon::info); }
inline std::unique_ptr<juce::Drawable> settingsIcon() { return getDrawable (Icon::settings); }
inline std::unique_ptr<juce::Drawable> helpIcon() { return getDrawable (Icon::help); }
inline std::unique_ptr<juce::Drawable> playIcon() { return getDrawable (Icon::play); }
inline std::unique_ptr<juce::Drawable> magnifierIcon() { return getDrawable (Icon::magnifier); }
inline std::unique_ptr<juce::Drawable> smallLogotype() { return getDrawable (Icon::logoSmall); }
inline std::unique_ptr<juce::Drawable> largeLogotype() { return getDrawable (Icon::logoLarge); }
inline std::unique_ptr<juce::Drawable> checkMarkIcon() { return getDrawable (Icon::checkMark); }
inline std::unique_ptr<juce::Drawable> offlineIcon() { return getDrawable (Icon::offline); }

// The raw bytes of an embedded resource (size excludes any trailing zero).
struct Data
{
    const char* data = nullptr;
    int size = 0;
};
Data getData (Icon icon);
Data updatePictureData();
Data onboardingStillData();

// Pictures, from JUCE's image cache (decoded once, shared).
juce::Image updatePicture();
juce::Image onboardingStill();

// Inter typefaces made from the embedded font data, each once per process.
juce::Typeface::Ptr interRegular();
juce::Typeface::Ptr interMedium();
juce::Typeface::Ptr interBold();
} // namespace resources
