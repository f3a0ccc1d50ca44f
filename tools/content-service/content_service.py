#!/usr/bin/env python3
"""Local stand-in for the online library: serves a content folder on 127.0.0.1.

Standard library only. Started by the tests, by scripts/run.sh and later by the web
page bridge. It picks a free port (or the one --keep-port names, while that is free), writes
its address to the --port-file and to stdout, and stops when its starter goes away or its
lifetime ends. It answers only requests whose Host is 127.0.0.1:<port> or localhost:<port>
(others get 421), so a foreign name resolved to 127.0.0.1 (DNS rebinding) reaches nothing.

Everything marked [test] below exists only with --test-routes: the test and control routes,
the failure modes, the second origin and the refused port. The run command does not pass it.

Content folder (as the content builder writes it; any sub-folder layout works):
  <kit id>.kit + <kit id>.meta          a set (the id is the metadata's "id", else the file name)
  <mood id>.mood + <mood id>.moodmeta   a mood
  <kit id>.png|.jpg|.jpeg|.gif          the set's artwork (beside its files or in artwork/)
  <kit id>.wav|.ogg|.flac|.mp3          the set's demo (beside its files or in demos/)
  service.json                          optional overrides, re-read on every request:
      {"kits":  {"<id>": {"moodId", "artworkVersion", "artworkUrl", "artworkHost",
                           "demoUrl", "version", "record": {...extra fields}}},
       "moods": {"<id>": {"version"}},
       "plugin": {"version", "url", "minimumSupportedVersion", "releaseNotesUrl"},
       "requiredToken": "<token>"}   (API answers 401 unless "Bearer <token>" is sent)
  Relative URLs in service.json ("/files/...") are made absolute against this service.

API (under /sampleinstrument/api/v1):
  GET /kits/{id}            {"id", "name", "moodId", "version", "demoUrl" (when a demo exists)}
  GET /kits/{id}/plugin     the kit metadata text
  GET /kits/{id}/download   the ".kit" archive
  GET /kits/{id}/artwork    {"artistArtworkUrl", "artistArtworkUrlVersion"}
  GET /moods/{id}/kits      {"data": [{"id": ...}, ...]}
  GET /moods/{id}/plugin    the mood metadata text
  GET /moods/{id}/download  the ".mood" archive
  GET /plugin/versions      {"kitsVersion": [{"id", "version"}], "moodsVersion": [...]}
Web base (the root): "/" and the page routes "/kits...", "/moods...", "/library...", "/downloaded..."
  serve the library page (library/index.html and its modules under /page/), "/onboarding-video"
  its welcome (library/onboarding.html), "/plugin/version.json"
  ({"macOS": {"version", "url", "minimumSupportedVersion", "releaseNotesUrl"}}).
  GET /catalogue           {"sets": [{"id", "name", "artist", "description", "moodId", "moodName",
                           "tempo", "key", "artworkUrl", "hasDemo"}], "moods": [{"id", "name",
                           "color", "pictureUrl", "setIds"}]} (null where the folder has nothing)
  GET /page/moods/{id}/picture   the mood's background artwork (or <mood id>.png in the folder)
  GET /page/fonts/<file>, /page/pictures/<file>   the project's own resources/
  GET /account             {"signedIn", "name"} from the session cookie (sessions end with the
                           service, unless --keep-sessions keeps them in a file)
  POST /account/sign-in {"name"} (or GET ?name=&next=<path>)   any name: {"token", ...} + cookie;
                           a "next" that is not a path on this service redirects to "/"
  POST /account/sign-out   drops the cookie
[test] Test harness page (library_page.html): "/_test/harness" and anything below it. It sends its place,
  theme and the kit request by window.open on load, lists the 19 plug-in events it receives and
  POSTs each to /_control/page-event; ?scenario=download-load&kit=<id>, ?send=[[path, via]...],
  ?theme=AARRGGBB, ?cookie=set; its fetches are awaited and reported as "fetch-resolved"/
  "fetch-rejected"; tests of the page bridge: ?frame=<url> embeds a page, ?selfGo=<url> navigates a
  framed page itself, ?link=<url>[&linkTarget=] puts a clickable link at the top left,
  ?scriptOpen=<url> opens a window without a click, ?flood=<n>&floodPath=<route with #> sends n
  fetches at once, ?artwork=<url> adds an image the page waits for.
Files: GET /files/<path inside the content folder>[?delayMs=<[test] wait before answering>].

[test] Failure modes, as a kit or mood id on any API route (the same presets as /_test/<name>):
  status-401, status-404, status-500  the status with its reason phrase and a text body
  not-json        200, a body that is not JSON
  empty-body      200, Content-Length 0
  no-length       200, no Content-Length (the body ends with the connection)
  length-first    200, Content-Length sent as the first header line
  short-body      announces 1000 bytes, sends 500, closes
  slow-body       100000 bytes in 1000-byte pieces, 20 ms apart
  stall-body      announces 100000 bytes, sends 1000, then nothing (until the client leaves)
  redirect-5, redirect-6   a chain of that many redirects ending in {"redirected": true}
[test] Generic test responses: GET /_test/respond?status=&size=&body=&type=&length=<raw value
  or "none">&cut=<bytes then close>&delayMs=&chunk=&stallAfter=&lengthFirst=1&challenge=1 (asks
  for a password: WWW-Authenticate: Basic)&waitMs=<wait before anything is sent>&drop=1 (closes
  the connection without any answer)
  GET /_test/redirect?n=<count>&to=<path, or a URL on 127.0.0.1/localhost>  (n redirects, then "to")
  Sizes, counts and waits are capped (MAX_* below); a larger one is answered 400.
[test] Control (not recorded): GET /_control/requests -> {"requests": [{"method", "path",
  "authorization" (null when absent), "stalled" (true once the answer holds back the rest of its
  body: stallAfter, stall-body)}]}; GET /_control/reset clears the record;
  GET /_control/info -> {"port", "refusedPort", "foreignPort", "apiBase", "webBase", "foreignBase"}.
[test] Second origin: everything above is served on "foreignPort" too (same content and records), so a
  page there is on another origin than the library (tests of the page bridge's origin rule).
  POST /_control/page-event {"load", "seq", "name", "detail"} records what the page saw;
  GET /_control/page-events -> {"events": [...]} in page order; GET /_control/page-events-reset.
"""

