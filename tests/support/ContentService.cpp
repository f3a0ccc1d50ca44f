/*
 * Starts the service script as a python3 child process serving the content folder, waits for it to
 * write its port file, and reads the three ports from that file. After that, tests talk to it over
 * HTTP: control() reads a /_control/<what> route, getRequests() turns the recorded-request JSON
 * into RecordedRequest values, and getRequestsTo() filters those by path prefix. If the script is
 * missing, python3 will not start or no port is reported, a test failure is added, but the object
 * still exists with port 0, so isRunning() is false. The destructor asks the service to stop and
 * kills it if it does not finish in time.
 */
#include "support/ContentService.h"

#include "foundation/SharedConstants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace testing_support
{
namespace
{
    // The service script: TESSIVANE_CONTENT_SERVICE, else found by walking up from the test
    // program (build-*/tests/...) or from this source file to the checkout's tools folder.
    juce::File findServiceScript()
    {
        // The variable wins even when it names a missing file; the constructor's existsAsFile
        // check then reports the failure.
        if (const char* path = std::getenv ("TESSIVANE_CONTENT_SERVICE"))
            return juce::File (path);

        const juce::String relative ("tools/content-service/content_service.py");
        // Two starting points: the running executable, and this source file's compile-time path
        // taken against the working directory (an absolute path is used as it is).
        for (auto start : { juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                            juce::File::getCurrentWorkingDirectory().getChildFile (__FILE__) })
        {
            // Starts at the parent and walks each ancestor short of the root; the first ancestor
            // holding the script wins.
            for (auto dir = start.getParentDirectory(); ! dir.isRoot(); dir = dir.getParentDirectory())
                if (auto candidate = dir.getChildFile (relative); candidate.existsAsFile())
                    return candidate;
        }
        // An empty File, which fails the constructor's existsAsFile check.
        return {};
    }

    // Any connection failure or error gives an empty string, the same as an empty body, so callers
    // cannot tell the two apart.
    juce::String readUrl (const juce::String& address, int timeoutMs)
    {
        juce::WebInputStream stream (juce::URL (address), false);
        stream.withConnectionTimeout (timeoutMs);
        if (! stream.connect (nullptr) || stream.isError())
            return {};
        return stream.readEntireStreamAsString();
    }
} // namespace

ContentService::ContentService (const juce::File& folder)
    : contentFolder (folder)
{
    // The folder must exist before the service is told to serve it.
    contentFolder.createDirectory();
    const auto script = findServiceScript();
    if (! script.existsAsFile())
    {
        ADD_FAILURE() << "content service script not found";
        return;
    }

    // The wait loop below polls for this file's appearance, and the ports are then parsed from it.
    portFile = makeTempFolder ("content-service").getChildFile ("port.json");
    process = std::make_unique<juce::ChildProcess>();
    // --parent-pid carries this program's process id, so the service can end by itself if the test
    // program dies.
    const juce::StringArray args { "python3", script.getFullPathName(),
                                   "--content", contentFolder.getFullPathName(),
                                   "--port-file", portFile.getFullPathName(),
                                   "--parent-pid", juce::String ((int) getpid()),
                                   "--max-lifetime", "1800",
                                   // The tests' failure modes, records and second origin.
                                   "--test-routes" };
    // A stream flag of 0 pipes back neither output stream, so nothing here reads the child's
    // output.
    if (! process->start (args, 0))
    {
        ADD_FAILURE() << "could not start python3";
        process.reset();
        return;
    }

    // The service writes its port file (atomically) once it listens.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitLimit (20000);
    // Ends when the file appears, when the child exits, or at the deadline; all three fall through
    // to the same parse.
    while (! portFile.existsAsFile() && process->isRunning() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (20);

    // A missing file loads as an empty string and parses to a void var, so every getProperty
    // returns its default of 0 and the check below fires.
    const auto info = juce::JSON::parse (portFile.loadFileAsString());
    port = (int) info.getProperty ("port", 0);
    refusedPort = (int) info.getProperty ("refusedPort", 0);
    foreignPort = (int) info.getProperty ("foreignPort", 0);
    // The process is kept even then; the destructor skips the stop request but still waits for it
    // and kills it if needed.
    if (port <= 0)
        ADD_FAILURE() << "content service did not report its port";
}

ContentService::~ContentService()
{
    if (process == nullptr)
        return;

    // A stop request is only possible once a port is known; without one, the code goes straight to
    // waiting and killing.
    if (port > 0)
        readUrl (url ("/_control/stop"), waitLimit (2000));
    if (! process->waitForProcessToFinish (waitLimit (3000)))
        process->kill();
}

juce::String ContentService::getBaseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

juce::String ContentService::getApiBaseUrl() const { return getBaseUrl() + ServiceUrlPieces::apiPath; }

juce::String ContentService::control (const juce::String& what) const
{
    return readUrl (url ("/_control/" + what), waitLimit (5000));
}

// Each call is one round trip to the service. Missing fields take defaults. hasAuthorization tells
// a string header apart from an absent or null one, which toString would also turn into "": an
// entry with "authorization": "" gives hasAuthorization true and an empty authorization.
std::vector<ContentService::RecordedRequest> ContentService::getRequests() const
{
    std::vector<RecordedRequest> result;
    const auto parsed = juce::JSON::parse (control ("requests"));
    if (auto* list = parsed.getProperty ("requests", {}).getArray())
    {
        for (const auto& entry : *list)
        {
            RecordedRequest request;
            request.method = entry.getProperty ("method", {}).toString();
            request.path = entry.getProperty ("path", {}).toString();
            const auto authorization = entry.getProperty ("authorization", {});
            request.hasAuthorization = authorization.isString();
            request.authorization = authorization.toString();
            request.stalled = (bool) entry.getProperty ("stalled", false);
            result.push_back (request);
        }
    }
    return result;
}

// Fetches a fresh list on each call and keeps the arrival order.
std::vector<ContentService::RecordedRequest> ContentService::getRequestsTo (const juce::String& pathStart) const
{
    std::vector<RecordedRequest> result;
    for (auto& request : getRequests())
        if (request.path.startsWith (pathStart))
            result.push_back (request);
    return result;
}

void ContentService::resetRequests() { control ("reset"); }

// The service re-reads the folder on every request, so the new overrides apply from the next
// request on.
void ContentService::writeOverrides (const juce::var& overrides)
{
    contentFolder.getChildFile ("service.json").replaceWithText (juce::JSON::toString (overrides));
}

// The image starts out transparent and is then filled with the colour, so a translucent colour
// gives translucent pixels.
juce::MemoryBlock makePngBytes (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace testing_support
