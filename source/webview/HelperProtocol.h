#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The JSON lines between the plug-in and its web page helper process. Plain C++ (no JUCE), as
// the helper program compiles it too.
//
// Plug-in to helper: "load" (url), "script" (text), "show", "hide", "clear-data", "exit".
// Helper to plug-in: "ready" (plug), "load-started" (url), "load-finished" (url),
// "load-failed" (url, domain, code), "request" (url: a plugin:// request of the library page),
// "open" (url: a web page the user clicked, for the user's browser), "refused" (url; text
// "request" or "navigation": the first thing a page load was refused; "download": the first
// download of a page load, cancelled), "button-press",
// "web-process-terminated", "hidden" / "shown" (a "hide" or "show" is
// done on the X server).
class HelperProtocol
{
public:
    struct Message
    {
        std::string type;
        std::string url;
        std::string text;
        std::string domain;
        int code = 0;
        std::uint64_t plug = 0;

        bool operator== (const Message& other) const;
    };

    // The header of the helper's own page loads, with a mark given to its page extension alone:
    // by it the extension tells the plug-in's loads from the page's (no page sets a header on
    // a navigation). The extension takes it off before anything is sent.
    static constexpr const char* loadMarkHeader = "X-Tessivane-Load";

    // Lines longer than this are skipped whole, never buffered.
    static constexpr std::size_t maxLineBytes = 1024 * 1024;

    // The longest plugin:// request the helper passes on (the router takes no longer one). What
    // the helper sends carries no longer address, and JSON at most doubles an address's length
    // (the requests and pages it passes on are printable ASCII, of which quotes and backslashes
    // take two bytes): the plug-in takes lines from the helper up to maxHelperLineBytes.
    static constexpr std::size_t maxRequestUrlBytes = 64 * 1024;
    static constexpr std::size_t maxHelperLineBytes = 2 * maxRequestUrlBytes + 1024;

    // One line, ending in "\n"; strings that are not valid UTF-8 are written with replacements.
    static std::string encode (const Message& message);

    // The message of one line (without its "\n"), or nothing with the reason in error.
    static std::optional<Message> decode (const std::string& line, std::string& error);

    // Cuts a byte stream into lines. A line over maxLineBytes is dropped as it streams
    // (onOversize is called once for it) and the next line starts after its newline.
    class LineSplitter
    {
    public:
        LineSplitter (std::function<void (const std::string& line)> onLine,
                      std::function<void()> onOversize,
                      std::size_t limit = maxLineBytes);

        void feed (const char* data, std::size_t size);

    private:
        std::function<void (const std::string&)> onLine;
        std::function<void()> onOversize;
        std::size_t limit;
        std::string pending;
        bool skipping = false;
    };
};
