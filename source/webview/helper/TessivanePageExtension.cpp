// Loaded by WebKit into the page's web process. The helper's own policy callbacks do not say which
// frame asks for a plugin:// window or link; here each frame is known. Only the main frame's own
// script context gets the way to the plug-in: its window.open and a click listener on its window
// hand plugin:// addresses to a native function that tells the helper. Another origin's frame,
// a sandboxed one included, cannot reach the top window's open or its document, so whatever
// arrives this way comes from the main frame's document or a frame of its own origin. The helper
// refuses every plugin:// window or navigation that arrives any other way.
//
// Each frame's origin, and every trusted click in the main frame's document, is reported as well:
// the helper lets the main frame leave its page only when the plug-in or the user asked.

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace
{
WebKitScriptWorld* isolated = nullptr; // frames' origins are read here, out of the pages' reach

void tell (WebKitWebPage* page, const char* name, GVariant* parameters)
{
    webkit_web_page_send_message_to_view (page, webkit_user_message_new (name, parameters), nullptr, nullptr, nullptr);
}

struct MainFrame
{
    WebKitWebPage* page;
    WebKitFrame* frame;
};

// Called only from the main frame's context: the address, and which document the frame shows now.
void askPlugin (const char* url, gpointer data)
{
    auto* main = static_cast<MainFrame*> (data);
    const char* document = webkit_frame_get_uri (main->frame);
    tell (main->page, "plugin-request", g_variant_new ("(ss)", url != nullptr ? url : "", document != nullptr ? document : ""));
}

void clickedInMainFrame (gpointer data)
{
    tell (static_cast<MainFrame*> (data)->page, "main-frame-click", nullptr);
}

// Runs before any of the document's own scripts, so the built-ins it keeps are the real ones.
// A plugin:// address becomes the URL parser's form of it (as WebKit reports a navigation's).
constexpr const char* mainFrameScript = R"JS(
(function (ask, clicked) {
  const open = window.open, URLClass = URL, apply = Reflect.apply, addListener = EventTarget.prototype.addEventListener;
  const toText = String, startsWith = String.prototype.startsWith, path = Event.prototype.composedPath;
  const hrefOf = Object.getOwnPropertyDescriptor(HTMLAnchorElement.prototype, "href").get;
  const areaHrefOf = Object.getOwnPropertyDescriptor(HTMLAreaElement.prototype, "href").get;
  const prevent = Event.prototype.preventDefault;
  const isPlugin = (text) => apply(startsWith, text, ["plugin://"]);
  const normal = (text) => { try { return new URLClass(text).href; } catch (e) { return text; } };
  window.open = function (url, ...rest) {
    const text = toText(url === undefined ? "" : url);
    if (isPlugin(text)) { ask(normal(text)); return null; }
    return apply(open, window, [url, ...rest]);
  };
  const onClick = (event) => {
    if (event.isTrusted) clicked(); // unforgeable: the event's own property
    for (const node of apply(path, event, [])) {
      let href = null;
      if (node instanceof HTMLAnchorElement) href = apply(hrefOf, node, []);
      else if (node instanceof HTMLAreaElement) href = apply(areaHrefOf, node, []);
      else continue;
      if (href && isPlugin(href)) { apply(prevent, event, []); ask(normal(href)); }
      return;
    }
  };
  apply(addListener, window, ["click", onClick, true]);
  apply(addListener, window, ["auxclick", onClick, true]);
})
)JS";

void installInMainFrame (WebKitWebPage* page, WebKitFrame* frame)
{
    auto* context = webkit_frame_get_js_context (frame);
    auto* main = new MainFrame { page, frame };
    auto* ask = jsc_value_new_function (context, nullptr, G_CALLBACK (askPlugin), main,
                                        [] (gpointer data) { delete static_cast<MainFrame*> (data); },
                                        G_TYPE_NONE, 1, G_TYPE_STRING);
    auto* clicked = jsc_value_new_function (context, nullptr, G_CALLBACK (clickedInMainFrame), new MainFrame { page, frame },
                                            [] (gpointer data) { delete static_cast<MainFrame*> (data); },
                                            G_TYPE_NONE, 0);
    auto* installer = jsc_context_evaluate (context, mainFrameScript, -1);
    if (jsc_value_is_function (installer))
    {
        auto* done = jsc_value_function_call (installer, JSC_TYPE_VALUE, ask, JSC_TYPE_VALUE, clicked, G_TYPE_NONE);
        g_clear_object (&done);
    }
    if (auto* exception = jsc_context_get_exception (context))
        g_printerr ("TessivanePageExtension: %s\n", jsc_exception_get_message (exception));
    jsc_context_clear_exception (context);
    g_object_unref (installer);
    g_object_unref (clicked);
    g_object_unref (ask);
    g_object_unref (context);
}

// A frame's origin as the browser sees it ("null" for a sandboxed one), read in a world the page
// cannot change.
std::string originOf (WebKitFrame* frame)
{
    auto* context = webkit_frame_get_js_context_for_script_world (frame, isolated);
    auto* value = jsc_context_evaluate (context, "self.origin", -1);
    std::string origin = "null";
    if (jsc_value_is_string (value))
    {
        auto* text = jsc_value_to_string (value);
        origin = text;
        g_free (text);
    }
    jsc_context_clear_exception (context);
    g_object_unref (value);
    g_object_unref (context);
    return origin;
}

void onWindowObjectCleared (WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    const bool main = webkit_frame_is_main_frame (frame);
    if (main)
        installInMainFrame (page, frame);
    const char* uri = webkit_frame_get_uri (frame);
    tell (page, "frame-document", g_variant_new ("(bss)", main, uri != nullptr ? uri : "", originOf (frame).c_str()));
}
} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize (WebKitWebExtension*)
{
    isolated = webkit_script_world_new();
    g_signal_connect (webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK (onWindowObjectCleared), nullptr);
}
