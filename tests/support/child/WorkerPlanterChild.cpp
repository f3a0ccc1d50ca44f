// Stands in for an earlier session of the page helper that let a page register a service worker:
// a WebKitGTK view of its own on the helper's data folder (the same layout as the helper's).
//
//   tessivane_worker_planter <data folder> <url> <script>
//
// It loads the URL, runs the script in the page once it has loaded and waits for the page's
// title: "done" ends it with 0, a title that starts with "failed" with 1, thirty seconds without
// either with 2. A test runs it once with a script that registers the worker and again with one
// that says whether the registration is still there, so what it left on disk is known to be
// there before the helper starts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int result = 2;
const char* script = "";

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
        g_printerr ("tessivane_worker_planter: %s\n", text.c_str());
    gtk_main_quit();
}

// The view in a process of its own.
int plant (int argc, char** argv)
{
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
    g_signal_connect (view, "notify::title", G_CALLBACK (onTitle), nullptr);
    g_signal_connect (view, "load-changed", G_CALLBACK (+[] (WebKitWebView* v, WebKitLoadEvent event, gpointer)
                                                     {
                                                         if (event == WEBKIT_LOAD_FINISHED)
                                                             webkit_web_view_evaluate_javascript (v, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
                                                     }),
                      nullptr);
    g_timeout_add_seconds (30, [] (gpointer) -> gboolean
                           {
                               gtk_main_quit();
                               return G_SOURCE_REMOVE;
                           },
                           nullptr);
    webkit_web_view_load_uri (view, argv[2]);
    gtk_main();
    return result;
}
} // namespace

// WebKit's own processes hold the data folder, and write what they keep to it, a moment after
// the view's process ends: they come back to this one, which ends only once they have.
int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;
    ::prctl (PR_SET_CHILD_SUBREAPER, 1);
    const auto view = ::fork();
    if (view == 0)
        ::_exit (plant (argc, argv));
    int status = 0;
    if (view < 0 || ::waitpid (view, &status, 0) != view)
        return 2;
    for (int tries = 0; tries < 200; ++tries)
    {
        const auto ended = ::waitpid (-1, nullptr, WNOHANG);
        if (ended < 0 && errno == ECHILD)
            break;
        if (ended == 0)
            ::usleep (100000);
    }
    return WIFEXITED (status) ? WEXITSTATUS (status) : 2;
}
