// The library page's own process: a WebKitGTK view in a GtkPlug that the plug-in's editor embeds.
// It speaks JSON lines with the plug-in over the descriptors it was started with as 0 and 1,
// moved out of the way so WebKit's own children never inherit them.

#include "CookieStore.h"
#include "webview/HelperProtocol.h"
#include "webview/PageAccessRule.h"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits.h>
#include <map>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/random.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr guint scriptHoldSeconds = 10;
guint silentLoadSeconds = 30; // "--load-timeout" shortens it for tests

struct Helper
{
    int input = -1;
    int output = -1;
    pid_t parent = 0;

    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebsiteDataManager* dataManager = nullptr;

    bool holding = false;
    std::vector<std::string> heldScripts;
    guint holdTimer = 0;

    bool loadFailed = false;
    guint silenceTimer = 0;

    // Only the library reaches the plug-in, and the main frame stays on it.
    PageAccessRule rule;
    std::string loadMark;           // the page extension knows the plug-in's loads by it
    std::string shownUrl;           // the main frame's committed document
    std::string loadOrigin;         // besides the library's, the origin the main frame's load may show
    std::string arrivingUrl;        // the main frame's response let through, until it commits
    std::string commandedOrigin;    // a page the plug-in asked for, until its load starts
    bool loadCommanded = false;     // the main frame's current load is one the plug-in asked for
    gint64 lastMainFrameClick = 0;  // the user's last click in the main frame's document
    std::string clickedUrl;         // where that click's link points ("" for none)
    std::string clickNavigation;    // the navigation that click made, until a main-frame load starts
    gint64 clickNavigationTime = 0;
    bool loadClicked = false;       // the main frame's current load goes where such a click pointed
    std::string loadClickedUrl;
    bool loadRedirected = false;
    bool loadLeftLibrary = false;   // a hop of it went to another origin
    std::string loadKind;           // how the page extension let the main frame's load through
    bool loadCommitted = false;
    bool loadFinishedSent = false;
    bool loadSteered = false;       // neither asked for it, and a frame of another origin was in
    bool stoppedLoad = false;       // a main-frame load stopped at its response, or refused before it
                                    // was sent (the page extension): the page stays
    bool refusedThisPage = false;   // one log line per page, however much it tries
    bool refusedDownloadThisLoad = false;
    std::deque<std::pair<std::string, bool>> recentNavigations; // url, user gesture
    std::vector<std::string> foreignFrames; // other origins' documents let into this page load
    bool foreignFrameShown = false; // a frame of another origin (or none) held a document in this page
    // A library document came in where a frame of another origin may have chosen it or given it
    // script: until a load the plug-in asked for commits, nothing reaches the plug-in (the page
    // extension refuses as well). A click's load does not open the way again.
    bool libraryFramedByAnotherOrigin = false;

    int pendingDataChanges = 0;     // site data being cleared, or the stored cookies being restored
    std::string loadAfterDataChanges; // a load asked meanwhile
    std::string background;         // the page's background colour, RRGGBB

    // WebKit keeps the page's cookies in memory; the lasting ones go to the file every helper
    // shares (see CookieStore), as the differences from what this helper last wrote there.
    std::unique_ptr<CookieStore> cookieFile;
    std::map<std::tuple<std::string, std::string, std::string>, CookieStore::Cookie> storedCookies;
    bool cookieSyncRunning = false;
    bool cookiesChangedMeanwhile = false;
    bool lastCookieSyncDone = false;
    guint cookieRetryTimer = 0;
    std::string lastCookieProblem;
    bool quitting = false;
};

// A mark no page can guess, fresh for each helper.
std::string newLoadMark()
{
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof (bytes))
    {
        const auto n = ::getrandom (bytes + got, sizeof (bytes) - got, 0);
        if (n > 0)
            got += (std::size_t) n;
        else if (n < 0 && errno != EINTR)
        {
            auto* fallback = g_uuid_string_random(); // no kernel source: less unguessable, still unseen by pages
            std::string mark = fallback;
            g_free (fallback);
            return mark;
        }
    }
    static const char digits[] = "0123456789abcdef";
    std::string mark;
    for (const auto byte : bytes)
        mark += { digits[byte >> 4], digits[byte & 15] };
    return mark;
}

// No service worker runs in the page: one that a page registered would answer the library's
// pages in its place, in this session and the next.
void disableServiceWorkers (WebKitSettings* settings)
{
    auto* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length (features); ++i)
    {
        auto* feature = webkit_feature_list_get (features, i);
        if (std::strcmp (webkit_feature_get_identifier (feature), "ServiceWorkers") == 0)
            webkit_settings_set_feature_enabled (settings, feature, FALSE);
    }
    webkit_feature_list_unref (features);
}

Helper helper;

void syncCookies();

// Leaves once the page's site data is settled: a log-out's clearing done (or the session would
// survive it), and the last of the cookies written to the shared file.
void leaveWhenSettled()
{
    if (! helper.quitting || helper.pendingDataChanges > 0 || helper.cookieSyncRunning)
        return;
    if (helper.cookieFile != nullptr && ! std::exchange (helper.lastCookieSyncDone, true))
    {
        syncCookies();
        return;
    }
    gtk_main_quit();
}

void quit()
{
    if (std::exchange (helper.quitting, true))
        return;
    // Whatever WebKit has not answered by then stays undone: the plug-in kills a lingering helper.
    g_timeout_add_seconds (2, [] (gpointer) -> gboolean
                           {
                               gtk_main_quit();
                               return G_SOURCE_REMOVE;
                           },
                           nullptr);
    leaveWhenSettled();
}

void send (HelperProtocol::Message message)
{
    // The plug-in reads lines of a bounded size: what only informs it is cut short, and requests
    // and pages for the browser were refused before they came here.
    if (message.url.size() > HelperProtocol::maxRequestUrlBytes)
        message.url.resize (HelperProtocol::maxRequestUrlBytes);
    const auto line = HelperProtocol::encode (message);
    std::size_t done = 0;
    while (done < line.size())
    {
        const auto written = ::write (helper.output, line.data() + done, line.size() - done);
        if (written > 0)
            done += (std::size_t) written;
        else if (written < 0 && errno == EINTR)
            continue;
        else
        {
            quit(); // the plug-in is gone
            return;
        }
    }
}