import argparse
import collections
import json
import os
import re
import secrets
import signal
import socket
import sys
import threading
import time
import urllib.parse
import zipfile
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

API_PREFIX = "/sampleinstrument/api/v1"
IMAGE_EXTENSIONS = (".png", ".jpg", ".jpeg", ".gif")
DEMO_EXTENSIONS = (".wav", ".ogg", ".flac", ".mp3", ".aiff")
CONTENT_TYPES = {
    ".png": "image/png", ".jpg": "image/jpeg", ".jpeg": "image/jpeg", ".gif": "image/gif",
    ".wav": "audio/wav", ".ogg": "audio/ogg", ".flac": "audio/flac", ".mp3": "audio/mpeg",
    ".aiff": "audio/aiff", ".json": "application/json", ".html": "text/html",
    ".kit": "application/zip", ".mood": "application/zip", ".otf": "font/otf",
}
MAX_STALL_SECONDS = 120
# What a request may ask of the test routes, and what the service keeps of what it is sent.
MAX_RESPONSE_BYTES = 16 << 20
MAX_DELAY_MS = 30000
MAX_REDIRECTS = 20
MAX_REQUEST_BODY = 1 << 20
MAX_SIGN_IN_BODY = 1 << 16
MAX_KEPT_BYTES = 64 << 20
MAX_SESSIONS = 1000
# A client that sends nothing for this long is dropped (a request body never arrives).
SOCKET_TIMEOUT_SECONDS = 60
HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARY_PAGE = os.path.join(HERE, "library_page.html")
PAGE_ROUTES = ("/kits", "/moods", "/library", "/downloaded")
PAGE_FOLDER = os.path.join(HERE, "library")
RESOURCES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "resources")
SESSION_COOKIE = "tessivane-session"

stopping = threading.Event()


def read_json_file(path):
    try:
        with open(path, "rb") as f:
            return json.loads(f.read().rstrip(b"\0").decode("utf-8"))
    except (OSError, ValueError):
        return None


def read_text_file(path):
    with open(path, "rb") as f:
        # Stored metadata files end with a zero byte; the service sends the text alone.
        return f.read().rstrip(b"\0")


def int_or(value, default):
    return value if isinstance(value, int) and not isinstance(value, bool) else default


