/*
 * Holds the help panel's fixed strings as six const maps, one texts table and one titles table per
 * section, with matching keys so one id fetches both. lookUp turns a missing id into an empty
 * string instead of inserting an entry.
 */
#include "ui/controls/HelpTexts.h"

namespace helptexts
{
// Keys are the modifier ids, and the titles table below uses the same eleven keys, so a key added
// here needs its title there too.
const Table modifierHelpTexts {
    { "chaos", "Jump to a random 16th note interval then back and forth between 4th note intervals." },
    { "reverse", "Reverse playback of the loop." },
    { "stutter8", "Loop the current segment with 1/8 notes." },
    { "stutter12", "Loop the current segment with 1/12 notes." },
    { "stutter16", "Loop the current segment with 1/16 notes." },
    { "double", "Double playback speed." },
    { "half", "Slow playback speed by half." },
    { "pitchup", "Raise the pitch by an octave." },
    { "pitchdown", "Lower the pitch by an octave." },
    { "halfdown", "Lower the pitch by one octave and slow playback speed by half." },
    { "tapestop", "Add a tape stop effect." },
};

const Table modifierHelpTitles {
    { "chaos", "Chaos modifier" },
    { "reverse", "Reverse modifier" },
    { "stutter8", "1/8 note stutter" },
    { "stutter12", "1/12 note stutter" },
    { "stutter16", "1/16 note stutter" },
    { "double", "Double time" },
    { "half", "Halftime" },
    { "pitchup", "Octave up" },
    { "pitchdown", "Octave down" },
    { "halfdown", "Halftime & octave down" },
    { "tapestop", "Tape stop " },
};

// Top bar ids, each of which also appears in topBarHelpTitles.
const Table topBarHelpTexts {
    { "browse", "Find a set that sparks your creativity." },
    { "instrument_dropdown", "Choose a loop set to play with." },
    { "key", "Set the key of your loop set." },
    { "info", "Visit the Tessivane FAQ." },
    { "settings", "Change your download location, manage your account or update Tessivane." },
};

const Table topBarHelpTitles {
    { "browse", "Browse sets" },
    { "instrument_dropdown", "Load set" },
    { "key", "Set key" },
    { "info", "Help" },
    { "settings", "Settings" },
};

// Effect section ids, matched one to one by fxHelpTitles.
const Table fxHelpTexts {
    { "lofi", "Slide left to right to control tape flutter pitch and time modulation. Slide up and down to control tape saturation and distortion. Click the dot to toggle effects on and off." },
    { "reverb", "Slide left to right to control reverb length. Slide up and down to control wetness. Click the dot to toggle effects on and off." },
    { "filter", "Slide left to right to control low-pass and high-pass filtering. Slide up and down to control resonance. Click the dot to toggle effects on and off." },
    { "delay", "Add an echo effect. Slide left to right to control length of delay (this will be locked to provided BPM). Slide up and down to control delay mix and feedback. Click the dot to toggle effects on and off." },
    { "output", "Control the overall output level of Tessivane. The built-in limiter protects against clipping." },
};

const Table fxHelpTitles {
    { "lofi", "Lofi" },
    { "reverb", "Reverb" },
    { "filter", "Resonant Filter" },
    { "delay", "Delay" },
    { "output", "FX Mix & Output" },
};

// find never inserts, unlike operator[], so the const tables stay unchanged and an unknown id
// simply yields the empty text.
const std::string& lookUp (const Table& table, const std::string& id)
{
    // A function-local static, so the reference returned for a missing id outlives the call; a
    // found entry's reference lives as long as the table passed in.
    static const std::string none;
    const auto found = table.find (id);
    return found != table.end() ? found->second : none;
}
} // namespace helptexts
