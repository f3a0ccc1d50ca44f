/*
 * Builds the JavaScript snippets that fire CustomEvents on the page's window, and the details they
 * carry. Each detail is a DynamicObject held in a var. script() wraps it again under "detail" and
 * serialises it on one line with toScriptJson. fullName puts the shared prefix on event names.
 */
#include "webview/PageEvents.h"

#include "foundation/SharedConstants.h"

namespace
{
// The var takes a reference-counted hold on the new object, so no delete is needed here.
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object);
}

// JUCE writes BEL as \a, which JSON lacks and JavaScript reads as a plain "a". Every backslash
// in its output opens a pair, so walking the pairs finds each one.
juce::String toScriptJson (const juce::var& value)
{
    // All on one line with up to 15 decimal places; the escapes are then rewritten pair by pair.
    const auto written = juce::JSON::toString (value, true, 15).toStdString();
    std::string result;
    result.reserve (written.size() + 8);
    for (std::size_t i = 0; i < written.size(); ++i)
    {
        if (written[i] == '\\' && i + 1 < written.size())
        {
            ++i;
            result += written[i] == 'a' ? std::string ("\\u0007") : std::string ({ '\\', written[i] });
        }
        else
        {
            result += written[i];
        }
    }
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace

juce::String PageEvents::fullName (const juce::String& name)
{
    return PageConstants::eventPrefix + name;
}

juce::String PageEvents::script (const juce::String& name, const juce::var& detail)
{
    const auto wrapper = makeObject ({ { "detail", detail } });
    // The wrapper is valid JSON and so also a JavaScript object literal, which CustomEvent reads
    // for its detail property.
    return "window.dispatchEvent(new CustomEvent(\"" + name + "\", "
           + toScriptJson (wrapper) + "));";
}

juce::String PageEvents::script (const juce::String& name)
{
    return "window.dispatchEvent(new CustomEvent(\"" + name + "\"));";
}

juce::var PageEvents::versionDetail()
{
    // The version macro is made into a string var, so the page always receives text.
    return makeObject ({ { "version", juce::String (TESSIVANE_VERSION) } });
}

juce::var PageEvents::idDetail (const juce::String& key, const juce::String& id)
{
    // The caller chooses the key, e.g. "kitId" or "moodId", so one builder serves both kits and
    // moods.
    return makeObject ({ { key.toRawUTF8(), id } });
}

juce::var PageEvents::failedDetail (const juce::String& key, const juce::String& id, const juce::String& errorMessage)
{
    return makeObject ({ { key.toRawUTF8(), id }, { "errorMessage", errorMessage } });
}

juce::var PageEvents::progressDetail (const juce::String& kitId, long long current, long long total)
{
    // Cast to juce::int64 so the var holds a 64-bit integer rather than a narrowed int.
    return makeObject ({ { "kitId", kitId },
                         { "current", juce::var ((juce::int64) current) },
                         { "total", juce::var ((juce::int64) total) } });
}

juce::var PageEvents::kitsDetail (const juce::Array<juce::var>& states)
{
    // A set that finished installing may still be listed among the running downloads for a
    // moment: the page hears of each set once, by its first (installed) state.
    juce::Array<juce::var> unique;
    juce::StringArray seen;
    // States [A installed, B, A downloading] give [A installed, B]; states lacking kitId share one
    // empty id, so only the first of them survives.
    for (const auto& state : states)
    {
        const auto kitId = state["kitId"].toString();
        if (seen.contains (kitId))
            continue;
        seen.add (kitId);
        unique.add (state);
    }
    return makeObject ({ { "kits", juce::var (unique) } });
}

juce::var PageEvents::logDetail (const Logger::ErrorMessage& entry)
{
    // Logger fields are UTF-8 std::strings; fromUtf8 converts each with its byte length.
    return makeObject ({ { "context", fromUtf8 (entry.context) },
                         { "section", fromUtf8 (entry.section) },
                         { "source", fromUtf8 (entry.source) },
                         { "severity", fromUtf8 (entry.severity) },
                         { "message", fromUtf8 (entry.message) },
                         { "content", fromUtf8 (entry.content) },
                         { "eventId", logEventId } });
}
