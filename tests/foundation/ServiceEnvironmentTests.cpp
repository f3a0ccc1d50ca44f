/*
 * Tests how the web and API base URLs are chosen from three user settings: the env name, a custom
 * web URL and a custom API URL. They also check that the chosen values stay cached after first use
 * until they are recomputed, that racing first readers all see one set, and how the reachability
 * check judges an answer. The fixture clears the preferences singleton, the user settings file and
 * the URL cache before and after every test, so each test starts from empty settings.
 * `OneShotHttpServer` gives the reachability test a local peer that answers every connection with
 * a fixed reply.
 */
#include "foundation/Preferences.h"
#include "foundation/ServiceEnvironment.h"
#include "foundation/SharedConstants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
const juce::String prodWeb = "https://tessivane.orvel.invalid";
const juce::String prodApi = "https://tessivane-api.orvel.invalid/sampleinstrument/api/v1";

class ServiceEnvironmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The all-users folder is redirected to a fresh temp folder before the singleton is
        // dropped, so the instance `setSettings` creates next sees only this test's data.
        Preferences::setAllUsersSettingsFolder (testing_support::makeTempFolder ("all-users"));
        Preferences::deleteInstance();
        Preferences::getUserSettingsFile().deleteFile();
        // Clears the cached URLs so the first getter in the test computes them from the settings
        // the test writes.
        resetEnvironmentUrlsForTesting();
    }

    void TearDown() override
    {
        Preferences::deleteInstance();
        Preferences::getUserSettingsFile().deleteFile();
        // Undoes the folder override made in `SetUp`.
        Preferences::setAllUsersSettingsFolder ({});
        resetEnvironmentUrlsForTesting();
    }

    // All three keys are written every time, empty ones included, so a table case never inherits a
    // value from the case before it. `ASSERT_NE` in a helper only returns from the helper, not
    // from the test.
    static void setSettings (const juce::String& env, const juce::String& customUrl, const juce::String& customUrlApi)
    {
        auto* settings = Preferences::getInstance()->getUserSettings();
        ASSERT_NE (settings, nullptr);
        settings->setValue (SettingsKeys::env, env);
        settings->setValue (SettingsKeys::customUrl, customUrl);
        settings->setValue (SettingsKeys::customUrlApi, customUrlApi);
    }
};

// Answers every connection with one canned HTTP response, on 127.0.0.1 only.
class OneShotHttpServer : private juce::Thread
{
public:
    explicit OneShotHttpServer (juce::String responseText)
        : juce::Thread ("test http server"), response (std::move (responseText))
    {
        // Port 0 lets the kernel pick a free port on the loopback address. The thread starts only
        // if listening succeeded, so a failure shows up as a non-positive `getPort()`.
        if (socket.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~OneShotHttpServer() override
    {
        // Closing the listener makes the blocked `waitForNextConnection` return null, which ends
        // `run`. `stopThread` then waits up to 5 s for that.
        signalThreadShouldExit();
        socket.close();
        stopThread (5000);
    }

    int getPort() const { return socket.getBoundPort(); }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            // A null client means the listener was closed by the destructor.
            if (client == nullptr)
                return;

            char buffer[4096];
            // The request is waited for up to 2 s and read once, at most 4096 bytes, and then
            // ignored. Every client gets the same reply whatever it sent.
            client->waitUntilReady (true, 2000);
            client->read (buffer, sizeof (buffer), false);
            client->write (response.toRawUTF8(), (int) response.getNumBytesAsUTF8());
            juce::Thread::sleep (50);
        }
    }

    juce::StreamingSocket socket;
    juce::String response;
};
} // namespace

TEST_F (ServiceEnvironmentTest, SettingsChooseTheBaseUrls)
{
    struct Case
    {
        const char* env;
        const char* customUrl;
        const char* customUrlApi;
        juce::String web;
        juce::String api;
    };

    // Env names match exactly: "Dev", "DEMO", " dev" and unknown names all fall back to
    // production. Each custom URL overrides only its own half. For example, "demo" with only a
    // custom web URL gives that web URL together with the demo API URL.
    const Case cases[] = {
        { "", "", "", prodWeb, prodApi },
        { "dev", "", "", "https://tessivane-dev.orvel.invalid", "https://tessivane-api-dev.orvel.invalid/sampleinstrument/api/v1" },
        { "demo", "", "", "https://tessivane-demo.orvel.invalid", "https://tessivane-api-demo.orvel.invalid/sampleinstrument/api/v1" },
        { "partner", "", "", "https://tessivane-partner.orvel.invalid", "https://tessivane-api-partner.orvel.invalid/sampleinstrument/api/v1" },
        { "Dev", "", "", prodWeb, prodApi },
        { "DEMO", "", "", prodWeb, prodApi },
        { " dev", "", "", prodWeb, prodApi },
        { "staging", "", "", prodWeb, prodApi },
        { "demo", "http://127.0.0.1:8080/web", "", "http://127.0.0.1:8080/web", "https://tessivane-api-demo.orvel.invalid/sampleinstrument/api/v1" },
        { "", "", "http://127.0.0.1:9000/api/", prodWeb, "http://127.0.0.1:9000/api/" },
        { "partner", "http://a.test", "http://b.test", "http://a.test", "http://b.test" },
    };

    // The expected artworks folder depends only on `XDG_CONFIG_HOME`, never on the env or the
    // custom URLs.
    const auto artworks = juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME")))
                              .getChildFile ("ORVEL/ORVEL Tessivane/Resources/Artworks").getFullPathName();

    for (const auto& c : cases)
    {
        setSettings (c.env, c.customUrl, c.customUrlApi);
        // The reset comes after the settings are written, so the cached getters recompute for this
        // case.
        resetEnvironmentUrlsForTesting();
        SCOPED_TRACE (juce::String ("env='") + c.env + "' customUrl='" + c.customUrl + "' customUrlApi='" + c.customUrlApi + "'");
        EXPECT_EQ (getWebBaseUrl(), c.web);
        EXPECT_EQ (getApiBaseUrl(), c.api);
        EXPECT_EQ (getArtworksDirectory(), artworks);

        // The pure function takes the strings directly, bypassing settings and cache, and must
        // agree with the getters.
        const auto pure = computeEnvironmentUrls (c.env, c.customUrl, c.customUrlApi);
        EXPECT_EQ (pure.webBaseUrl, c.web);
        EXPECT_EQ (pure.apiBaseUrl, c.api);
    }
}

