/*
 * Builds the six-colour theme record the page asks for: defaults first, then each colour key
 * present in the page's JSON object replaces its own default, and text that fails to parse or is
 * not an object leaves all six defaults.
 */
#include "webview/PageTheme.h"

#include "foundation/JsonText.h"

moodkit::MoodKit PageTheme::defaults()
{
    moodkit::MoodKit theme;
    theme.colorPrimary = juce::Colour (0xFF10151E);
    theme.colorAlt = juce::Colour (0xFF10151E);
    theme.colorAccent = juce::Colour (0xFFE1E4EA);
    theme.colorAccentAlt = juce::Colour (0xFFE1E4EA);
    theme.colorKeys = juce::Colour (0xFFE1E4EA);
    theme.colorKnobs = juce::Colour (0xFF10151E);
    return theme;
}

juce::Colour PageTheme::readColour (const juce::var& value)
{
    return juce::Colour::fromString (value.toString());
}

moodkit::MoodKit PageTheme::fromJson (const juce::String& json)
{
    juce::var parsed;
    // The page's text: JUCE's own parser recurses per nesting level and overflows on long numbers.
    if (JsonText::parse (json, parsed).failed() || ! parsed.isObject())
        parsed = juce::var();

    auto theme = defaults();
    // A key that is present always goes through readColour, even when its value is no colour text,
    // so only an absent key keeps the fallback.
    const auto read = [&parsed] (const char* key, juce::Colour fallback)
    {
        if (auto* object = parsed.getDynamicObject(); object != nullptr && object->hasProperty (key))
            return readColour (object->getProperty (key));
        return fallback;
    };

    theme.colorPrimary = read ("colorPrimary", theme.colorPrimary);
    // The two alt colours are dereferenced for their fallback, which defaults() has just set.
    theme.colorAlt = read ("colorAlt", *theme.colorAlt);
    theme.colorAccent = read ("colorAccent", theme.colorAccent);
    theme.colorAccentAlt = read ("colorAccentAlt", *theme.colorAccentAlt);
    theme.colorKeys = read ("colorKeys", theme.colorKeys);
    theme.colorKnobs = read ("colorKnobs", theme.colorKnobs);
    return theme;
}
