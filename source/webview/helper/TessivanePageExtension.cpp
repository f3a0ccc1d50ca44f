// Loaded by WebKit into the page's web process. The helper's own policy and URI-scheme callbacks
// do not say which frame asks; here each frame is known. Only the library's main frame gets the
// way to the plug-in: its window.open, its fetch and a click listener on its window hand
// plugin:// addresses to a native function that tells the helper. Another origin's frame, a
// sandboxed one included, cannot reach the top window's functions or its document. A document
// of the library's own origin can, wherever it sits: one framed below a frame of another origin,
// in a frame that held another origin's document, or let in after such a frame was in the page
// (which may have given it script, laid it under the user's click or changed its fragment)
// closes the way in, and it stays closed until a page the plug-in itself loaded comes, as
// whatever such a document planted may outlive it. The helper refuses every plugin:// request
// that arrives any other way.
//
// A frame's origin is its document's own, read where the page cannot change it: a frame that
// runs no script (a sandboxed one) is looked for whenever the library's documents change, before
// the main frame moves and when the user clicks. Every trusted click in the main frame's document
// with the address of the link it hit is reported as well. A move of the top document to another
// fragment loads nothing, and WebKit makes it whatever the helper answers: while a frame of
// another origin is in the page, the page hears of one (hashchange) only when the user's click on
// a link to that address made it.
//
// The main frame's own page requests pass here before anything is sent: the plug-in's loads (they
// carry the helper's mark), a link the user clicked in the main frame's document, and the
// library's own moves while no frame of another origin was in its page go; a hop of any but the
// plug-in's to another origin, and everything else, is cancelled here.

#include "webview/HelperProtocol.h"
#include "webview/PageAccessRule.h"

#include <webkit2/webkit-web-extension.h>

#include <string>
#include <utility>