TEST_F (ServiceEnvironmentTest, ValuesAreFixedAfterFirstUseUntilRecomputed)
{
    setSettings ("dev", "", "");
    const auto web = getWebBaseUrl();
    EXPECT_EQ (web, "https://tessivane-dev.orvel.invalid");

    // Without a recompute, new settings leave both cached URLs as they were.
    setSettings ("", "http://127.0.0.1:1/changed", "");
    EXPECT_EQ (getWebBaseUrl(), web);
    EXPECT_EQ (getApiBaseUrl(), "https://tessivane-api-dev.orvel.invalid/sampleinstrument/api/v1");

    // Recomputing takes in the new settings: the custom web URL, and the production API URL
    // because env is now empty.
    initEnvironmentUrls();
    EXPECT_EQ (getWebBaseUrl(), "http://127.0.0.1:1/changed");
    EXPECT_EQ (getApiBaseUrl(), prodApi);
}

TEST_F (ServiceEnvironmentTest, ConcurrentFirstUseSeesOneConsistentSet)
{
    setSettings ("partner", "", "http://127.0.0.1:7/api");
    // The expected set is computed without touching the cache, so the race cannot affect it.
    const auto expected = computeEnvironmentUrls ("partner", "", "http://127.0.0.1:7/api");

    for (int round = 0; round < 50; ++round)
    {
        // Each of the 50 rounds empties the cache again, so the race on first use happens in every
        // round.
        resetEnvironmentUrlsForTesting();
        std::atomic<bool> go { false };
        std::vector<EnvironmentUrls> seen (8);
        std::vector<std::thread> threads;

        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back ([&, i]
            {
                // The threads spin until all of them exist, so their first accesses overlap as
                // closely as possible.
                while (! go.load())
                    std::this_thread::yield();
                // Different first accessors on different threads.
                auto& s = seen[i];
                if (i % 3 == 0) { s.apiBaseUrl = getApiBaseUrl(); s.webBaseUrl = getWebBaseUrl(); }
                else if (i % 3 == 1) { s.webBaseUrl = getWebBaseUrl(); s.apiBaseUrl = getApiBaseUrl(); }
                else { s.artworksDirectory = getArtworksDirectory(); s.webBaseUrl = getWebBaseUrl(); s.apiBaseUrl = getApiBaseUrl(); }
                // Threads that did not read the artworks folder read it now, so the whole struct
                // can be compared.
                if (s.artworksDirectory.isEmpty())
                    s.artworksDirectory = getArtworksDirectory();
            });

        go = true;
        for (auto& t : threads)
            t.join();

        for (const auto& s : seen)
            ASSERT_TRUE (s == expected) << "round " << round << ": " << s.webBaseUrl << " " << s.apiBaseUrl;
    }
}

TEST_F (ServiceEnvironmentTest, ReachableMeansAnyAnswerUnreachableMeansNoConnection)
{
    {
        // A 500 reply still counts as reachable: any answer does.
        OneShotHttpServer server ("HTTP/1.1 500 Internal Server Error\r\nServer: test\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ASSERT_GT (server.getPort(), 0);
        setSettings ("", "http://127.0.0.1:" + juce::String (server.getPort()), "");
        // Needed because the cache would otherwise keep the previous URL.
        initEnvironmentUrls();
        EXPECT_TRUE (isWebBaseReachable());
    }

    // A port that was free a moment ago refuses the connection.
    int freePort = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        // The probe's listener closes when it leaves scope, so a connection to this port is
        // refused.
        freePort = probe.getBoundPort();
    }
    setSettings ("", "http://127.0.0.1:" + juce::String (freePort), "");
    initEnvironmentUrls();
    EXPECT_FALSE (isWebBaseReachable());
}
