#include "webview/PageEvents.h"

#include "foundation/SharedConstants.h"

namespace
{
juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object);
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
    return "window.dispatchEvent(new CustomEvent(\"" + name + "\", "
           + juce::JSON::toString (wrapper, true, 15) + "));";
}

juce::String PageEvents::script (const juce::String& name)
{
    return "window.dispatchEvent(new CustomEvent(\"" + name + "\"));";
}

juce::var PageEvents::versionDetail()
{
    return makeObject ({ { "version", juce::String (TESSIVANE_VERSION) } });
}

juce::var PageEvents::idDetail (const juce::String& key, const juce::String& id)
{
    return makeObject ({ { key.toRawUTF8(), id } });
}

juce::var PageEvents::failedDetail (const juce::String& key, const juce::String& id, const juce::String& errorMessage)
{
    return makeObject ({ { key.toRawUTF8(), id }, { "errorMessage", errorMessage } });
}

juce::var PageEvents::progressDetail (const juce::String& kitId, long long current, long long total)
{
    return makeObject ({ { "kitId", kitId },
                         { "current", juce::var ((juce::int64) current) },
                         { "total", juce::var ((juce::int64) total) } });
}

juce::var PageEvents::kitsDetail (const juce::Array<juce::var>& states)
{
    return makeObject ({ { "kits", juce::var (states) } });
}

juce::var PageEvents::logDetail (const Logger::ErrorMessage& entry)
{
    return makeObject ({ { "context", fromUtf8 (entry.context) },
                         { "section", fromUtf8 (entry.section) },
                         { "source", fromUtf8 (entry.source) },
                         { "severity", fromUtf8 (entry.severity) },
                         { "message", fromUtf8 (entry.message) },
                         { "content", fromUtf8 (entry.content) },
                         { "eventId", logEventId } });
}