class Library:
    """A fresh look at the content folder; cheap enough to build per request."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.kits = {}
        self.moods = {}
        self.images = {}
        self.demos = {}
        self.overrides = read_json_file(os.path.join(self.root, "service.json")) or {}
        if not isinstance(self.overrides, dict):
            self.overrides = {}
        self._scan()

    def _scan(self):
        if not os.path.isdir(self.root):
            return
        for folder, _dirs, files in os.walk(self.root):
            for name in sorted(files):
                path = os.path.join(folder, name)
                stem, ext = os.path.splitext(name)
                ext = ext.lower()
                if ext == ".meta" and os.path.isfile(os.path.join(folder, stem + ".kit")):
                    meta = read_json_file(path) or {}
                    kit_id = meta.get("id") if isinstance(meta.get("id"), str) else stem
                    self.kits[kit_id] = {
                        "meta": path, "archive": os.path.join(folder, stem + ".kit"),
                        "stem": stem, "name": meta.get("name", stem),
                        "moodId": meta.get("moodId"), "version": int_or(meta.get("version"), 1),
                    }
                elif ext == ".moodmeta" and os.path.isfile(os.path.join(folder, stem + ".mood")):
                    meta = read_json_file(path) or {}
                    mood_id = meta.get("id") if isinstance(meta.get("id"), str) else stem
                    self.moods[mood_id] = {
                        "meta": path, "archive": os.path.join(folder, stem + ".mood"),
                        "version": int_or(meta.get("version"), 1),
                    }
                elif ext in IMAGE_EXTENSIONS:
                    self.images.setdefault(stem, path)
                elif ext in DEMO_EXTENSIONS:
                    self.demos.setdefault(stem, path)

    def kit_overrides(self, kit_id):
        kits = self.overrides.get("kits")
        entry = kits.get(kit_id) if isinstance(kits, dict) else None
        return entry if isinstance(entry, dict) else {}

    def mood_overrides(self, mood_id):
        moods = self.overrides.get("moods")
        entry = moods.get(mood_id) if isinstance(moods, dict) else None
        return entry if isinstance(entry, dict) else {}

    def kit_version(self, kit_id):
        return self.kit_overrides(kit_id).get("version", self.kits[kit_id]["version"])

    def mood_version(self, mood_id):
        return self.mood_overrides(mood_id).get("version", self.moods[mood_id]["version"])

    def file_url_path(self, path):
        rel = os.path.relpath(path, self.root).replace(os.sep, "/")
        return "/files/" + urllib.parse.quote(rel)

    def resolve_file(self, rel):
        path = os.path.realpath(os.path.join(self.root, urllib.parse.unquote(rel)))
        if not path.startswith(self.root + os.sep) or not os.path.isfile(path):
            return None
        return path


class BoundedLog:
    """The latest entries, at most `count` of them and about MAX_KEPT_BYTES in all."""

    def __init__(self, count):
        self.lock = threading.Lock()
        self.entries = collections.deque()
        self.count = count
        self.kept = 0

    def add(self, entry, size):
        with self.lock:
            self.entries.append((entry, size))
            self.kept += size
            while len(self.entries) > self.count or (self.kept > MAX_KEPT_BYTES and len(self.entries) > 1):
                self.kept -= self.entries.popleft()[1]

    def snapshot(self):
        with self.lock:
            return [entry for entry, _ in self.entries]

    def clear(self):
        with self.lock:
            self.entries.clear()
            self.kept = 0


class PageEvents(BoundedLog):
    """What the stand-in page reported, kept per page load in the page's own order."""

    def __init__(self):
        super().__init__(100000)

    def ordered(self):
        entries = self.snapshot()
        first_seen = {}
        for index, entry in enumerate(entries):
            first_seen.setdefault(str(entry.get("load")), index)
        return sorted(entries, key=lambda e: (first_seen[str(e.get("load"))], int_or(e.get("seq"), 0)))


class Recorder(BoundedLog):
    def __init__(self):
        super().__init__(10000)

    def record(self, method, path, authorization):
        size = len(path) + len(authorization or "") + 64
        entry = {"method": method, "path": path, "authorization": authorization, "stalled": False}
        self.add(entry, size)
        return entry

    def mark_stalled(self, entry):
        with self.lock:
            entry["stalled"] = True


class Sessions:
    """Signed-in names by token; the oldest sign-in goes once there are too many. Kept in
    `path` when given (so a later run knows the page's cookie), else only in memory."""

    def __init__(self, path=None):
        self.lock = threading.Lock()
        self.names = collections.OrderedDict()
        self.path = path
        stored = read_json_file(path) if path else None
        for token, name in (stored.items() if isinstance(stored, dict) else ()):
            if isinstance(token, str) and isinstance(name, str) and name.strip():
                self.names[token] = name[:80]
        self.trim()

    def trim(self):
        while len(self.names) > MAX_SESSIONS:
            self.names.popitem(last=False)

    def add(self, token, name):
        with self.lock:
            self.names[token] = name
            self.trim()
            if self.path:
                try:
                    write_atomically(self.path, json.dumps(self.names))
                except OSError as e:
                    sys.stderr.write("content-service: sessions not kept: %s\n" % e)

    def get(self, token):
        with self.lock:
            return self.names.get(token)