void sendType (const char* type, const std::string& url = {})
{
    HelperProtocol::Message message;
    message.type = type;
    message.url = url;
    send (message);
}

void runScript (const std::string& script)
{
    webkit_web_view_evaluate_javascript (helper.view, script.c_str(), (gssize) script.size(),
                                         nullptr, nullptr, nullptr, nullptr, nullptr);
}

void clearTimer (guint& timer)
{
    if (timer != 0)
        g_source_remove (timer);
    timer = 0;
}

// Scripts sent while a page loads would run in the page being left: they wait for the new one.
void releaseScripts()
{
    clearTimer (helper.holdTimer);
    helper.holding = false;
    auto scripts = std::move (helper.heldScripts);
    helper.heldScripts.clear();
    for (const auto& script : scripts)
        runScript (script);
}

void holdScripts()
{
    helper.holding = true;
    clearTimer (helper.holdTimer);
    helper.holdTimer = g_timeout_add_seconds (scriptHoldSeconds, [] (gpointer) -> gboolean
                                              {
                                                  helper.holdTimer = 0;
                                                  releaseScripts();
                                                  return G_SOURCE_REMOVE;
                                              },
                                              nullptr);
}

// Only a load the plug-in asked for, or one of the library's own pages, can put the editor offline:
// a frame that sends the main frame to a dead address, or to the library while the page holds a
// frame of another origin, does not.
void reportFailure (const std::string& url, const char* domain, int code)
{
    if (helper.loadFailed)
        return; // only a load's first failure counts
    helper.loadFailed = true;
    if (helper.loadSteered || (! helper.loadCommanded && PageAccessRule::originOf (url) != helper.rule.getLibraryOrigin()))
        return;
    HelperProtocol::Message message;
    message.type = "load-failed";
    message.url = url;
    message.domain = domain;
    message.code = code;
    send (message);
}

// Blocked ports and dead hosts can leave a load without any answer: after 30 s of silence it failed.
void armSilenceTimer()
{
    clearTimer (helper.silenceTimer);
    helper.silenceTimer = g_timeout_add_seconds (silentLoadSeconds, [] (gpointer) -> gboolean
                                                 {
                                                     helper.silenceTimer = 0;
                                                     const char* uri = webkit_web_view_get_uri (helper.view);
                                                     reportFailure (uri != nullptr ? uri : "", "TessivaneHelper", 1);
                                                     webkit_web_view_stop_loading (helper.view);
                                                     releaseScripts();
                                                     return G_SOURCE_REMOVE;
                                                 },
                                                 nullptr);
}

// Any sign of life (WebKit tells only of the page's progress as a whole) restarts the count while
// the main document arrives; once it is there, nothing of the page (another origin's frames and
// pictures above all) counts any more: see onResourceStarted.
void noteProgress()
{
    if (helper.silenceTimer != 0)
        armSilenceTimer();
}

std::string uriOf (WebKitURIRequest* request)
{
    const char* uri = webkit_uri_request_get_uri (request);
    return uri != nullptr ? uri : "";
}

bool isPrintable (const std::string& text)
{
    return std::all_of (text.begin(), text.end(), [] (char c) { return c >= 0x20 && c <= 0x7e; });
}

// What a page was refused is logged by the plug-in once per page (and once more for a load the
// plug-in asked for), never in a flood, as a short printable line.
void refuse (const std::string& url, const char* what)
{
    if (helper.refusedThisPage)
        return;
    helper.refusedThisPage = true;
    HelperProtocol::Message message;
    message.type = "refused";
    message.url = url.substr (0, 2048);
    for (auto& c : message.url)
        if (c < 0x20 || c > 0x7e)
            c = '?';
    message.text = what;
    send (message);
}

std::string headerOf (SoupMessageHeaders* headers, const char* name)
{
    const char* value = headers != nullptr ? soup_message_headers_get_one (headers, name) : nullptr;
    return value != nullptr ? value : "";
}

bool isOverlong (const std::string& url)
{
    return url.size() > HelperProtocol::maxRequestUrlBytes;
}

// A plugin:// address from the library main frame's own context (the page extension's native
// function): it reaches the plug-in while the main frame shows the library and no library
// document sat below another origin's frame in it. Only a short printable line goes out.
void askPlugin (const std::string& url, const std::string& document)
{
    if (PageAccessRule::isPluginRequest (url) && ! isOverlong (url) && isPrintable (url) && ! helper.libraryFramedByAnotherOrigin
        && helper.rule.mayReachPlugin (helper.shownUrl, document))
        sendType ("request", url);
    else
        refuse (url, "request");
}

bool pageHoldsForeignFrame()
{
    return helper.foreignFrameShown || ! helper.foreignFrames.empty();
}

// The page counts as loaded once its main document has: slow frames and pictures (of another
// origin above all) keep neither the plug-in's events nor the editor waiting.
void mainDocumentLoaded (const std::string& url)
{
    clearTimer (helper.silenceTimer);
    if (! helper.loadFailed && ! helper.stoppedLoad && ! std::exchange (helper.loadFinishedSent, true))
        sendType ("load-finished", url);
    releaseScripts();
}

// It was the main frame's load, not a frame the page let in.
void forgetForeignFrame (const std::string& url)
{
    const auto frame = std::find (helper.foreignFrames.rbegin(), helper.foreignFrames.rend(), url);
    if (frame != helper.foreignFrames.rend())
        helper.foreignFrames.erase (std::next (frame).base());
}

