// Loaded by WebKit into the page's web process. The helper's own policy and URI-scheme callbacks
// do not say which frame asks; here each frame is known. Only the library's main frame gets the
// way to the plug-in: its window.open, its fetch and a click listener on its window hand
// plugin:// addresses to a native function that tells the helper. Another origin's frame, a
// sandboxed one included, cannot reach the top window's functions or its document. A document
// of the library's own origin can, wherever it sits: one framed below a frame of another origin
// (which may have given it script, laid it under the user's click or changed its fragment)
// closes the way in for as long as the top document lives, as whatever it planted there stays.
// The helper refuses every plugin:// request that arrives any other way.
//
// Each frame's origin, and every trusted click in the main frame's document with the address of
// the link it hit, is reported as well: the helper lets the main frame leave its page only when
// the plug-in asked, or the user clicked a link to that very address. A move of the top document
// to another fragment loads nothing, and WebKit makes it whatever the helper answers: while a
// frame of another origin is in the page, the page hears of one (hashchange) only when the
// user's click on a link to that address made it.

#include "webview/HelperProtocol.h"
#include "webview/PageAccessRule.h"

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace
{
PageAccessRule rule;                 // the library's origin, as the helper gives it
WebKitScriptWorld* isolated = nullptr; // frames' origins are read here, out of the pages' reach
constexpr std::size_t reportedPrefixBytes = 2048;

struct PageState
{
    bool closed = false;       // a library document below a frame of another origin came into this page
    bool anotherOrigin = false; // a frame of another origin (or none) ran script in this page
};

PageState& stateOf (WebKitWebPage* page)
{
    static const char* const key = "tessivane-page-state";
    auto* state = static_cast<PageState*> (g_object_get_data (G_OBJECT (page), key));
    if (state == nullptr)
    {
        state = new PageState();
        g_object_set_data_full (G_OBJECT (page), key, state, [] (gpointer data) { delete static_cast<PageState*> (data); });
    }
    return *state;
}

void tell (WebKitWebPage* page, const char* name, GVariant* parameters)
{
    webkit_web_page_send_message_to_view (page, webkit_user_message_new (name, parameters), nullptr, nullptr, nullptr);
}

// A bounded piece of a text for the helper's log, cut where a character starts.
std::string prefixOf (const std::string& text)
{
    if (text.size() <= reportedPrefixBytes)
        return text;
    auto end = reportedPrefixBytes;
    while (end > 0 && (static_cast<unsigned char> (text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr (0, end);
}

struct MainFrame
{
    WebKitWebPage* page;
    WebKitFrame* frame;
};

std::string uriOf (WebKitFrame* frame)
{
    const char* uri = webkit_frame_get_uri (frame);
    return uri != nullptr ? uri : "";
}

// Called only from the library main frame's own context, with the URL parser's form of the
// address (parsed) or the text it rejected. Whatever is not sent is reported as refused, cut short.
gboolean askPlugin (const char* address, gboolean parsed, gpointer data)
{
    auto* main = static_cast<MainFrame*> (data);
    const std::string url = address != nullptr ? address : "";
    const auto document = uriOf (main->frame);
    const bool sent = ! stateOf (main->page).closed && parsed && PageAccessRule::isPluginRequest (url)
                      && url.size() <= HelperProtocol::maxRequestUrlBytes && PageAccessRule::originOf (document) == rule.getLibraryOrigin();
    if (sent)
        tell (main->page, "plugin-request", g_variant_new ("(ss)", url.c_str(), document.c_str()));
    else
        tell (main->page, "plugin-refused", g_variant_new ("(s)", prefixOf (url).c_str()));
    return sent ? TRUE : FALSE;
}

gboolean holdsAnotherOrigin (gpointer data)
{
    return stateOf (static_cast<MainFrame*> (data)->page).anotherOrigin ? TRUE : FALSE;
}

// A trusted click in the main frame's document: where its link points ("" for none).
void clickedInMainFrame (const char* address, gpointer data)
{
    std::string url = address != nullptr ? address : "";
    if (url.size() > HelperProtocol::maxRequestUrlBytes)
        url.clear(); // no page the helper lets the main frame load
    tell (static_cast<MainFrame*> (data)->page, "main-frame-click", g_variant_new ("(s)", url.c_str()));
}

// Runs before any of the document's own scripts, so the built-ins it keeps are the real ones.
// A plugin:// address goes out in the URL parser's form (as WebKit reports a navigation's); a
// fetch of one resolves to an empty 204 when the plug-in was told, and fails when not.
constexpr const char* mainFrameScript = R"JS(
(function (ask, clicked, holdsAnotherOrigin) {
  const open = window.open, fetch = window.fetch, URLClass = URL, ResponseClass = Response, RequestClass = Request;
  const PromiseClass = Promise, resolve = Promise.resolve, reject = Promise.reject, TypeErrorClass = TypeError;
  const Anchor = HTMLAnchorElement, Area = HTMLAreaElement;
  const apply = Reflect.apply, addListener = EventTarget.prototype.addEventListener;
  const toText = String, startsWith = String.prototype.startsWith, path = Event.prototype.composedPath;
  const hrefOf = Object.getOwnPropertyDescriptor(Anchor.prototype, "href").get;
  const areaHrefOf = Object.getOwnPropertyDescriptor(Area.prototype, "href").get;
  const requestUrlOf = Object.getOwnPropertyDescriptor(RequestClass.prototype, "url").get;
  const getAttribute = Element.prototype.getAttribute, hasAttribute = Element.prototype.hasAttribute;
  const find = Document.prototype.querySelector, lower = String.prototype.toLowerCase, doc = document;
  const prevent = Event.prototype.preventDefault, stopAll = Event.prototype.stopImmediatePropagation;
  const newURLOf = Object.getOwnPropertyDescriptor(HashChangeEvent.prototype, "newURL").get;
  const now = Performance.prototype.now, clock = performance;
  let clickedHref = "", clickedAt = -Infinity;
  const isPlugin = (text) => apply(startsWith, text, ["plugin://"]);
  const send = (text) => {
    let href = null;
    try { href = new URLClass(text).href; } catch (e) {}
    return href === null ? ask(text, false) : ask(href, true);
  };
  window.open = function (url, ...rest) {
    const text = toText(url === undefined ? "" : url);
    if (isPlugin(text)) { send(text); return null; }
    return apply(open, window, [url, ...rest]);
  };
  window.fetch = function (input, ...rest) {
    let text = "";
    try { text = input instanceof RequestClass ? apply(requestUrlOf, input, []) : toText(input); } catch (e) {}
    if (!isPlugin(text)) return apply(fetch, window, [input, ...rest]);
    if (send(text)) return apply(resolve, PromiseClass, [new ResponseClass(null, { status: 204, statusText: "No Content" })]);
    return apply(reject, PromiseClass, [new TypeErrorClass("The plug-in did not take the request")]);
  };
  // Whether following the link moves this (the top) frame itself: no other target, no download,
  // no key that opens it elsewhere.
  const movesThisFrame = (node, event) => {
    let target = apply(getAttribute, node, ["target"]);
    if (target === null || target === "") {
      const base = apply(find, doc, ["base[target]"]);
      target = base ? apply(getAttribute, base, ["target"]) : "";
    }
    target = apply(lower, toText(target || ""), []);
    return (target === "" || target === "_self" || target === "_top" || target === "_parent")
      && !apply(hasAttribute, node, ["download"]) && event.button === 0 && !event.ctrlKey && !event.shiftKey && !event.metaKey;
  };
  const onClick = (event) => {
    const trusted = event.isTrusted; // unforgeable: the event's own property
    for (const node of apply(path, event, [])) {
      let href = null;
      if (node instanceof Anchor) href = apply(hrefOf, node, []);
      else if (node instanceof Area) href = apply(areaHrefOf, node, []);
      else continue;
      if (href && isPlugin(href)) { apply(prevent, event, []); send(href); return; }
      if (trusted) userClicked(href && movesThisFrame(node, event) ? href : "");
      return;
    }
    if (trusted) userClicked("");
  };
  const userClicked = (href) => {
    clickedHref = href;
    clickedAt = apply(now, clock, []);
    clicked(href);
  };
  // Registered before the page's own listeners: the page never hears a fragment nobody clicked.
  const onHashChange = (event) => {
    if (!holdsAnotherOrigin()) return;
    const byClick = apply(newURLOf, event, []) === clickedHref && apply(now, clock, []) - clickedAt < 1000;
    clickedHref = "";
    if (!byClick) apply(stopAll, event, []);
  };
  apply(addListener, window, ["click", onClick, true]);
  apply(addListener, window, ["auxclick", onClick, true]);
  apply(addListener, window, ["hashchange", onHashChange, true]);
})
)JS";

void installInMainFrame (WebKitWebPage* page, WebKitFrame* frame)
{
    auto* context = webkit_frame_get_js_context (frame);
    const auto destroy = [] (gpointer data) { delete static_cast<MainFrame*> (data); };
    auto* ask = jsc_value_new_function (context, nullptr, G_CALLBACK (askPlugin), new MainFrame { page, frame }, destroy,
                                        G_TYPE_BOOLEAN, 2, G_TYPE_STRING, G_TYPE_BOOLEAN);
    auto* clicked = jsc_value_new_function (context, nullptr, G_CALLBACK (clickedInMainFrame), new MainFrame { page, frame }, destroy,
                                            G_TYPE_NONE, 1, G_TYPE_STRING);
    auto* steerable = jsc_value_new_function (context, nullptr, G_CALLBACK (holdsAnotherOrigin), new MainFrame { page, frame }, destroy,
                                              G_TYPE_BOOLEAN, 0);
    auto* installer = jsc_context_evaluate (context, mainFrameScript, -1);
    if (jsc_value_is_function (installer))
    {
        auto* done = jsc_value_function_call (installer, JSC_TYPE_VALUE, ask, JSC_TYPE_VALUE, clicked, JSC_TYPE_VALUE, steerable, G_TYPE_NONE);
        g_clear_object (&done);
    }
    if (auto* exception = jsc_context_get_exception (context))
        g_printerr ("TessivanePageExtension: %s\n", jsc_exception_get_message (exception));
    jsc_context_clear_exception (context);
    g_object_unref (installer);
    g_object_unref (steerable);
    g_object_unref (clicked);
    g_object_unref (ask);
    g_object_unref (context);
}

struct Place
{
    std::string origin = "null";         // the frame's own, as the browser sees it ("null" when opaque)
    bool belowAnotherOrigin = false;     // an ancestor's origin differs from the library's (or is unknown)
};

// Read in a world the page cannot change: the frame's origin and those of all its ancestors
// (which the Origin header of a request never tells apart from the frame's own).
Place placeOf (WebKitFrame* frame)
{
    auto* context = webkit_frame_get_js_context_for_script_world (frame, isolated);
    auto* value = jsc_context_evaluate (context,
                                        "(() => { let text = String(self.origin); try { const a = location.ancestorOrigins;"
                                        " for (let i = 0; i < a.length; ++i) text += '\\n' + a[i]; } catch (e) { text += '\\nunknown'; }"
                                        " return text; })()",
                                        -1);
    Place place;
    if (jsc_value_is_string (value))
    {
        auto* text = jsc_value_to_string (value);
        const std::string lines = text;
        g_free (text);
        const auto end = lines.find ('\n');
        place.origin = lines.substr (0, end);
        for (auto start = end; start != std::string::npos;)
        {
            const auto next = lines.find ('\n', start + 1);
            const auto ancestor = lines.substr (start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
            if (rule.getLibraryOrigin().empty() || PageAccessRule::originOf (ancestor) != rule.getLibraryOrigin())
                place.belowAnotherOrigin = true;
            start = next;
        }
    }
    else
    {
        place.belowAnotherOrigin = true; // not known: taken for the worst
    }
    jsc_context_clear_exception (context);
    g_object_unref (value);
    g_object_unref (context);
    return place;
}

bool isLibrary (const std::string& originOrUrl)
{
    return ! rule.getLibraryOrigin().empty() && PageAccessRule::originOf (originOrUrl) == rule.getLibraryOrigin();
}

// Every frame's document comes by here before any script of it runs.
void onWindowObjectCleared (WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    const bool main = webkit_frame_is_main_frame (frame);
    const auto uri = uriOf (frame);
    const auto place = placeOf (frame);
    auto& state = stateOf (page);
    bool closes = false;
    if (main)
    {
        // A new top document. One a library document replaced in place (a javascript: address)
        // stays closed in the helper, which opens again only at a load it saw commit.
        state.closed = false;
        state.anotherOrigin = false;
        if (isLibrary (uri) && isLibrary (place.origin))
            installInMainFrame (page, frame);
    }
    else if (isLibrary (place.origin))
    {
        closes = place.belowAnotherOrigin;
        state.closed = state.closed || closes;
    }
    else
    {
        state.anotherOrigin = true;
    }
    tell (page, "frame-document", g_variant_new ("(bssb)", main, uri.c_str(), place.origin.c_str(), closes));
}
} // namespace

// The helper hands over the library's origin; without one nothing reaches the plug-in.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data (WebKitWebExtension*, const GVariant* data)
{
    auto* origin = const_cast<GVariant*> (data);
    if (origin != nullptr && g_variant_is_of_type (origin, G_VARIANT_TYPE_STRING))
        rule = PageAccessRule (g_variant_get_string (origin, nullptr));
    isolated = webkit_script_world_new();
    g_signal_connect (webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK (onWindowObjectCleared), nullptr);
}