def pattern_bytes(size):
    """The bytes /_test/respond?size=n sends: (i * 7 + 3) mod 256."""
    cycle = bytes((i * 7 + 3) & 0xFF for i in range(256))
    return (cycle * (size // 256 + 1))[:size]


# Each preset is a set of /_test/respond parameters.
PRESETS = {
    "status-401": {"status": "401"},
    "status-404": {"status": "404"},
    "status-500": {"status": "500"},
    "not-json": {"body": "this is <not> json {", "type": "text/plain"},
    "empty-body": {"body": "", "type": "application/json"},
    "no-length": {"size": "2048", "length": "none"},
    "length-first": {"size": "2048", "lengthFirst": "1"},
    "short-body": {"size": "1000", "cut": "500"},
    "slow-body": {"size": "100000", "chunk": "1000", "delayMs": "20"},
    "stall-body": {"size": "100000", "stallAfter": "1000"},
}
# Where the redirect-<n> presets end.
REDIRECT_END = "/_test/respond?body=%7B%22redirected%22%3Atrue%7D&type=application%2Fjson"


class BadRequest(Exception):
    """A request that names a value the service does not take (answered 400)."""


def query_int(query, key, default, low, high):
    """The query's whole number `key` within [low, high]; BadRequest when it is anything else."""
    text = query.get(key)
    if text is None:
        return default
    if not re.fullmatch(r"-?[0-9]{1,9}", text) or not low <= int(text) <= high:
        raise BadRequest("%s must be a whole number from %d to %d" % (key, low, high))
    return int(text)


def same_origin_path(target):
    """True for a path on this service ("/kits?x=1"), false for anything a browser could
    take to another host: "//host", "/\\host", a scheme, whitespace or control characters
    (which URL parsers drop), also once percent-decoded."""
    if not isinstance(target, str) or not target.startswith("/"):
        return False
    decoded = target
    for _ in range(3):
        if (decoded.startswith("//") or "\\" in decoded
                or any(c.isspace() or ord(c) < 0x20 or ord(c) == 0x7F for c in decoded)):
            return False
        decoded = urllib.parse.unquote(decoded)
    parts = urllib.parse.urlsplit(target)
    return not parts.scheme and not parts.netloc


def loopback_target(target):
    """A path on this service, or an http URL on 127.0.0.1 or localhost (the second origin)."""
    if same_origin_path(target):
        return True
    if not isinstance(target, str) or "\\" in target or any(c.isspace() or ord(c) < 0x20 for c in target):
        return False
    parts = urllib.parse.urlsplit(target)
    return (parts.scheme in ("http", "https") and parts.hostname in ("127.0.0.1", "localhost")
            and not parts.username and not parts.password)


class Handler(BaseHTTPRequestHandler):
    server_version = "TessivaneContentService/1.0"
    protocol_version = "HTTP/1.0"
    # Bounds how long a request's line, headers or body may keep a thread waiting.
    timeout = SOCKET_TIMEOUT_SECONDS

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("content-service: " + (fmt % args) + "\n")

    # -- plumbing ---------------------------------------------------------------------------

    def base_url(self):
        host = self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_port
        return "http://" + host

    def absolute(self, url, host=None):
        if url.startswith("/"):
            base = "http://%s:%d" % (host, self.server.server_port) if host else self.base_url()
            return base + url
        return url

    def send_body(self, status, body, content_type="application/octet-stream", extra=None,
                  length=None, length_first=False):
        """Content-Length follows other headers: JUCE's curl path drops the first one."""
        if isinstance(body, str):
            body = body.encode("utf-8")
        try:
            phrase = HTTPStatus(status).phrase
        except ValueError:
            phrase = "Status"
        self.send_response_only(status, phrase)
        announced = str(len(body)) if length is None else length
        if length_first and announced != "none":
            self.send_header("Content-Length", announced)
        self.send_header("Server", self.version_string())
        self.send_header("Date", self.date_time_string())
        self.send_header("Content-Type", content_type)
        for key, value in (extra or {}).items():
            self.send_header(key, value)
        if not length_first and announced != "none":
            self.send_header("Content-Length", announced)
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def read_body(self, limit):
        """The request's body, when its announced length is at most `limit` (else ValueError)."""
        length = self.headers.get("Content-Length") or "0"
        if not re.fullmatch(r"[0-9]{1,9}", length) or int(length) > limit:
            raise ValueError("request body too large")
        return self.rfile.read(int(length)) if int(length) > 0 else b""

    def send_json(self, status, value):
        self.send_body(status, json.dumps(value), "application/json")

    def send_error_page(self, status, detail=""):
        phrase = HTTPStatus(status).phrase
        text = "<html><body><h1>%d %s</h1><p>%s</p></body></html>" % (status, phrase, detail)
        self.send_body(status, text, "text/html")

    def send_file(self, path):
        ext = os.path.splitext(path)[1].lower()
        with open(path, "rb") as f:
            data = f.read()
        self.send_body(200, data, CONTENT_TYPES.get(ext, "application/octet-stream"))

    # -- routing ----------------------------------------------------------------------------

    def do_HEAD(self):
        self.do_GET()

    def do_POST(self):
        self.do_GET()

    def host_is_ours(self):
        """Only the names this service is reached by locally, with its own port."""
        hosts = self.headers.get_all("Host") or []
        port = self.server.server_port
        return len(hosts) == 1 and hosts[0].lower() in ("127.0.0.1:%d" % port, "localhost:%d" % port)

    def do_GET(self):
        try:
            if not self.host_is_ours():
                return self.send_error_page(421, "This service answers only 127.0.0.1 and localhost.")
            parsed = urllib.parse.urlsplit(self.path)
            path = parsed.path
            query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
            testing = self.server.test_routes
            if testing and path.startswith("/_control/"):
                return self.control(path[len("/_control/"):])
            if testing:
                self.recorded = self.server.recorder.record(self.command, self.path, self.headers.get("Authorization"))
            if testing and path.startswith("/_test/"):
                return self.test_route(path[len("/_test/"):], query)
            if path == API_PREFIX or path.startswith(API_PREFIX + "/"):
                return self.api(path[len(API_PREFIX):])
            if path.startswith("/files/"):
                library = Library(self.server.content)
                found = library.resolve_file(path[len("/files/"):])
                if testing:
                    time.sleep(query_int(query, "delayMs", 0, 0, MAX_DELAY_MS) / 1000.0)
                return self.send_file(found) if found else self.send_error_page(404)
            return self.web(path)
        except BadRequest as e:
            return self.send_error_page(400, str(e))
        except (BrokenPipeError, ConnectionResetError, TimeoutError):
            pass

    def control(self, what):
        if what == "page-event":
            try:
                body = self.read_body(MAX_REQUEST_BODY)
                self.server.page_events.add(json.loads(body.decode("utf-8")), len(body))
            except ValueError:
                return self.send_error_page(400)
            return self.send_json(200, {"ok": True})
        if what == "page-events":
            return self.send_json(200, {"events": self.server.page_events.ordered()})
        if what == "page-events-reset":
            self.server.page_events.clear()
            return self.send_json(200, {"ok": True})
        if what == "requests":
            return self.send_json(200, {"requests": self.server.recorder.snapshot()})
        if what == "reset":
            self.server.recorder.clear()
            return self.send_json(200, {"ok": True})
        if what == "info":
            return self.send_json(200, self.server.info())
        if what == "stop":
            self.send_json(200, {"ok": True})
            stopping.set()
            return None
        return self.send_error_page(404)

    def web(self, path):
        if path in ("", "/") or any(path == p or path.startswith(p + "/") for p in PAGE_ROUTES):
            return self.send_page_file("index.html")
        if path == "/onboarding-video":
            return self.send_page_file("onboarding.html")
        if path.startswith("/page/") or path in ("/catalogue", "/account") or path.startswith("/account/"):
            return self.library_page_route(path)
        if path == "/plugin/version.json":
            library = Library(self.server.content)
            plugin = library.overrides.get("plugin")
            entry = {"version": "1.19.10", "url": self.base_url() + "/",
                     "minimumSupportedVersion": "1.0.0",
                     "releaseNotesUrl": self.base_url() + "/release-notes"}
            if isinstance(plugin, dict):
                entry.update(plugin)
            return self.send_json(200, {"macOS": entry})
        return self.send_error_page(404)

    def api(self, rest):
        library = Library(self.server.content)
        required = library.overrides.get("requiredToken")
        if isinstance(required, str) and self.headers.get("Authorization") != "Bearer " + required:
            return self.send_error_page(401, "Login required")

        parts = [urllib.parse.unquote(p) for p in rest.split("/")[1:]]
        if self.server.test_routes and len(parts) >= 2 and parts[0] in ("kits", "moods"):
            if parts[1] in PRESETS:
                return self.respond(PRESETS[parts[1]])
            if re.fullmatch(r"redirect-[0-9]+", parts[1]):
                return self.redirect_chain(self.redirect_count(parts[1][len("redirect-"):]), REDIRECT_END)

        if parts == ["plugin", "versions"]:
            return self.send_json(200, {
                "kitsVersion": [{"id": k, "version": library.kit_version(k)} for k in library.kits],
                "moodsVersion": [{"id": m, "version": library.mood_version(m)} for m in library.moods],
            })
        if len(parts) in (2, 3) and parts[0] == "kits":
            return self.kit_route(library, parts[1], parts[2] if len(parts) == 3 else None)
        if len(parts) == 3 and parts[0] == "moods":
            return self.mood_route(library, parts[1], parts[2])
        return self.send_error_page(404)

    def kit_route(self, library, kit_id, what):
        kit = library.kits.get(kit_id)
        if kit is None:
            return self.send_error_page(404, "No such set")
        extra = library.kit_overrides(kit_id)
        if what is None:
            record = {"id": kit_id, "name": kit["name"], "moodId": extra.get("moodId", kit["moodId"]),
                      "version": library.kit_version(kit_id)}
            demo = library.demos.get(kit["stem"]) or library.demos.get(kit_id)
            if "demoUrl" in extra:
                record["demoUrl"] = self.absolute(extra["demoUrl"])
            elif demo:
                record["demoUrl"] = self.absolute(library.file_url_path(demo))
            if isinstance(extra.get("record"), dict):
                record.update(extra["record"])
            return self.send_json(200, record)
        if what == "plugin":
            return self.send_body(200, read_text_file(kit["meta"]), "application/json")
        if what == "download":
            return self.send_file(kit["archive"])
        if what == "artwork":
            image = library.images.get(kit["stem"]) or library.images.get(kit_id)
            host = extra.get("artworkHost")
            if "artworkUrl" in extra:
                url = self.absolute(extra["artworkUrl"], host)
            elif image:
                url = self.absolute(library.file_url_path(image), host)
            else:
                return self.send_error_page(404, "No artwork")
            version = extra.get("artworkVersion", library.kit_version(kit_id))
            return self.send_json(200, {"artistArtworkUrl": url, "artistArtworkUrlVersion": version})
        return self.send_error_page(404)

    def mood_route(self, library, mood_id, what):
        if what == "kits":
            kit_ids = [k for k in library.kits
                       if library.kit_overrides(k).get("moodId", library.kits[k]["moodId"]) == mood_id]
            if mood_id not in library.moods and not kit_ids:
                return self.send_error_page(404, "No such mood")
            return self.send_json(200, {"data": [{"id": k} for k in kit_ids]})
        mood = library.moods.get(mood_id)
        if mood is None:
            return self.send_error_page(404, "No such mood")
        if what == "plugin":
            return self.send_body(200, read_text_file(mood["meta"]), "application/json")
        if what == "download":
            return self.send_file(mood["archive"])
        return self.send_error_page(404)

    # -- the library page -------------------------------------------------------------------

    def send_page_file(self, name):
        path = os.path.join(PAGE_FOLDER, name)
        if not os.path.isfile(path):
            return self.send_error_page(404)
        with open(path, "rb") as f:
            data = f.read()
        kind = PAGE_TYPES.get(os.path.splitext(name)[1], "application/octet-stream")
        return self.send_body(200, data, kind, extra={"Cache-Control": "no-cache"})

    def library_page_route(self, path):
        """The page's own files, its catalogue and a local account that takes any name."""
        if path == "/catalogue":
            return self.send_json(200, catalogue(Library(self.server.content)))
        if path.startswith("/page/moods/") and path.endswith("/picture"):
            picture = mood_picture(Library(self.server.content), urllib.parse.unquote(path[12:-8]))
            return self.send_body(200, picture, "image/png") if picture else self.send_error_page(404)
        if path.startswith("/page/fonts/") or path.startswith("/page/pictures/"):
            found = page_resource(path[len("/page/"):])
            return self.send_file(found) if found else self.send_error_page(404)
        if path.startswith("/page/"):
            name = path[len("/page/"):]
            if "/" in name or name.startswith("."):
                return self.send_error_page(404)
            return self.send_page_file(name)
        if path == "/account":
            name = self.server.sessions.get(session_token(self.headers.get("Cookie")))
            return self.send_json(200, {"signedIn": name is not None, "name": name or ""})
        if path == "/account/sign-in":
            return self.sign_in()
        if path == "/account/sign-out":
            expired = SESSION_COOKIE + "=; Max-Age=0; Path=/; SameSite=Lax"
            return self.send_body(200, json.dumps({"signedIn": False}), "application/json",
                                  extra={"Set-Cookie": expired})
        return self.send_error_page(404)

    def sign_in(self):
        """Any non-blank name signs in: POST {"name"}, or GET ?name=&next= for a plain link."""
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
        name = query.get("name")
        if self.command == "POST":
            try:
                body = json.loads(self.read_body(MAX_SIGN_IN_BODY).decode("utf-8") or "{}")
                name = body.get("name") if isinstance(body, dict) else None
            except ValueError:
                name = None
        name = name.strip()[:80] if isinstance(name, str) else ""
        if not name:
            return self.send_json(400, {"error": "Enter a name to sign in."})
        token = "local-" + secrets.token_hex(16)
        self.server.sessions.add(token, name)
        cookie = "%s=%s; Max-Age=31536000; Path=/; SameSite=Lax" % (SESSION_COOKIE, token)
        if self.command == "GET" and "next" in query:
            # Only a path of this service; anything that could leave it goes to the library.
            target = query["next"] if same_origin_path(query["next"]) else "/"
            return self.send_body(303, "", "text/plain", extra={"Set-Cookie": cookie, "Location": target})
        return self.send_body(200, json.dumps({"signedIn": True, "name": name, "token": token}),
                              "application/json", extra={"Set-Cookie": cookie})

    # -- test responses ---------------------------------------------------------------------

    def test_route(self, name, query):
        if name == "harness" or name.startswith("harness/"):
            with open(LIBRARY_PAGE, "rb") as f:
                return self.send_body(200, f.read(), "text/html; charset=utf-8")
        if name == "respond":
            return self.respond(query)
        if name == "redirect":
            target = query.get("to", "/_test/respond")
            if not loopback_target(target):
                raise BadRequest("to must be a path here or a URL on 127.0.0.1 or localhost")
            return self.redirect_chain(query_int(query, "n", 1, 0, MAX_REDIRECTS), target)
        if name in PRESETS:
            return self.respond(PRESETS[name])
        match = re.fullmatch(r"redirect-(\d{1,9})", name)
        if match:
            return self.redirect_chain(self.redirect_count(match.group(1)), REDIRECT_END)
        return self.send_error_page(404)

    @staticmethod
    def redirect_count(text):
        if not re.fullmatch(r"[0-9]{1,9}", text) or int(text) > MAX_REDIRECTS:
            raise BadRequest("at most %d redirects" % MAX_REDIRECTS)
        return int(text)

    def redirect_chain(self, count, target):
        """This response is the first of `count` redirects; the last one points at `target`."""
        if count <= 1:
            location = target
        else:
            location = "/_test/redirect?" + urllib.parse.urlencode({"n": count - 1, "to": target})
        self.send_body(302, "", "text/plain", extra={"Location": self.absolute(location)})

    def respond(self, q):
        wait = query_int(q, "waitMs", 0, 0, MAX_DELAY_MS) / 1000.0
        if wait > 0:
            stopping.wait(wait)
        if q.get("drop") == "1":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return None
        status = query_int(q, "status", 200, 100, 599)
        if "body" in q:
            body = q["body"].encode("utf-8")
        elif "size" in q:
            body = pattern_bytes(query_int(q, "size", 0, 0, MAX_RESPONSE_BYTES))
        elif status >= 400:
            try:
                phrase = HTTPStatus(status).phrase
            except ValueError:
                phrase = "Status"
            body = ("<html><body><h1>%d %s</h1></body></html>" % (status, phrase)).encode()
        else:
            body = b"OK"
        content_type = q.get("type", "application/octet-stream" if "size" in q else "text/html")
        length = q.get("length")
        cut = query_int(q, "cut", None, 0, MAX_RESPONSE_BYTES)
        stall_after = query_int(q, "stallAfter", None, 0, MAX_RESPONSE_BYTES)
        chunk = query_int(q, "chunk", 0, 0, MAX_RESPONSE_BYTES)
        delay = query_int(q, "delayMs", 0, 0, MAX_DELAY_MS) / 1000.0
        extra = {"WWW-Authenticate": 'Basic realm="library"'} if q.get("challenge") == "1" else None

        if cut is None and stall_after is None and chunk <= 0:
            return self.send_body(status, body, content_type, extra=extra, length=length,
                                  length_first=q.get("lengthFirst") == "1")

        # Streamed variants: headers first, then the body piece by piece.
        self.send_body(status, b"", content_type, extra=extra, length=length if length is not None else str(len(body)),
                       length_first=q.get("lengthFirst") == "1")
        limit = len(body) if cut is None else min(cut, len(body))
        if stall_after is not None:
            limit = min(limit, stall_after)
        step = chunk if chunk > 0 else limit
        sent = 0
        while sent < limit and not stopping.is_set():
            piece = body[sent:sent + max(step, 1)][: limit - sent]
            self.wfile.write(piece)
            self.wfile.flush()
            sent += len(piece)
            if delay > 0 and sent < limit:
                time.sleep(delay)
        if stall_after is not None:
            self.stall()
        # A cut body ends here: the handler returns and the connection closes.

    def stall(self):
        """Sends nothing more until the client gives up, the service stops or time runs out."""
        self.wfile.flush()
        # A test orders its steps by this: the client now waits inside the body.
        if getattr(self, "recorded", None) is not None:
            self.server.recorder.mark_stalled(self.recorded)
        self.connection.settimeout(0.2)
        end = time.monotonic() + MAX_STALL_SECONDS
        while time.monotonic() < end and not stopping.is_set():
            try:
                if self.connection.recv(1, socket.MSG_PEEK) == b"":
                    return
            except socket.timeout:
                continue
            except OSError:
                return
            time.sleep(0.2)

# -- the library page's catalogue and account ------------------------------------------------

PAGE_TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8",
              ".js": "text/javascript; charset=utf-8", ".svg": "image/svg+xml"}


def zip_text(path, name):
    try:
        with zipfile.ZipFile(path) as archive:
            return archive.read(name)
    except (OSError, KeyError, zipfile.BadZipFile, RuntimeError, ValueError):
        return None


def tempo_and_key(archive):
    """The set's tempo and key, read from its samples list (the most common of each)."""
    samples = None
    text = zip_text(archive, "samples.json")
    try:
        samples = json.loads(text.decode("utf-8")).get("samples") if text else None
    except (ValueError, AttributeError):
        samples = None
    tempos, keys = collections.Counter(), collections.Counter()
    for sample in samples if isinstance(samples, list) else []:
        if not isinstance(sample, dict):
            continue
        bpm = sample.get("bpm")
        if isinstance(bpm, (int, float)) and not isinstance(bpm, bool) and 0 < bpm < 1000:
            tempos[round(bpm)] += 1
        key = sample.get("key")
        if isinstance(key, dict) and isinstance(key.get("root"), str):
            quality = key.get("quality")
            keys[key["root"] + (" minor" if quality == "minor" else " major" if quality == "major" else "")] += 1
    return (tempos.most_common(1)[0][0] if tempos else None, keys.most_common(1)[0][0] if keys else None)


def text_or_none(value):
    return value if isinstance(value, str) and value.strip() else None


def catalogue(library):
    """Sets and moods with what the page shows of them; URLs are paths on this service."""
    moods = {}
    for mood_id, mood in library.moods.items():
        meta = read_json_file(mood["meta"]) or {}
        moods[mood_id] = {"id": mood_id, "name": text_or_none(meta.get("title")) or text_or_none(meta.get("name")) or mood_id,
                          "color": text_or_none(meta.get("colorPrimary")),
                          "pictureUrl": "/page/moods/%s/picture" % urllib.parse.quote(mood_id, safe=""),
                          "setIds": []}
    sets = []
    for kit_id, kit in sorted(library.kits.items(), key=lambda item: str(item[1]["name"]).lower()):
        meta = read_json_file(kit["meta"]) or {}
        extra = library.kit_overrides(kit_id).get("record")
        extra = extra if isinstance(extra, dict) else {}
        mood_id = library.kit_overrides(kit_id).get("moodId", kit["moodId"])
        image = library.images.get(kit["stem"]) or library.images.get(kit_id)
        tempo, key = tempo_and_key(kit["archive"])
        record = {"id": kit_id, "name": text_or_none(kit["name"]) or kit_id,
                  "artist": text_or_none(extra.get("artist", meta.get("artist"))),
                  "description": text_or_none(extra.get("description", meta.get("artistDescription"))),
                  "moodId": mood_id if isinstance(mood_id, str) else None,
                  "moodName": moods[mood_id]["name"] if mood_id in moods else None,
                  "tempo": tempo, "key": key,
                  "artworkUrl": library.file_url_path(image) if image else None,
                  "hasDemo": bool(library.demos.get(kit["stem"]) or library.demos.get(kit_id))}
        sets.append(record)
        if mood_id in moods:
            moods[mood_id]["setIds"].append(kit_id)
    return {"sets": sets, "moods": sorted(moods.values(), key=lambda m: m["name"].lower())}


def mood_picture(library, mood_id):
    mood = library.moods.get(mood_id)
    if mood is None:
        return None
    own = library.images.get(mood_id)
    if own:
        with open(own, "rb") as f:
            return f.read()
    return zip_text(mood["archive"], "background-artwork") or zip_text(mood["archive"], "foreground-artwork")


def page_resource(rel):
    """The project's own fonts and pictures, by file name only."""
    folder, _, name = rel.partition("/")
    if "/" in name or name.startswith(".") or not name:
        return None
    path = os.path.join(RESOURCES, folder, name)
    return path if os.path.isfile(path) else None


def session_token(cookie_header):
    for part in (cookie_header or "").split(";"):
        key, _, value = part.strip().partition("=")
        if key == SESSION_COOKIE:
            return value
    return None


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, content, verbose, test_routes, main=None, port=0, sessions=None):
        super().__init__(("127.0.0.1", port), Handler, bind_and_activate=False)
        try:
            self.bind_port(port)
            self.server_activate()
        except OSError:
            self.server_close()
            raise
        self.content = content
        self.verbose = verbose
        self.test_routes = test_routes
        # A second server (another origin) shares the first one's records.
        self.recorder = main.recorder if main else Recorder()
        self.page_events = main.page_events if main else PageEvents()
        # Sessions live as long as the service unless kept in a file: a cookie of an earlier
        # run signs nobody in.
        self.sessions = main.sessions if main else Sessions(sessions)
        self.main = main
        self.foreign = None
        # For tests, a bound socket that never listens: connecting to it is refused, and the
        # port stays ours so no one else takes it while tests use it.
        self.refused = None
        if test_routes and not main:
            self.refused = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.refused.bind(("127.0.0.1", 0))

    def bind_port(self, port):
        """The given port while no one else holds it, else a free one. The closed connections
        of an earlier run on it do not count: they are let go only when both that run and this
        one reuse addresses, so every run does."""
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if port:
            try:
                self.socket.bind(("127.0.0.1", port))
            except OSError:
                self.socket.close()
                self.socket = socket.socket(self.address_family, self.socket_type)
                self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                port = 0
        if not port:
            self.socket.bind(("127.0.0.1", 0))
        self.server_address = self.socket.getsockname()
        self.server_name, self.server_port = "127.0.0.1", self.server_address[1]

    def info(self):
        if self.main:
            return self.main.info()
        port = self.server_port
        foreign = self.foreign.server_port if self.foreign else 0
        return {"port": port, "refusedPort": self.refused.getsockname()[1] if self.refused else 0,
                "foreignPort": foreign,
                "apiBase": "http://127.0.0.1:%d%s" % (port, API_PREFIX),
                "webBase": "http://127.0.0.1:%d" % port,
                "foreignBase": "http://127.0.0.1:%d" % foreign if foreign else None}