// What the page extension tells of the page's frames.
gboolean onUserMessage (WebKitWebView*, WebKitUserMessage* message, gpointer)
{
    const std::string name = webkit_user_message_get_name (message);
    auto* parameters = webkit_user_message_get_parameters (message);
    if (name == "plugin-request" && parameters != nullptr && g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(ss)")))
    {
        const char* url = nullptr;
        const char* document = nullptr;
        g_variant_get (parameters, "(&s&s)", &url, &document);
        askPlugin (url, document);
    }
    else if (name == "plugin-refused" && parameters != nullptr && g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(s)")))
    {
        const char* url = nullptr;
        g_variant_get (parameters, "(&s)", &url);
        refuse (url, "request");
    }
    else if (name == "frame-document" && parameters != nullptr && g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(bssb)")))
    {
        // A document that replaced the main frame's in place (no load committed) keeps what its
        // page held: both marks clear only when a load commits.
        gboolean main = FALSE;
        const char* uri = nullptr;
        const char* origin = nullptr;
        gboolean closes = FALSE;
        g_variant_get (parameters, "(b&s&sb)", &main, &uri, &origin, &closes);
        const bool library = ! helper.rule.getLibraryOrigin().empty() && PageAccessRule::originOf (origin) == helper.rule.getLibraryOrigin();
        // A library page let into a frame after one of another origin was in the page (which
        // the helper may know of by its address alone) closes the way as well.
        if (! main && library && PageAccessRule::isWebPage (uri) && pageHoldsForeignFrame())
            closes = TRUE;
        if (! main && ! library)
            helper.foreignFrameShown = true;
        if (closes)
            helper.libraryFramedByAnotherOrigin = true;
    }
    else if (name == "main-load" && parameters != nullptr && g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(s)")))
    {
        const char* kind = nullptr;
        g_variant_get (parameters, "(&s)", &kind);
        if (helper.loadKind.empty())
            helper.loadKind = kind;
    }
    else if (name == "main-refused" && parameters != nullptr && g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(s)")))
    {
        // Cancelled before anything was sent: the page that was there stays.
        const char* url = nullptr;
        g_variant_get (parameters, "(&s)", &url);
        helper.stoppedLoad = true;
        forgetForeignFrame (url);
        refuse (url, "navigation");
    }
    else if (name == "document-loaded" && parameters != nullptr && g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(s)")))
    {
        // Only the document this load brought: one left behind finishes before the load commits.
        const char* url = nullptr;
        g_variant_get (parameters, "(&s)", &url);
        if (helper.loadCommitted && PageAccessRule::originOf (url) == PageAccessRule::originOf (helper.shownUrl))
            mainDocumentLoaded (url);
    }
    else if (name == "main-frame-click" && parameters != nullptr && g_variant_is_of_type (parameters, G_VARIANT_TYPE ("(s)")))
    {
        const char* url = nullptr;
        g_variant_get (parameters, "(&s)", &url);
        helper.lastMainFrameClick = g_get_monotonic_time();
        helper.clickedUrl = url;
    }
    return TRUE;
}

void rememberNavigation (const std::string& url, bool gesture)
{
    helper.recentNavigations.emplace_back (url, gesture);
    while (helper.recentNavigations.size() > 16)
        helper.recentNavigations.pop_front();
}

// A click's navigation starts at once; one a second later was not the click's.
bool isRecent (gint64 time)
{
    return time != 0 && g_get_monotonic_time() - time < G_USEC_PER_SEC;
}

// Whether the user's last click in the main frame's document, a moment ago, hit a link to this
// very address (one that moves the main frame itself). A click moves the main frame once.
bool clickPointedAt (const std::string& url)
{
    if (! isRecent (helper.lastMainFrameClick) || url.empty() || helper.clickedUrl != url)
        return false;
    helper.clickedUrl.clear();
    return true;
}

std::string withoutFragment (const std::string& url)
{
    return url.substr (0, url.find ('#'));
}

// A move to the shown document's own address with another fragment: no load follows, so no
// response decision sees it.
bool movesOnlyTheFragment (const std::string& url)
{
    if (url.find ('#') == std::string::npos)
        return false;
    const char* current = webkit_web_view_get_uri (helper.view);
    const auto target = withoutFragment (url);
    return target == withoutFragment (helper.shownUrl) || (current != nullptr && target == withoutFragment (current));
}

bool wasClicked (const std::string& url)
{
    for (auto it = helper.recentNavigations.rbegin(); it != helper.recentNavigations.rend(); ++it)
        if (it->first == url)
            return it->second;
    return false;
}

// A new window is never opened here: clicked pages go to the browser. A plugin:// window that
// comes this way did not come through the main frame's own context: WebKit does not say which
// frame asked, so it is refused.
void openWindow (WebKitNavigationAction* action)
{
    auto* request = webkit_navigation_action_get_request (action);
    const auto url = uriOf (request);
    if (PageAccessRule::isPluginRequest (url))
        refuse (url, "request");
    else if (! isOverlong (url) && isPrintable (url) && helper.rule.newWindow (url, webkit_navigation_action_is_user_gesture (action)) == PageAccessRule::Navigation::openInBrowser)
        sendType ("open", url);
    else
        refuse (url, "navigation");
}

// The main frame may show the library, or a page the plug-in itself asked for.
bool mainFrameMayShow (const std::string& url, const std::string& allowedOrigin)
{
    return helper.rule.mainFrameNavigation (url, false) == PageAccessRule::Navigation::allow
           || (! allowedOrigin.empty() && PageAccessRule::originOf (url) == allowedOrigin);
}

void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    const char* uri = webkit_web_view_get_uri (view);
    const std::string url = uri != nullptr ? uri : "";

    switch (event)
    {
        case WEBKIT_LOAD_STARTED:
            // Which page this load brings is known only at its response (WebKit neither says
            // which frame a navigation is for nor has the new address yet): see onDecidePolicy.
            helper.loadOrigin = std::exchange (helper.commandedOrigin, {});
            helper.loadCommanded = ! helper.loadOrigin.empty();
            if (helper.loadOrigin.empty())
                helper.loadOrigin = helper.rule.getLibraryOrigin();
            // The view does not name the load's address yet: a load that starts right after the
            // click's own navigation is taken for it, and its response must come from that address.
            helper.loadClicked = ! helper.loadCommanded && isRecent (helper.clickNavigationTime);
            helper.loadClickedUrl = helper.loadClicked ? helper.clickNavigation : std::string();
            helper.clickNavigation.clear();
            helper.clickNavigationTime = 0;
            helper.loadRedirected = false;
            helper.loadLeftLibrary = false;
            helper.loadKind.clear();
            helper.loadCommitted = false;
            helper.loadFinishedSent = false;
            helper.loadSteered = pageHoldsForeignFrame() && ! helper.loadCommanded && ! helper.loadClicked;
            helper.stoppedLoad = false;
            // A load the plug-in asked for that never shows still logs what stopped it. What the
            // page and its frames try meanwhile costs the page one line, however long it goes
            // on: a click's load, which such a try may cut short, opens no new one.
            if (helper.loadCommanded)
                helper.refusedThisPage = false;
            helper.arrivingUrl.clear();
            helper.loadFailed = false;
            holdScripts();
            armSilenceTimer();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            // A hop through another origin ends a click's credit: what follows is not shown.
            helper.loadRedirected = true;
            if (! helper.loadCommanded && PageAccessRule::originOf (url) != helper.rule.getLibraryOrigin())
            {
                helper.loadClicked = false;
                helper.loadLeftLibrary = true;
            }
            armSilenceTimer();
            break;
        case WEBKIT_LOAD_COMMITTED:
            if (helper.stoppedLoad)
                return;
            helper.shownUrl = helper.arrivingUrl.empty() ? url : helper.arrivingUrl;
            helper.loadCommitted = true;
            helper.foreignFrames.clear();
            helper.foreignFrameShown = false; // a new document: its frames report after it
            if (helper.loadKind == "commanded")
                helper.libraryFramedByAnotherOrigin = false;
            helper.refusedThisPage = false;
            helper.refusedDownloadThisLoad = false;
            armSilenceTimer();
            sendType ("load-started", helper.shownUrl); // the editor resets the page's colours now
            break;
        case WEBKIT_LOAD_FINISHED:
            mainDocumentLoaded (url); // a stopped load leaves the page that was there: not reported
            helper.stoppedLoad = false;
            break;
    }
}

// The main frame's response, before anything of it shows: it may show the library, or the page
// the plug-in itself asked for. Elsewhere it stops (the page stays); a page the user clicked
// opens in the user's browser instead. The page extension has refused what nobody asked for
// before it was sent; this holds the main frame all the same.
gboolean decideMainFrameResponse (WebKitResponsePolicyDecision* decision)
{
    const char* uri = webkit_uri_response_get_uri (webkit_response_policy_decision_get_response (decision));
    const std::string url = uri != nullptr ? uri : "";
    // While another origin's frame is in the page, the main frame moves only when the plug-in or
    // a click in the main frame asked: such a frame must not steer it (history included).
    if (helper.loadClicked && ! helper.loadRedirected && url != helper.loadClickedUrl)
        helper.loadClicked = false; // not the click's load after all
    const bool steered = (pageHoldsForeignFrame() && ! helper.loadCommanded && ! helper.loadClicked)
                         || (helper.loadLeftLibrary && ! helper.loadCommanded);
    if (mainFrameMayShow (url, helper.loadOrigin) && ! steered)
    {
        helper.arrivingUrl = url;
        return FALSE;
    }

    forgetForeignFrame (url);

    helper.stoppedLoad = true;
    if (! steered && ! isOverlong (url) && isPrintable (url) && wasClicked (url) && helper.rule.mainFrameNavigation (url, true) == PageAccessRule::Navigation::openInBrowser)
        sendType ("open", url);
    else
        refuse (url, "navigation");
    webkit_policy_decision_ignore (WEBKIT_POLICY_DECISION (decision));
    return TRUE;
}

gboolean onLoadFailed (WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer)
{
    // Stopped here, or cancelled (by the next load, or on the way): the page is not offline.
    if (helper.stoppedLoad || g_error_matches (error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches (error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return TRUE;
    reportFailure (failingUri != nullptr ? failingUri : "", g_quark_to_string (error->domain), error->code);
    return TRUE; // no WebKit error page: the editor shows its own offline screen
}

// A page writes no file: what the view would save instead of showing is refused.
bool wouldDownload (WebKitResponsePolicyDecision* decision)
{
    if (! webkit_response_policy_decision_is_mime_type_supported (decision))
        return true;
    auto* response = webkit_response_policy_decision_get_response (decision);
    const auto disposition = headerOf (webkit_uri_response_get_http_headers (response), "Content-Disposition");
    return g_ascii_strncasecmp (disposition.c_str(), "attachment", 10) == 0;
}

void refuseDownload (const std::string& url)
{
    if (std::exchange (helper.refusedDownloadThisLoad, true))
        return; // every one is cancelled, the first of a page load logged
    HelperProtocol::Message message;
    message.type = "refused";
    message.url = url.substr (0, 2048);
    message.text = "download";
    send (message);
}

// Downloads the page starts without a response decision (a download link, a data: address).
void onDownloadStarted (WebKitWebContext*, WebKitDownload* download, gpointer)
{
    webkit_download_cancel (download);
    g_signal_connect (download, "decide-destination", G_CALLBACK (+[] (WebKitDownload* d, gchar*, gpointer) -> gboolean
                                                                   {
                                                                       webkit_download_cancel (d);
                                                                       return TRUE;
                                                                   }), nullptr);
    refuseDownload (uriOf (webkit_download_get_request (download)));
}

gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION (decision);
        if (wouldDownload (response))
        {
            refuseDownload (uriOf (webkit_response_policy_decision_get_request (response)));
            if (webkit_response_policy_decision_is_main_frame_main_resource (response))
                helper.stoppedLoad = true; // the page that was there stays
            webkit_policy_decision_ignore (decision);
            return TRUE;
        }
        return webkit_response_policy_decision_is_main_frame_main_resource (response) ? decideMainFrameResponse (response) : FALSE;
    }

    auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
    auto* request = webkit_navigation_action_get_request (action);
    const char* uri = webkit_uri_request_get_uri (request);
    const std::string url = uri != nullptr ? uri : "";

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        openWindow (action);
    else if (PageAccessRule::isPluginRequest (url))
        refuse (url, "request"); // not from the main frame's context: see openWindow
    else if (pageHoldsForeignFrame() && movesOnlyTheFragment (url) && ! clickPointedAt (url))
        refuse (url, "navigation"); // a frame of another origin steering the page by its fragment
                                    // (WebKit may move it all the same: the page extension keeps
                                    // its hashchange from the page)
    else if (PageAccessRule::isAllowedInSubFrame (url))
    {
        // A frame may load it; should it be the main frame leaving the library, its start stops it.
        const bool gesture = webkit_navigation_action_is_user_gesture (action);
        rememberNavigation (url, gesture);
        if (gesture && ! movesOnlyTheFragment (url) && clickPointedAt (url))
        {
            // The user clicked a link to a page elsewhere in the main frame's document: the
            // browser opens it now, and nothing of it (nor of where it leads) loads here.
            if (helper.rule.mainFrameNavigation (url, true) == PageAccessRule::Navigation::openInBrowser)
            {
                if (! isOverlong (url) && isPrintable (url))
                    sendType ("open", url);
                else
                    refuse (url, "navigation");
                webkit_policy_decision_ignore (decision);
                return TRUE;
            }
            helper.clickNavigation = url;
            helper.clickNavigationTime = g_get_monotonic_time();
        }
        if (helper.rule.isForeignDocument (url))
            helper.foreignFrames.push_back (url);
        return FALSE;
    }
    else
        refuse (url, "navigation");

    webkit_policy_decision_ignore (decision);
    return TRUE;
}

// Script-opened windows arrive here without a policy decision first: nothing opens here.
GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    openWindow (action);
    return nullptr;
}

// plugin:// over the network (a fetch, an image, a frame of any document): the Origin header names
// the site, not the frame that asks, so none reaches the plug-in. The library main frame's fetch
// goes through the page extension instead. The 403 carries no CORS header: the page cannot read it.
void onPluginScheme (WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri (request);
    refuse (uri != nullptr ? uri : "", "request");

    auto* stream = g_memory_input_stream_new();
    auto* response = webkit_uri_scheme_response_new (stream, 0);
    webkit_uri_scheme_response_set_status (response, 403, "Forbidden");
    webkit_uri_scheme_response_set_content_type (response, "text/plain");
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
}

// No dialog of WebKit's or GTK's opens over the editor from a page: printing, files, colours,
// passwords and script dialogs are answered here as if the user had cancelled them (a page that
// is left is let go).
gboolean onPrint (WebKitWebView*, WebKitPrintOperation*, gpointer)
{
    return TRUE;
}

gboolean onScriptDialog (WebKitWebView*, WebKitScriptDialog* dialog, gpointer)
{
    if (webkit_script_dialog_get_dialog_type (dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed (dialog, TRUE);
    return TRUE;
}

gboolean onFileChooser (WebKitWebView*, WebKitFileChooserRequest* request, gpointer)
{
    webkit_file_chooser_request_cancel (request);
    return TRUE;
}

gboolean onColourChooser (WebKitWebView*, WebKitColorChooserRequest* request, gpointer)
{
    webkit_color_chooser_request_cancel (request);
    return TRUE;
}

gboolean onAuthenticate (WebKitWebView*, WebKitAuthenticationRequest* request, gpointer)
{
    webkit_authentication_request_authenticate (request, nullptr); // no password: the page gets the refusal
    return TRUE;
}

gboolean onButtonPress (GtkWidget*, GdkEventButton*, gpointer)
{
    sendType ("button-press");
    return FALSE; // the page gets the click as well
}

// Once the main document is all there, the silence limit is over for this load.
void onResourceStarted (WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer)
{
    if (resource == webkit_web_view_get_main_resource (view))
        g_signal_connect (resource, "finished", G_CALLBACK (+[] (WebKitWebResource*, gpointer) { clearTimer (helper.silenceTimer); }), nullptr);
}

void onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason, gpointer)
{
    sendType ("web-process-terminated");
}

void load (const std::string& url)
{
    helper.commandedOrigin = PageAccessRule::originOf (url);
    auto* request = webkit_uri_request_new (url.c_str());
    if (auto* headers = webkit_uri_request_get_http_headers (request))
        soup_message_headers_replace (headers, HelperProtocol::loadMarkHeader, helper.loadMark.c_str());
    webkit_web_view_load_request (helper.view, request);
    g_object_unref (request);
}

void dataChangeDone()
{
    if (--helper.pendingDataChanges > 0)
        return;
    if (helper.quitting)
        leaveWhenSettled();
    else if (! helper.loadAfterDataChanges.empty())
        load (std::exchange (helper.loadAfterDataChanges, {}));
}

// A load asked meanwhile waits for the clearing (see handleCommand).
void clearSiteData (WebKitWebsiteDataTypes types)
{
    ++helper.pendingDataChanges;
    webkit_website_data_manager_clear (helper.dataManager, types, 0, nullptr,
                                       [] (GObject* manager, GAsyncResult* result, gpointer)
                                       {
                                           webkit_website_data_manager_clear_finish (WEBKIT_WEBSITE_DATA_MANAGER (manager), result, nullptr);
                                           syncCookies(); // the cleared ones leave the file too
                                           dataChangeDone();
                                       },
                                       nullptr);
}

//==============================================================================
// The lasting cookies, between WebKit and the file every helper shares.

WebKitCookieManager* cookieManager()
{
    return webkit_website_data_manager_get_cookie_manager (helper.dataManager);
}

auto keyOf (const CookieStore::Cookie& cookie)
{
    return std::make_tuple (cookie.name, cookie.host, cookie.path);
}

// Only cookies with an expiry last beyond the session, as in WebKit's own file.
bool toStored (SoupCookie* cookie, CookieStore::Cookie& stored)
{
    auto* expires = soup_cookie_get_expires (cookie);
    if (expires == nullptr)
        return false;
    stored.name = soup_cookie_get_name (cookie);
    stored.value = soup_cookie_get_value (cookie);
    stored.host = soup_cookie_get_domain (cookie);
    stored.path = soup_cookie_get_path (cookie);
    stored.expiry = (std::int64_t) soup_date_to_time_t (expires);
    stored.secure = soup_cookie_get_secure (cookie);
    stored.httpOnly = soup_cookie_get_http_only (cookie);
    stored.sameSite = (int) soup_cookie_get_same_site_policy (cookie);
    return true;
}

SoupCookie* toSoup (const CookieStore::Cookie& stored, std::int64_t now)
{
    const auto maxAge = (int) std::min<std::int64_t> (stored.expiry - now, G_MAXINT);
    auto* cookie = soup_cookie_new (stored.name.c_str(), stored.value.c_str(), stored.host.c_str(), stored.path.c_str(), maxAge);
    soup_cookie_set_secure (cookie, stored.secure);
    soup_cookie_set_http_only (cookie, stored.httpOnly);
    if (stored.sameSite != 0)
        soup_cookie_set_same_site_policy (cookie, (SoupSameSitePolicy) stored.sameSite);
    return cookie;
}

// One line for each new kind of trouble with the file; the next change tries again.
void reportCookieProblem (const std::string& problem)
{
    if (problem != std::exchange (helper.lastCookieProblem, problem))
        g_printerr ("TessivaneWebHelper: the page's cookies could not be stored (%s)\n", problem.c_str());
}

void retryCookiesLater()
{
    if (helper.quitting || helper.cookieRetryTimer != 0)
        return;
    helper.cookieRetryTimer = g_timeout_add_seconds (2, [] (gpointer) -> gboolean
                                                     {
                                                         helper.cookieRetryTimer = 0;
                                                         syncCookies();
                                                         return G_SOURCE_REMOVE;
                                                     },
                                                     nullptr);
}

void writeCookieChanges (GList* cookies)
{
    std::map<std::tuple<std::string, std::string, std::string>, CookieStore::Cookie> current;
    for (auto* item = cookies; item != nullptr; item = item->next)
    {
        CookieStore::Cookie stored;
        if (toStored (static_cast<SoupCookie*> (item->data), stored))
            current[keyOf (stored)] = std::move (stored);
    }

    std::vector<CookieStore::Cookie> removed, written;
    for (const auto& [key, cookie] : helper.storedCookies)
        if (current.find (key) == current.end())
            removed.push_back (cookie);
    for (const auto& [key, cookie] : current)
    {
        const auto before = helper.storedCookies.find (key);
        if (before == helper.storedCookies.end() || before->second != cookie)
            written.push_back (cookie);
    }

    std::string problem;
    if (helper.cookieFile->update (removed, written, problem))
    {
        helper.storedCookies = std::move (current);
        helper.lastCookieProblem.clear();
    }
    else
    {
        reportCookieProblem (problem);
        retryCookiesLater();
    }
}

// After each change of WebKit's cookies, and once more before leaving. Changes that come while
// one runs make it run again once it is done.
void syncCookies()
{
    if (helper.cookieFile == nullptr)
        return;
    if (helper.cookieSyncRunning)
    {
        helper.cookiesChangedMeanwhile = true;
        return;
    }
    helper.cookieSyncRunning = true;
    webkit_cookie_manager_get_all_cookies (cookieManager(), nullptr,
                                           [] (GObject* manager, GAsyncResult* result, gpointer)
                                           {
                                               GError* error = nullptr;
                                               auto* cookies = webkit_cookie_manager_get_all_cookies_finish (WEBKIT_COOKIE_MANAGER (manager), result, &error);
                                               helper.cookieSyncRunning = false;
                                               if (error != nullptr)
                                               {
                                                   reportCookieProblem (error->message);
                                                   g_error_free (error);
                                                   retryCookiesLater();
                                               }
                                               else
                                               {
                                                   writeCookieChanges (cookies);
                                                   g_list_free_full (cookies, (GDestroyNotify) soup_cookie_free);
                                               }
                                               if (std::exchange (helper.cookiesChangedMeanwhile, false))
                                                   syncCookies();
                                               else
                                                   leaveWhenSettled();
                                           },
                                           nullptr);
}

// Before the first page loads, WebKit gets the stored cookies that have not expired. The expired
// ones count as stored, so the first change takes them out of the file.
void restoreCookies (const std::string& file)
{
    helper.cookieFile = std::make_unique<CookieStore> (file);
    std::vector<CookieStore::Cookie> stored;
    std::string problem;
    if (! helper.cookieFile->read (stored, problem))
        reportCookieProblem (problem);

    const auto now = (std::int64_t) (g_get_real_time() / G_USEC_PER_SEC);
    GList* cookies = nullptr;
    for (auto& cookie : stored)
    {
        if (cookie.expiry > now)
            cookies = g_list_prepend (cookies, toSoup (cookie, now));
        helper.storedCookies[keyOf (cookie)] = std::move (cookie);
    }

    g_signal_connect (cookieManager(), "changed", G_CALLBACK (+[] (WebKitCookieManager*, gpointer) { syncCookies(); }), nullptr);
    if (cookies == nullptr)
        return;
    ++helper.pendingDataChanges;
    webkit_cookie_manager_replace_cookies (cookieManager(), cookies, nullptr,
                                           [] (GObject* manager, GAsyncResult* result, gpointer)
                                           {
                                               GError* error = nullptr;
                                               if (! webkit_cookie_manager_replace_cookies_finish (WEBKIT_COOKIE_MANAGER (manager), result, &error))
                                               {
                                                   // What WebKit never had must not count as removed by the page.
                                                   helper.storedCookies.clear();
                                                   reportCookieProblem (error != nullptr ? error->message : "WebKit took none");
                                                   g_clear_error (&error);
                                               }
                                               dataChangeDone();
                                           },
                                           nullptr);
    g_list_free_full (cookies, (GDestroyNotify) soup_cookie_free);
}

void announcePlug()
{
    HelperProtocol::Message ready;
    ready.type = "ready";
    ready.plug = (std::uint64_t) gtk_plug_get_id (GTK_PLUG (helper.plug));
    send (ready);
}

GtkWidget* newPlug();

// A host may destroy the editor's window before it lets the editor go, and the X server then
// destroys our plug's window inside it. GTK would destroy the plug for it, and the page with it:
// the page moves to a new plug instead, hidden, and the editor hears of it as of the first one.
gboolean onPlugDestroyed (GtkWidget* plug, GdkEvent*, gpointer)
{
    if (plug != helper.plug || helper.quitting)
        return TRUE;

    g_object_ref (helper.view);
    gtk_container_remove (GTK_CONTAINER (plug), GTK_WIDGET (helper.view));
    helper.plug = newPlug();
    g_object_unref (helper.view);
    gtk_widget_destroy (plug); // what it still asks of its window is about a window that is gone
    announcePlug();
    return TRUE;
}

// The page's plug, realized and hidden until the editor shows the page.
GtkWidget* newPlug()
{
    auto* plug = gtk_plug_new (0);
    // The editor detaches the plug to hide it: that must not destroy it.
    g_signal_connect (plug, "delete-event", G_CALLBACK (+[] (GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }), nullptr);
    g_signal_connect (plug, "destroy-event", G_CALLBACK (onPlugDestroyed), nullptr);

    // Until the page first paints, and wherever it leaves room, the plug shows the page's own
    // background, never the theme's light window colour (a plug's style node is a window's).
    auto* css = gtk_css_provider_new();
    const auto rule = "window { background-color: #" + helper.background + "; background-image: none; }";
    gtk_css_provider_load_from_data (css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider (gtk_widget_get_style_context (plug), GTK_STYLE_PROVIDER (css),
                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref (css);

    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (helper.view));
    gtk_widget_show (GTK_WIDGET (helper.view));
    gtk_widget_realize (plug);
    return plug;
}

// GDK folds a change of a window's state into one it has queued and GTK has not yet handled, and
// then judges whether the window's mapping changed against the state from before the queued one
// (_gdk_set_window_state, GTK 3.24). A show that finds the hide's change still queued thus leaves
// the plug's window unviewable for good: GDK drops every paint of it, while GTK, WebKit and the X
// server all hold the page shown, and its last picture stays on screen. That is what happens when
// the editor's next command comes before GTK's turn (the editor answers "hidden" with a new
// embedding and "show" at once, and a busy machine runs this loop late). So before the plug is
// shown or hidden, GTK handles every event GDK holds, and no state change is left to fold into.
void handleWaitingWindowEvents()
{
    while (auto* event = gdk_event_get())
    {
        gtk_main_do_event (event);
        gdk_event_free (event);
    }
}

void handleCommand (const HelperProtocol::Message& command)
{
    if (command.type == "load")
    {
        helper.loadFailed = false;
        holdScripts();
        if (helper.pendingDataChanges > 0)
            helper.loadAfterDataChanges = command.url; // a logged-out session's cookie must not go along, a stored one must
        else
            load (command.url);
    }
    else if (command.type == "script")
    {
        if (helper.holding)
            helper.heldScripts.push_back (command.text);
        else
            runScript (command.text);
    }
    else if (command.type == "show")
    {
        // Mapping sets the plug's mapped flag; the editor maps the window once it has seen the
        // flag, and checks that it did when this answer comes.
        handleWaitingWindowEvents();
        gtk_widget_show_all (helper.plug);
        gdk_display_sync (gtk_widget_get_display (helper.plug));
        sendType ("shown");
    }
    else if (command.type == "hide")
    {
        // Hiding unmaps the plug and clears its mapped flag behind the embedder's back. Only once
        // the X server has done both may a new embedding read the flag: the editor waits for this.
        handleWaitingWindowEvents();
        gtk_widget_hide (helper.plug);
        gdk_display_sync (gtk_widget_get_display (helper.plug));
        sendType ("hidden");
    }
    else if (command.type == "clear-data")
    {
        clearSiteData (WEBKIT_WEBSITE_DATA_ALL);
    }
    else if (command.type == "exit")
    {
        quit();
    }
}

gboolean onInput (gint fd, GIOCondition, gpointer user)
{
    auto* splitter = static_cast<HelperProtocol::LineSplitter*> (user);
    char buffer[65536];
    const auto got = ::read (fd, buffer, sizeof (buffer));
    if (got > 0)
    {
        splitter->feed (buffer, (std::size_t) got);
        return G_SOURCE_CONTINUE;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return G_SOURCE_CONTINUE;

    quit(); // the editor closed
    return G_SOURCE_REMOVE;
}

// PR_SET_PDEATHSIG follows the thread that started us, not the host process: look as well.
gboolean checkParent (gpointer)
{
    if (::getppid() != helper.parent)
    {
        quit(); // nobody is left to wait for but the page's site data
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

// Without a compositing manager the X server keeps no copy of a covered window, and WebKit's
// composited drawing does not repaint what another window uncovers: the page then draws itself.
// Made before GTK or WebKit start: set after gtk_init, WebKit did not heed it.
void drawWithoutCompositingUnlessAManagerRuns()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const auto name = "_NET_WM_CM_S" + std::to_string (DefaultScreen (display));
    const auto atom = XInternAtom (display, name.c_str(), True);
    const bool composited = atom != None && XGetSelectionOwner (display, atom) != None;
    XCloseDisplay (display);
    if (! composited)
        g_setenv ("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
}

std::string extensionFolder()
{
    char path[PATH_MAX] = {};
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    const std::string self = length > 0 ? std::string (path, (std::size_t) length) : std::string();
    return self.substr (0, self.rfind ('/') + 1) + "TessivaneWebHelper-extension";
}

GdkRGBA parseColour (const char* argb)
{
    const auto value = (guint32) std::strtoul (argb, nullptr, 16);
    return GdkRGBA { ((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0,
                     ((value >> 24) & 0xff) / 255.0 };
}
} // namespace

int main (int argc, char** argv)
{
    std::string dataFolder;
    const char* background = "FF10151E";
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--data-dir") == 0)
            dataFolder = argv[i + 1];
        else if (std::strcmp (argv[i], "--background") == 0)
            background = argv[i + 1];
        else if (std::strcmp (argv[i], "--library-origin") == 0)
            helper.rule = PageAccessRule (argv[i + 1]);
        else if (std::strcmp (argv[i], "--load-timeout") == 0)
            silentLoadSeconds = (guint) std::max (1, std::atoi (argv[i + 1]));
    }

    helper.parent = ::getppid();
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != helper.parent)
        return 0;

    // The protocol moves off 0 and 1; WebKit's children get /dev/null and our stderr.
    helper.input = ::fcntl (0, F_DUPFD_CLOEXEC, 3);
    helper.output = ::fcntl (1, F_DUPFD_CLOEXEC, 3);
    const int devNull = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2 (devNull, 0);
    ::dup2 (2, 1);
    ::close (devNull);
    ::signal (SIGPIPE, SIG_IGN);

    drawWithoutCompositingUnlessAManagerRuns();
    if (! gtk_init_check (&argc, &argv))
        return 1;

    // The editor's windows (the embedder, the editor's own window with our plug inside) go away
    // whenever the host pleases, and what GDK still asks about them then fails. GDK's handler
    // ends the program with _exit() at the first error it did not expect: the page would be gone,
    // and its last cookies would never reach the file. This trap is never taken back: GDK expects
    // every error from now on, while the traps GTK and WebKit set around their own requests still
    // hear of theirs.
    gdk_x11_display_error_trap_push (gdk_display_get_default());

    const auto cacheFolder = dataFolder.empty() ? std::string() : dataFolder + "/cache";
    helper.dataManager = dataFolder.empty()
                             ? webkit_website_data_manager_new_ephemeral()
                             : webkit_website_data_manager_new ("base-data-directory", dataFolder.c_str(),
                                                                "base-cache-directory", cacheFolder.c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager (helper.dataManager);
    if (! dataFolder.empty())
    {
        g_mkdir_with_parents (dataFolder.c_str(), 0700);
        restoreCookies (dataFolder + "/cookies.sqlite");
    }

    // The page extension lives in a folder of its own beside this program.
    const auto extensions = extensionFolder();
    if (! g_file_test ((extensions + "/libTessivanePageExtension.so").c_str(), G_FILE_TEST_EXISTS))
        g_printerr ("TessivaneWebHelper: no page extension in %s: the page cannot reach the plug-in\n", extensions.c_str());
    webkit_web_context_set_web_extensions_directory (context, extensions.c_str());
    helper.loadMark = newLoadMark();
    webkit_web_context_set_web_extensions_initialization_user_data (
        context, g_variant_new ("(ss)", helper.rule.getLibraryOrigin().c_str(), helper.loadMark.c_str()));
    g_signal_connect (context, "download-started", G_CALLBACK (onDownloadStarted), nullptr);
    webkit_web_context_register_uri_scheme (context, "plugin", onPluginScheme, nullptr, nullptr);
    webkit_web_context_register_uri_scheme (context, "tessivane-refused", [] (WebKitURISchemeRequest* request, gpointer)
                                            {
                                                GError* error = g_error_new_literal (G_IO_ERROR, G_IO_ERROR_CANCELLED, "Refused before it was sent");
                                                webkit_uri_scheme_request_finish_error (request, error);
                                                g_error_free (error);
                                            }, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, "plugin");
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, "plugin");

    helper.view = WEBKIT_WEB_VIEW (webkit_web_view_new_with_context (context));
    auto* settings = webkit_web_view_get_settings (helper.view);
    webkit_settings_set_javascript_can_open_windows_automatically (settings, TRUE);
    // A page brought back whole from history would bring back frames nobody saw load.
    webkit_settings_set_enable_page_cache (settings, FALSE);
    disableServiceWorkers (settings);
    // What an earlier session's page registered goes before the first load.
    if (! dataFolder.empty())
        clearSiteData (WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS);

    // A transparent page shows the editor's own background colour.
    const auto colour = parseColour (background);
    webkit_web_view_set_background_color (helper.view, &colour);

    g_signal_connect (helper.view, "load-changed", G_CALLBACK (onLoadChanged), nullptr);
    g_signal_connect (helper.view, "load-failed", G_CALLBACK (onLoadFailed), nullptr);
    g_signal_connect (helper.view, "decide-policy", G_CALLBACK (onDecidePolicy), nullptr);
    g_signal_connect (helper.view, "create", G_CALLBACK (onCreate), nullptr);
    g_signal_connect (helper.view, "user-message-received", G_CALLBACK (onUserMessage), nullptr);
    g_signal_connect (helper.view, "button-press-event", G_CALLBACK (onButtonPress), nullptr);
    g_signal_connect (helper.view, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), nullptr);
    g_signal_connect (helper.view, "print", G_CALLBACK (onPrint), nullptr);
    g_signal_connect (helper.view, "script-dialog", G_CALLBACK (onScriptDialog), nullptr);
    g_signal_connect (helper.view, "run-file-chooser", G_CALLBACK (onFileChooser), nullptr);
    g_signal_connect (helper.view, "run-color-chooser", G_CALLBACK (onColourChooser), nullptr);
    g_signal_connect (helper.view, "authenticate", G_CALLBACK (onAuthenticate), nullptr);
    g_signal_connect (helper.view, "notify::estimated-load-progress", G_CALLBACK (+[] (GObject*, GParamSpec*, gpointer) { noteProgress(); }), nullptr);
    g_signal_connect (helper.view, "resource-load-started", G_CALLBACK (onResourceStarted), nullptr);

    helper.background = std::string (background).substr (2);
    helper.plug = newPlug();

    HelperProtocol::LineSplitter splitter (
        [] (const std::string& line)
        {
            std::string error;
            if (auto command = HelperProtocol::decode (line, error))
                handleCommand (*command);
            else
                g_printerr ("TessivaneWebHelper: malformed command skipped (%s)\n", error.c_str());
        },
        [] { g_printerr ("TessivaneWebHelper: oversized command skipped\n"); });
    g_unix_fd_add (helper.input, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &splitter);
    g_timeout_add_seconds (1, checkParent, nullptr);

    announcePlug();

    gtk_main();
    return 0;
}
