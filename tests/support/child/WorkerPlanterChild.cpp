// Stands in for an earlier session of the page helper that let a page register a service worker:
// a WebKitGTK view of its own on the helper's data folder (the same layout as the helper's).
//
//   tessivane_worker_planter <data folder> <url> <script> [<seconds>]
//
// It loads the URL, runs the script in the page once it has loaded and waits for the page's
// title: "done" ends it with 0, a title that starts with "failed" with 1, the given seconds
// (thirty by default: a test passes what its build and machine need) without either, or a view
// that does not end within twice that, with 2. A test runs it once with a
// script that registers the worker and again with one that says whether the registration is
// still there, so what it left on disk is known to be there before the helper starts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace
{
int result = 2;
const char* script = "";
const char* url = "";
bool loadFailed = false;
bool scriptRun = false;
int failedLoads = 0;
int messages = 2; // where the view's own messages go; WebKit's processes never get it
constexpr const char* viewArgument = "--view";
unsigned limitSeconds = 30;

void onTitle (WebKitWebView* view, GParamSpec*, gpointer)
{
    const char* title = webkit_web_view_get_title (view);
    const std::string text = title != nullptr ? title : "";
    if (text == "done")
        result = 0;
    else if (text.rfind ("failed", 0) == 0)
        result = 1;
    else
        return;
    if (result != 0)
        dprintf (messages, "tessivane_worker_planter: %s\n", text.c_str());
    gtk_main_quit();
}

// The view, in a process of its own. WebKit's processes inherit neither its output nor the
// test's pipe, so the test hears the end of this program, not of theirs.
int plant (int argc, char** argv)
{
    messages = ::fcntl (2, F_DUPFD_CLOEXEC, 3);
    const int nowhere = ::open ("/dev/null", O_WRONLY);
    if (messages < 0 || nowhere < 0)
        return 2;
    ::dup2 (nowhere, 1);
    ::dup2 (nowhere, 2);
    ::close (nowhere);

    argc = 4; // without the view's own argument
    if (! gtk_init_check (&argc, &argv))
        return 2;

    const std::string folder = argv[1];
    const auto cache = folder + "/cache";
    auto* data = webkit_website_data_manager_new ("base-data-directory", folder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager (data);
    auto* view = WEBKIT_WEB_VIEW (webkit_web_view_new_with_context (context));
    auto* window = gtk_offscreen_window_new();
    gtk_container_add (GTK_CONTAINER (window), GTK_WIDGET (view));
    gtk_widget_show_all (window);

    script = argv[3];
    url = argv[2];
    g_signal_connect (view, "notify::title", G_CALLBACK (onTitle), nullptr);
    // A busy machine can fail a load (the script would then run in WebKit's error page, where no
    // service worker exists): it is tried again a few times first. Once the script runs, a load
    // that fails is the page's own navigation: loading the page again would cut the script's
    // work short (a registration's script fetch among it).
    g_signal_connect (view, "load-failed", G_CALLBACK (+[] (WebKitWebView* v, WebKitLoadEvent, gchar*, GError* error, gpointer) -> gboolean
                                                    {
                                                        if (scriptRun)
                                                            return TRUE;
                                                        loadFailed = true;
                                                        if (++failedLoads < 4)
                                                            g_timeout_add_seconds (1, [] (gpointer viewToLoad) -> gboolean
                                                                                   {
                                                                                       webkit_web_view_load_uri (WEBKIT_WEB_VIEW (viewToLoad), url);
                                                                                       return G_SOURCE_REMOVE;
                                                                                   },
                                                                                   v);
                                                        else
                                                        {
                                                            dprintf (messages, "tessivane_worker_planter: the page did not load (%s)\n", error->message);
                                                            result = 1;
                                                            gtk_main_quit();
                                                        }
                                                        return TRUE;
                                                    }),
                      nullptr);
    g_signal_connect (view, "load-changed", G_CALLBACK (+[] (WebKitWebView* v, WebKitLoadEvent event, gpointer)
                                                     {
                                                         if (event == WEBKIT_LOAD_STARTED)
                                                             loadFailed = false;
                                                         else if (event == WEBKIT_LOAD_FINISHED && ! loadFailed && ! std::exchange (scriptRun, true))
                                                             webkit_web_view_evaluate_javascript (v, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                                                     }),
                      nullptr);
    g_timeout_add_seconds (limitSeconds, [] (gpointer) -> gboolean
                           {
                               gtk_main_quit();
                               return G_SOURCE_REMOVE;
                           },
                           nullptr);
    webkit_web_view_load_uri (view, url);
    gtk_main();
    return result;
}
} // namespace

// WebKit's own processes hold the data folder, and write what they keep to it, a moment after
// the view's process ends: they come back to this one, which ends only once they have. The view
// runs in a program image of its own (a fork of a process that has loaded WebKit can inherit a
// lock another thread held, and hang).
int main (int argc, char** argv)
{
    const bool isView = argc == 6 && std::strcmp (argv[4], viewArgument) == 0;
    if (argc != 4 && argc != 5 && ! isView)
        return 2;
    if (argc > 4)
    {
        const auto seconds = std::atoi (argv[argc - 1]);
        if (seconds <= 0)
            return 2;
        limitSeconds = (unsigned) seconds;
    }
    if (isView)
        return plant (argc, argv);
    ::prctl (PR_SET_CHILD_SUBREAPER, 1);
    const auto view = ::fork();
    if (view == 0)
    {
        const auto seconds = std::to_string (limitSeconds);
        char* const arguments[] = { argv[0], argv[1], argv[2], argv[3], const_cast<char*> (viewArgument), const_cast<char*> (seconds.c_str()), nullptr };
        ::execv ("/proc/self/exe", arguments);
        ::_exit (2);
    }
    if (view < 0)
        return 2;
    int status = 0;
    bool ended = false;
    // Polled every tenth of a second: the view has twice the page's limit to end, WebKit's own
    // processes the limit once more.
    for (unsigned tries = 0; tries < 20 * limitSeconds && ! ended; ++tries)
    {
        ended = ::waitpid (view, &status, WNOHANG) == view;
        if (! ended)
            ::usleep (100000);
    }
    if (! ended)
    {
        ::kill (view, SIGKILL);
        ::waitpid (view, &status, 0);
        std::fprintf (stderr, "tessivane_worker_planter: the view did not end within %u seconds\n", 2 * limitSeconds);
        return 2;
    }
    for (unsigned tries = 0; tries < 10 * limitSeconds; ++tries)
    {
        const auto ended = ::waitpid (-1, nullptr, WNOHANG);
        if (ended < 0 && errno == ECHILD)
            break;
        if (ended == 0)
            ::usleep (100000);
    }
    return WIFEXITED (status) ? WEXITSTATUS (status) : 2;
}