def read_kept_port(path):
    try:
        with open(path) as f:
            text = f.read().strip()
    except OSError:
        return 0
    return int(text) if re.fullmatch(r"[0-9]{1,5}", text) and 1024 <= int(text) <= 65535 else 0


def write_atomically(path, text):
    temp = path + ".part"
    with open(os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(text)
    os.replace(temp, path)


def parent_alive(parent_pid, original_ppid):
    if os.getppid() != original_ppid:
        return False
    if parent_pid:
        try:
            os.kill(parent_pid, 0)
        except ProcessLookupError:
            return False
        except PermissionError:
            return True
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--content", required=True, help="content folder to serve")
    parser.add_argument("--port-file", help="file that receives the service's JSON info once it listens")
    parser.add_argument("--parent-pid", type=int, default=0,
                        help="stop when this process ends (default: the starting process)")
    parser.add_argument("--max-lifetime", type=float, default=3600.0,
                        help="seconds after which the service stops by itself")
    parser.add_argument("--keep-port", metavar="FILE",
                        help="serve on the port this file holds while it is free, else on a new one,"
                             " and write the port used back (an address that lasts from run to run)")
    parser.add_argument("--keep-sessions", metavar="FILE",
                        help="keep the page's sign-ins in this file, so they last from run to run")
    parser.add_argument("--test-routes", action="store_true",
                        help="for tests only: also serve /_test/ and /_control/, the failure modes,"
                             " a second origin and a refused port")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    original_ppid = os.getppid()
    parent_pid = args.parent_pid or original_ppid
    kept = read_kept_port(args.keep_port) if args.keep_port else 0
    server = Server(args.content, args.verbose, args.test_routes, port=kept, sessions=args.keep_sessions)
    if args.test_routes:
        server.foreign = Server(args.content, args.verbose, True, main=server)
    info = server.info()

    if args.keep_port and server.server_port != kept:
        write_atomically(args.keep_port, "%d\n" % server.server_port)
    if args.port_file:
        write_atomically(args.port_file, json.dumps(info))
    print(json.dumps(info), flush=True)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: stopping.set())

    servers = [each for each in (server, server.foreign) if each]
    for each in servers:
        threading.Thread(target=each.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    deadline = time.monotonic() + args.max_lifetime
    while not stopping.is_set():
        if time.monotonic() > deadline or not parent_alive(parent_pid, original_ppid):
            break
        stopping.wait(0.5)
    stopping.set()
    for each in servers:
        each.shutdown()
        each.server_close()
    if server.refused:
        server.refused.close()
    if args.port_file:
        try:
            os.remove(args.port_file)
        except OSError:
            pass


if __name__ == "__main__":
    main()
