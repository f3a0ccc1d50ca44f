/*
 * Checks the JavaScript text PageEvents builds for dispatching a CustomEvent to the page. The
 * event name comes from fullName, and the optional JSON detail comes from one of the detail
 * helpers. Expected scripts are compared character for character. Log texts are checked to stay on
 * one printable ASCII line, and every control character is round-tripped through a strict JSON
 * parser. The last test shows how kitsDetail merges repeated kit ids.
 */
#include "webview/PageEvents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST (PageEvents, ScriptsMatchThePageProtocolExactly)
{
    // One kit state as a DynamicObject, wrapped in a var and added to the array passed to
    // kitsDetail.
    juce::Array<juce::var> states;
    auto* state = new juce::DynamicObject();
    state->setProperty ("kitId", "k");
    state->setProperty ("state", "downloaded");
    states.add (juce::var (state));

    // Each pair is a generated script and its exact expected text. The rows show several things.
    // fullName adds a fixed prefix to the short name. Keys are separated with ": " and items with
    // ", ". Progress values beyond 32 bits pass through unchanged, and an empty kit list becomes
    // an empty array. Calling script with no detail yields a CustomEvent with no options argument.
    const std::pair<juce::String, const char*> cases[] = {
        { PageEvents::script (PageEvents::fullName ("kit-download-progress"), PageEvents::progressDetail ("K", 512, 2048)),
          R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-kit-download-progress", {"detail": {"kitId": "K", "current": 512, "total": 2048}}));)" },
        { PageEvents::script (PageEvents::fullName ("kit-download-progress"), PageEvents::progressDetail ("K", 5000000000LL, 6000000000LL)),
          R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-kit-download-progress", {"detail": {"kitId": "K", "current": 5000000000, "total": 6000000000}}));)" },
        { PageEvents::script (PageEvents::fullName ("kit-demo-buffering-cancelled"), PageEvents::idDetail ("kitId", "K")),
          R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-kit-demo-buffering-cancelled", {"detail": {"kitId": "K"}}));)" },
        { PageEvents::script (PageEvents::fullName ("kits"), PageEvents::kitsDetail ({})),
          R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-kits", {"detail": {"kits": []}}));)" },
        { PageEvents::script (PageEvents::fullName ("kits"), PageEvents::kitsDetail (states)),
          R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-kits", {"detail": {"kits": [{"kitId": "k", "state": "downloaded"}]}}));)" },
        { PageEvents::script (PageEvents::fullName ("mood-download-failed"), PageEvents::failedDetail ("moodId", "m", "No")),
          R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-mood-download-failed", {"detail": {"moodId": "m", "errorMessage": "No"}}));)" },
        { PageEvents::script (PageEvents::fullName ("version"), PageEvents::versionDetail()),
          R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-version", {"detail": {"version": "1.19.10"}}));)" },
        { PageEvents::script (PageEvents::fullName ("logout")), R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-logout"));)" },
        { PageEvents::script (PageEvents::fullName ("downloaded")), R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-downloaded"));)" },
    };

    for (const auto& [script, expected] : cases)
        EXPECT_EQ (script.toStdString(), std::string (expected));
}

TEST (PageEvents, ALogTextWithQuotesBreaksAndUnicodeStaysOneAsciiLine)
{
    Logger::ErrorMessage entry;
    entry.context = "C";
    entry.section = "S";
    entry.source = "App";
    entry.severity = "Error";
    // The literal is split because e is a hex digit and would otherwise extend the \xa8 escape.
    entry.message = "say \"hi\"\nnext\xe2\x80\xa8" "end";
    entry.content = "\xc3\xbc\\";
    entry.timestamp = 1234;

    const auto script = PageEvents::script (PageEvents::fullName ("log"), PageEvents::logDetail (entry));
    EXPECT_EQ (script.toStdString(),
               std::string (R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-log", {"detail": {"context": "C", "section": "S", "source": "App", "severity": "Error", "message": "say \"hi\"\nnext\u2028end", "content": "\u00fc\\", "eventId": 33500}}));)"));

    // Nothing in it can end a line or leave ASCII, so a script runs whole in any page.
    for (auto c : script.toStdString())
        EXPECT_TRUE (c >= 0x20 && c < 0x7f) << (int) c;
}

TEST (PageEvents, EveryControlCharacterReachesThePageExactly)
{
    // Read back by a strict JSON reader: an escape that JSON lacks (JavaScript reads "\a" as "a")
    // fails to parse or comes back as another character.
    std::vector<char> controls { 0x7f };
    // Collects DEL and every code from 1 to 31; NUL is not tested.
    for (char c = 1; c < 0x20; ++c)
        controls.push_back (c);

    for (const auto character : controls)
    {
        // Each character sits between angle brackets and is followed by a real backslash and the
        // letter a. The backslash must come back as itself rather than as an escape a strict
        // parser rejects.
        const std::string text = std::string ("<") + character + ">\\a";
        Logger::ErrorMessage entry;
        entry.message = text;
        entry.content = text + text;

        const auto script = PageEvents::script (PageEvents::fullName ("log"), PageEvents::logDetail (entry)).toStdString();
        // The script must start with this exact head and end with "));", and the text between is
        // the options object, parsed on its own.
        const std::string head = R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-log", )";
        ASSERT_EQ (script.rfind (head, 0), 0u) << script;
        ASSERT_EQ (script.substr (script.size() - 3), "));");
        const auto json = script.substr (head.size(), script.size() - head.size() - 3);

        nlohmann::json parsed;
        ASSERT_NO_THROW (parsed = nlohmann::json::parse (json)) << "character " << (int) character << ": " << json;
        EXPECT_EQ (parsed["detail"]["message"].get<std::string>(), text) << "character " << (int) character;
        EXPECT_EQ (parsed["detail"]["content"].get<std::string>(), text + text) << "character " << (int) character;
        // No raw newline may survive, even for character 10.
        EXPECT_EQ (script.find ('\n'), std::string::npos);
    }
}

TEST (PageEvents, ASetInstalledAndStillDownloadingIsReportedOnceAsDownloaded)
{
    const auto state = [] (const char* kitId, const char* value)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("kitId", kitId);
        object->setProperty ("state", value);
        return juce::var (object);
    };
    // Kits a and b appear as downloaded and later as downloading. The expected output keeps one
    // entry per kit id in first-seen order, with downloaded kept over a later downloading, so the
    // six states become four.
    const juce::Array<juce::var> states { state ("a", "downloaded"), state ("b", "downloaded"), state ("c", "downloading"),
                                          state ("b", "downloading"), state ("a", "downloading"), state ("d", "downloading") };

    EXPECT_EQ (PageEvents::script (PageEvents::fullName ("kits"), PageEvents::kitsDetail (states)).toStdString(),
               R"(window.dispatchEvent(new CustomEvent("orvel-tessivane-kits", {"detail": {"kits": [)"
               R"({"kitId": "a", "state": "downloaded"}, {"kitId": "b", "state": "downloaded"}, )"
               R"({"kitId": "c", "state": "downloading"}, {"kitId": "d", "state": "downloading"}]}}));)");
}