namespace
{
PageAccessRule rule;                 // the library's origin, as the helper gives it
std::string loadMark;                // what the helper's own page loads carry
WebKitScriptWorld* isolated = nullptr; // frames' origins are read here, out of the pages' reach
constexpr std::size_t reportedPrefixBytes = 2048;
constexpr gint64 clickLifetime = G_USEC_PER_SEC; // a click's navigation starts at once

enum class MainLoad
{
    none,
    commanded, // the plug-in's
    clicked,   // the user clicked a link in the main frame's document
    own        // the library page's own, with no frame of another origin in it
};

struct PageState
{
    bool closed = false;        // see above: until the plug-in's own load brings a top document
    bool anotherOrigin = false; // a frame whose document is not the library's was in this top document
    WebKitFrame* mainFrame = nullptr; // as its documents come (weak: none before the first)
    unsigned document = 0;      // counts the top documents: functions of an earlier one ask nothing
    MainLoad load = MainLoad::none; // the main frame's load that was let through, and its address
    std::string loadUrl;
    std::string clickedUrl;     // the link of the user's last click in the main frame's document
    gint64 clickedAt = 0;
};

PageState& stateOf (WebKitWebPage* page)
{
    static const char* const key = "tessivane-page-state";
    auto* state = static_cast<PageState*> (g_object_get_data (G_OBJECT (page), key));
    if (state == nullptr)
    {
        state = new PageState();
        g_object_set_data_full (G_OBJECT (page), key, state,
                                [] (gpointer data)
                                {
                                    auto* old = static_cast<PageState*> (data);
                                    if (old->mainFrame != nullptr)
                                        g_object_remove_weak_pointer (G_OBJECT (old->mainFrame), reinterpret_cast<gpointer*> (&old->mainFrame));
                                    delete old;
                                });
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
    unsigned document;
};

std::string withoutFragment (const std::string& url)
{
    return url.substr (0, url.find ('#'));
}

bool isLibrary (const std::string& originOrUrl)
{
    return ! rule.getLibraryOrigin().empty() && PageAccessRule::originOf (originOrUrl) == rule.getLibraryOrigin();
}

// Calls a function, given as source, in the frame's isolated world with the library's origin and
// an optional native function; its text result ("" for any other).
std::string callIsolated (WebKitFrame* frame, const char* function, JSCValue* (*native) (JSCContext*, gpointer) = nullptr,
                          gpointer data = nullptr)
{
    auto* context = webkit_frame_get_js_context_for_script_world (frame, isolated);
    auto* callee = jsc_context_evaluate (context, function, -1);
    std::string result;
    if (jsc_value_is_function (callee))
    {
        auto* library = jsc_value_new_string (context, rule.getLibraryOrigin().c_str());
        auto* extra = native != nullptr ? native (context, data) : jsc_value_new_undefined (context);
        auto* value = jsc_value_function_call (callee, JSC_TYPE_VALUE, library, JSC_TYPE_VALUE, extra, G_TYPE_NONE);
        if (jsc_value_is_string (value))
        {
            auto* text = jsc_value_to_string (value);
            result = text;
            g_free (text);
        }
        g_object_unref (value);
        g_object_unref (extra);
        g_object_unref (library);
    }
    jsc_context_clear_exception (context);
    g_object_unref (callee);
    g_object_unref (context);
    return result;
}

// Whether a frame below the given window holds a document of another origin than the library's:
// one the library cannot read (the browser's own origin check, sandboxing included) or whose
// origin differs. Part of the functions below.
const std::string holdsAnotherOriginSource = "const holdsAnotherOrigin = (w) => {"
                                             "  for (let i = 0; i < w.length; ++i) {"
                                             "    let child;"
                                             "    try { child = w[i]; if (String(child.origin) !== library || !child.document) return true; }"
                                             "    catch (e) { return true; }"
                                             "    if (holdsAnotherOrigin(child)) return true;"
                                             "  }"
                                             "  return false;"
                                             "};";

const std::string pageHoldsAnotherOriginScript = "(function (library) {" + holdsAnotherOriginSource
                                                 + " return holdsAnotherOrigin(top) ? 'yes' : ''; })";

// In each library document: the page's frames are looked at again whenever its frame elements
// change and whenever the focus goes into a frame (a user's click there).
const std::string frameWatchScript = "(function (library, found) {" + holdsAnotherOriginSource
                                     + "  let told = false;"
                                       "  const look = () => { if (!told && holdsAnotherOrigin(top)) { told = true; found(); } };"
                                       "  new MutationObserver(look).observe(document, { childList: true, subtree: true, attributes: true,"
                                       "                                                 attributeFilter: ['src', 'srcdoc', 'sandbox', 'data'] });"
                                       "  addEventListener('blur', look, true);"
                                       "  look();"
                                       "})";

// The main frame's document as it is now (not what a pending load may bring): its origin and address.
struct Shown
{
    std::string origin;
    std::string url;
};

Shown shownIn (WebKitFrame* mainFrame)
{
    const auto text = callIsolated (mainFrame, "(function () { return String(self.origin) + '\\n' + document.URL; })");
    const auto end = text.find ('\n');
    if (end == std::string::npos)
        return {};
    return { text.substr (0, end), text.substr (end + 1) };
}

bool showsLibrary (WebKitWebPage* page)
{
    auto* mainFrame = stateOf (page).mainFrame;
    if (mainFrame == nullptr)
        return false;
    const auto shown = shownIn (mainFrame);
    return rule.mayReachPlugin (shown.url, shown.origin);
}

void tellAnotherOrigin (WebKitWebPage* page)
{
    auto& state = stateOf (page);
    if (std::exchange (state.anotherOrigin, true))
        return;
    tell (page, "frame-document", g_variant_new ("(bssb)", FALSE, "", "null", FALSE));
}

// Whether a frame of another origin is, or was, in the top document; looked at now as well.
bool holdsAnotherOrigin (WebKitWebPage* page)
{
    auto& state = stateOf (page);
    if (state.anotherOrigin)
        return true;
    if (state.mainFrame == nullptr || callIsolated (state.mainFrame, pageHoldsAnotherOriginScript.c_str()).empty())
        return false;
    tellAnotherOrigin (page);
    return true;
}

// Called only from the library main frame's own context, with the URL parser's form of the
// address (parsed) or the text it rejected. Whatever is not sent is reported as refused, cut short.
gboolean askPlugin (const char* address, gboolean parsed, gpointer data)
{
    auto* main = static_cast<MainFrame*> (data);
    auto& state = stateOf (main->page);
    const std::string url = address != nullptr ? address : "";
    const auto shown = shownIn (main->frame);
    const bool sent = ! state.closed && main->document == state.document && parsed && PageAccessRule::isPluginRequest (url)
                      && url.size() <= HelperProtocol::maxRequestUrlBytes && rule.mayReachPlugin (shown.url, shown.origin);
    if (sent)
        tell (main->page, "plugin-request", g_variant_new ("(ss)", url.c_str(), shown.url.c_str()));
    else
        tell (main->page, "plugin-refused", g_variant_new ("(s)", prefixOf (url).c_str()));
    return sent ? TRUE : FALSE;
}

gboolean holdsAnotherOriginFor (gpointer data)
{
    return holdsAnotherOrigin (static_cast<MainFrame*> (data)->page) ? TRUE : FALSE;
}

// A trusted click in the main frame's document: where its link points ("" for none). The
// page's frames are looked at first, so the helper knows of them before the click's navigation.
void clickedInMainFrame (const char* address, gpointer data)
{
    auto* main = static_cast<MainFrame*> (data);
    auto& state = stateOf (main->page);
    if (main->document != state.document)
        return;
    std::string url = address != nullptr ? address : "";
    if (url.size() > HelperProtocol::maxRequestUrlBytes)
        url.clear(); // no page the helper lets the main frame load
    holdsAnotherOrigin (main->page);
    state.clickedUrl = url;
    state.clickedAt = g_get_monotonic_time();
    tell (main->page, "main-frame-click", g_variant_new ("(s)", url.c_str()));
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
    const auto document = stateOf (page).document;
    const auto destroy = [] (gpointer data) { delete static_cast<MainFrame*> (data); };
    auto* ask = jsc_value_new_function (context, nullptr, G_CALLBACK (askPlugin), new MainFrame { page, frame, document }, destroy,
                                        G_TYPE_BOOLEAN, 2, G_TYPE_STRING, G_TYPE_BOOLEAN);
    auto* clicked = jsc_value_new_function (context, nullptr, G_CALLBACK (clickedInMainFrame), new MainFrame { page, frame, document }, destroy,
                                            G_TYPE_NONE, 1, G_TYPE_STRING);
    auto* steerable = jsc_value_new_function (context, nullptr, G_CALLBACK (holdsAnotherOriginFor), new MainFrame { page, frame, document },
                                              destroy, G_TYPE_BOOLEAN, 0);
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
    std::string url;                     // its document's address
    bool belowAnotherOrigin = false;     // an ancestor's origin differs from the library's (or is unknown)
};

// Read in a world the page cannot change: the frame's origin and those of all its ancestors
// (which the Origin header of a request never tells apart from the frame's own).
Place placeOf (WebKitFrame* frame)
{
    const auto lines = callIsolated (frame, "(function () { let text = String(self.origin) + '\\n' + document.URL;"
                                            " try { const a = location.ancestorOrigins; for (let i = 0; i < a.length; ++i) text += '\\n' + a[i]; }"
                                            " catch (e) { text += '\\nunknown'; } return text; })");
    Place place;
    const auto originEnd = lines.find ('\n');
    const auto urlEnd = originEnd == std::string::npos ? std::string::npos : lines.find ('\n', originEnd + 1);
    if (originEnd == std::string::npos)
    {
        place.belowAnotherOrigin = true; // not known: taken for the worst
        return place;
    }
    place.origin = lines.substr (0, originEnd);
    place.url = lines.substr (originEnd + 1, urlEnd == std::string::npos ? std::string::npos : urlEnd - originEnd - 1);
    for (auto start = urlEnd; start != std::string::npos;)
    {
        const auto next = lines.find ('\n', start + 1);
        if (! isLibrary (lines.substr (start + 1, next == std::string::npos ? std::string::npos : next - start - 1)))
            place.belowAnotherOrigin = true;
        start = next;
    }
    return place;
}

JSCValue* foundFunction (JSCContext* context, gpointer page)
{
    return jsc_value_new_function (context, nullptr, G_CALLBACK (+[] (gpointer p) { tellAnotherOrigin (static_cast<WebKitWebPage*> (p)); }),
                                   page, nullptr, G_TYPE_NONE, 0);
}

// Every frame's document that may run script comes by here before any script of it runs.
void onWindowObjectCleared (WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    const bool main = webkit_frame_is_main_frame (frame);
    const auto place = placeOf (frame);
    auto& state = stateOf (page);
    bool closes = false;
    if (main)
    {
        // A new top document. Only one that the plug-in's own load brought opens a closed way
        // again: not one a click brought, nor one a library document put in place of its own (a
        // javascript: address).
        if (state.mainFrame != frame)
        {
            if (state.mainFrame != nullptr)
                g_object_remove_weak_pointer (G_OBJECT (state.mainFrame), reinterpret_cast<gpointer*> (&state.mainFrame));
            state.mainFrame = frame;
            g_object_add_weak_pointer (G_OBJECT (frame), reinterpret_cast<gpointer*> (&state.mainFrame));
        }
        ++state.document;
        if (std::exchange (state.load, MainLoad::none) == MainLoad::commanded && withoutFragment (place.url) == withoutFragment (state.loadUrl))
            state.closed = false;
        state.anotherOrigin = false;
        state.clickedUrl.clear();
        if (rule.mayReachPlugin (place.url, place.origin))
            installInMainFrame (page, frame);
    }
    else if (isLibrary (place.origin))
    {
        // A page of the library's that a frame of another origin may have chosen. An empty frame
        // or one the library wrote itself (about:, blob:) holds only what a library document
        // gave it.
        closes = place.belowAnotherOrigin || (PageAccessRule::isWebPage (place.url) && holdsAnotherOrigin (page));
        state.closed = state.closed || closes;
    }
    else
    {
        state.anotherOrigin = true;
    }
    if (isLibrary (place.origin))
        callIsolated (frame, frameWatchScript.c_str(), foundFunction, page);
    tell (page, "frame-document", g_variant_new ("(bssb)", main, place.url.c_str(), place.origin.c_str(), closes));
}

std::string headerOf (SoupMessageHeaders* headers, const char* name)
{
    const char* value = headers != nullptr ? soup_message_headers_get_one (headers, name) : nullptr;
    return value != nullptr ? value : "";
}

const char* nameOf (MainLoad load)
{
    switch (load)
    {
        case MainLoad::commanded: return "commanded";
        case MainLoad::clicked:   return "clicked";
        case MainLoad::own:       return "own";
        case MainLoad::none:      break;
    }
    return "";
}

// Which of the main frame's page requests go out (see above); the rest is cancelled before it is sent.
MainLoad mainLoadOf (WebKitWebPage* page, const std::string& url, bool marked, bool redirected)
{
    auto& state = stateOf (page);
    if (redirected) // a hop of a load let through
        return state.load == MainLoad::commanded || (state.load != MainLoad::none && isLibrary (url)) ? state.load : MainLoad::none;
    if (marked)
        return MainLoad::commanded;
    if (! isLibrary (url) || ! showsLibrary (page))
        return MainLoad::none; // a page elsewhere the user clicked goes to the browser from the helper
    const bool clicked = ! state.clickedUrl.empty() && withoutFragment (state.clickedUrl) == withoutFragment (url)
                         && g_get_monotonic_time() - state.clickedAt < clickLifetime;
    state.clickedUrl.clear(); // a click moves the main frame once
    if (clicked)
        return MainLoad::clicked;
    return holdsAnotherOrigin (page) ? MainLoad::none : MainLoad::own;
}

gboolean onSendRequest (WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirectedResponse, gpointer)
{
    auto* headers = webkit_uri_request_get_http_headers (request);
    const auto mark = headerOf (headers, HelperProtocol::loadMarkHeader);
    if (! mark.empty())
        soup_message_headers_remove (headers, HelperProtocol::loadMarkHeader); // never sent on
    if (headerOf (headers, "Sec-Fetch-Dest") != "document")
        return FALSE; // not a top-level page: frames and resources load as the page asks

    const char* uri = webkit_uri_request_get_uri (request);
    const std::string url = uri != nullptr ? uri : "";
    auto& state = stateOf (page);
    state.load = mainLoadOf (page, url, ! loadMark.empty() && mark == loadMark, redirectedResponse != nullptr);
    state.loadUrl = url;
    if (state.load != MainLoad::none)
    {
        tell (page, "main-load", g_variant_new ("(s)", nameOf (state.load)));
        return FALSE;
    }
    tell (page, "main-refused", g_variant_new ("(s)", prefixOf (url).c_str()));
    webkit_uri_request_set_uri (request, "tessivane-refused:");
    return FALSE;
}

// The helper hears when the main document has loaded: the page counts as loaded then, whatever
// its frames and pictures still do.
void onDocumentLoaded (WebKitWebPage* page, gpointer)
{
    if (auto* mainFrame = stateOf (page).mainFrame)
        tell (page, "document-loaded", g_variant_new ("(s)", prefixOf (shownIn (mainFrame).url).c_str()));
}

void onPageCreated (WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect (page, "send-request", G_CALLBACK (onSendRequest), nullptr);
    g_signal_connect (page, "document-loaded", G_CALLBACK (onDocumentLoaded), nullptr);
}
} // namespace

// The helper hands over the library's origin and its loads' mark; without them nothing reaches
// the plug-in.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data (WebKitWebExtension* extension, const GVariant* data)
{
    auto* settings = const_cast<GVariant*> (data);
    if (settings != nullptr && g_variant_is_of_type (settings, G_VARIANT_TYPE ("(ss)")))
    {
        const char* origin = nullptr;
        const char* mark = nullptr;
        g_variant_get (settings, "(&s&s)", &origin, &mark);
        rule = PageAccessRule (origin);
        loadMark = mark;
    }
    isolated = webkit_script_world_new();
    g_signal_connect (webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK (onWindowObjectCleared), nullptr);
    g_signal_connect (extension, "page-created", G_CALLBACK (onPageCreated), nullptr);
}
