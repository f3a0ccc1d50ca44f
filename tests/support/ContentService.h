#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace testing_support
{
// The local content service (tools/content-service) run for a test, on 127.0.0.1.
//
// It serves `contentFolder` (kits as <id>.kit + <id>.meta, moods as <id>.mood + <id>.moodmeta,
// artwork <id>.png, demos <id>.wav, optional service.json overrides) and re-reads the folder
// on every request, so tests may change files while it runs. The process stops in the
// destructor, and by itself should the test program die.
//
// Magic ids on API routes (status-401/404/500, not-json, empty-body, no-length, length-first,
// short-body, slow-body, stall-body, redirect-5, redirect-6) and /_test/... routes produce
// failures on demand (the service serves them only when started for tests, as here); see the
// service's own description for the full list.
class ContentService
{
public:
    explicit ContentService (const juce::File& contentFolder);
    ~ContentService();

    bool isRunning() const { return port > 0; }
    int getPort() const { return port; }

    // A port on 127.0.0.1 that refuses connections for as long as the service runs.
    int getRefusedPort() const { return refusedPort; }

    juce::String getBaseUrl() const;     // http://127.0.0.1:<port>, also the web page base
    juce::String getApiBaseUrl() const;  // getBaseUrl() + "/sampleinstrument/api/v1"
    juce::String url (const juce::String& path) const { return getBaseUrl() + path; }

    // The same service on a second port: another origin, for pages that are not the library.
    int getForeignPort() const { return foreignPort; }
    juce::String foreignUrl (const juce::String& path) const { return "http://127.0.0.1:" + juce::String (foreignPort) + path; }
    juce::File getContentFolder() const { return contentFolder; }

    struct RecordedRequest
    {
        juce::String method;
        juce::String path;             // path and query as sent
        bool hasAuthorization = false;
        juce::String authorization;
        bool stalled = false;          // its answer holds back the rest of its body (stallAfter, stall-body)
    };

    // Every request since the start or the last reset, in arrival order.
    std::vector<RecordedRequest> getRequests() const;
    std::vector<RecordedRequest> getRequestsTo (const juce::String& pathStart) const;
    void resetRequests();

    // Replaces service.json in the content folder (versions, URLs, required token, ...).
    void writeOverrides (const juce::var& overrides);

    // Puts "customUrl" (the service's address followed by webPath) and "customUrlApi" of this
    // service into the settings and makes the service environment compute its URLs again.
    // Call before anything asks for a URL.
    // (This and shared() live in ContentServiceSettings.cpp: they need the plug-in's code, which
    // the hosting program does not link.)
    void pointSettingsHere (const juce::String& webPath = {});

    // Where the service serves its test page (events reported back, route buttons) instead of
    // the library page.
    static constexpr const char* harnessPath = "/_test/harness";

    // One service per test program, serving a scratch folder, with the settings pointed at it.
    static ContentService& shared();

private:
    juce::String control (const juce::String& what) const;

    juce::File contentFolder;
    juce::File portFile;
    std::unique_ptr<juce::ChildProcess> process;
    int port = 0;
    int refusedPort = 0;
    int foreignPort = 0;
};

// Writes a tiny valid PNG of the given size and colour (for artwork tests).
juce::MemoryBlock makePngBytes (int width, int height, juce::Colour colour);
} // namespace testing_support
