#!/usr/bin/env python3
"""The local content service as a web page or another program on this machine meets it, and
the run's address kept from one run to the next. Only 127.0.0.1; the service serves a scratch
folder."""

import http.client
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVICE = os.path.join(ROOT, "tools", "content-service", "content_service.py")
LIBRARY_SERVICE_SH = os.path.join(ROOT, "scripts", "library-service.sh")
sys.path.insert(0, os.path.dirname(SERVICE))
sys.dont_write_bytecode = True  # nothing written into the checkout
import content_service  # noqa: E402  (its limits)

API = "/sampleinstrument/api/v1"


def wait_for(condition, seconds=30.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


class Service:
    """The service started for one test: `with Service(folder, "--test-routes") as s:`."""

    def __init__(self, folder, *options):
        self.folder = folder
        self.options = options

    def __enter__(self):
        self.port_file = tempfile.mktemp(dir=self.folder, suffix=".json")
        os.makedirs(os.path.join(self.folder, "content"), exist_ok=True)
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--content", os.path.join(self.folder, "content"),
             "--port-file", self.port_file, "--max-lifetime", "300", *self.options],
            stdout=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(self.port_file) or self.process.poll() is not None):
            raise AssertionError("the service did not start")
        with open(self.port_file) as f:
            self.info = json.load(f)
        self.port = self.info["port"]
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(30)

    def request(self, path, method="GET", host="default", headers=None, body=None, port=None):
        """(status, headers, body); host None sends no Host header, a list sends each."""
        port = port or self.port
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            hosts = ["127.0.0.1:%d" % port] if host == "default" else [] if host is None else \
                host if isinstance(host, list) else [host]
            for each in hosts:
                connection.putheader("Host", each)
            for key, value in (headers or {}).items():
                connection.putheader(key, value)
            if body is not None and "Content-Length" not in (headers or {}):
                connection.putheader("Content-Length", str(len(body)))
            connection.endheaders(body)
            response = connection.getresponse()
            return response.status, response, response.read()
        finally:
            connection.close()

    def status(self, path, **kwargs):
        return self.request(path, **kwargs)[0]


class ServiceTestCase(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="content-service-test-")
        self.addCleanup(shutil.rmtree, self.scratch, True)


# Routes a test or a page could use to stop the service, read its records or make it answer
# anything; with the option each one answers.
TEST_AND_CONTROL_ROUTES = [
    ("/_control/info", 200),
    ("/_control/requests", 200),
    ("/_control/page-events", 200),
    ("/_control/reset", 200),
    ("/_test/harness", 200),
    ("/_test/respond?size=10", 200),
    ("/_test/redirect?n=1&to=/", 302),
    ("/_test/status-500", 500),
    (API + "/kits/status-500", 500),
    (API + "/moods/redirect-5", 302),
    ("/_control/stop", 200),  # last: with the option it stops the service
]


class TestAndControlRoutes(ServiceTestCase):
    def test_absent_without_the_option(self):
        with Service(self.scratch) as service:
            for path, _ in TEST_AND_CONTROL_ROUTES:
                with self.subTest(path=path):
                    self.assertEqual(service.status(path), 404)
            self.assertEqual(service.status("/_control/page-event", method="POST", body=b"{}"), 404)
            # Still serving: nothing above stopped it.
            self.assertEqual(service.status("/catalogue"), 200)
            self.assertIsNone(service.process.poll())
            self.assertEqual((service.info["foreignPort"], service.info["refusedPort"]), (0, 0))

    def test_present_with_the_option(self):
        with Service(self.scratch, "--test-routes") as service:
            for path, status in TEST_AND_CONTROL_ROUTES:
                with self.subTest(path=path):
                    self.assertEqual(service.status(path), status)
            self.assertEqual(service.process.wait(30), 0)


class ForeignHost(ServiceTestCase):
    def test_only_its_own_names_are_answered(self):
        with Service(self.scratch, "--test-routes") as service:
            port = service.port
            refused = [
                "evil.example:%d" % port,
                "127.0.0.1.evil.example:%d" % port,
                "localhost.evil.example:%d" % port,
                "127.0.0.1",
                "localhost",
                "127.0.0.1:%d" % service.info["foreignPort"],
                "127.0.0.1:%d0" % port,
                "[::1]:%d" % port,
                "",
                None,
                ["127.0.0.1:%d" % port, "evil.example:%d" % port],
            ]
            routes = ["/", "/kits", "/catalogue", "/account", "/account/sign-in?name=x&next=/",
                      API + "/plugin/versions", "/files/x", "/_test/respond", "/_control/requests",
                      "/_control/stop"]
            for host in refused:
                for path in routes:
                    with self.subTest(host=host, path=path):
                        self.assertEqual(service.status(path, host=host), 421)
            self.assertEqual(service.status("/_control/page-event", method="POST", body=b"{}",
                                            host="evil.example:%d" % port), 421)
            for host in ("127.0.0.1:%d" % port, "localhost:%d" % port, "LOCALHOST:%d" % port):
                with self.subTest(host=host):
                    self.assertEqual(service.status("/catalogue", host=host), 200)
            # The second origin answers to its own port only.
            foreign = service.info["foreignPort"]
            self.assertEqual(service.status("/catalogue", port=foreign), 200)
            self.assertEqual(service.status("/catalogue", port=foreign, host="127.0.0.1:%d" % port), 421)
            # A refused request is not recorded (the two origins share one record).
            requests = json.loads(service.request("/_control/requests")[2])["requests"]
            self.assertEqual([r["path"] for r in requests], ["/catalogue"] * 4)
            self.assertIsNone(service.process.poll())


class SignInNext(ServiceTestCase):
    def test_next_stays_on_the_service(self):
        cases = [
            # (next as sent in the query, where the sign-in sends the browser)
            ("%2F", "/"),
            ("%2Fkits%2Fabc%3Fmood%3D1%23top", "/kits/abc?mood=1#top"),
            ("/library/", "/library/"),
            ("/%5Cevil.example/", "/"),
            ("%2F%5Cevil.example%2F", "/"),
            ("%5C%5Cevil.example", "/"),
            ("//evil.example", "/"),
            ("%2F%2Fevil.example", "/"),
            ("/%2F/evil.example", "/"),
            ("%252F%252Fevil.example", "/"),
            ("/%252F/evil.example", "/"),
            ("/%255Cevil.example", "/"),
            ("http://evil.example/", "/"),
            ("https:evil.example", "/"),
            ("javascript:alert(1)", "/"),
            ("evil.example", "/"),
            ("/%09/evil.example", "/"),
            ("/%0A/evil.example", "/"),
            ("%20//evil.example", "/"),
            ("/ /evil.example", "/"),
            ("/%E3%80%80/evil.example", "/"),
        ]
        with Service(self.scratch) as service:
            for sent, expected in cases:
                with self.subTest(next=sent):
                    status, response, _ = service.request("/account/sign-in?name=Kim&next=" + sent.replace(" ", "%20"))
                    self.assertEqual(status, 303)
                    self.assertEqual(response.getheader("Location"), expected)
                    self.assertIn("tessivane-session=", response.getheader("Set-Cookie"))

    def test_test_redirect_stays_on_loopback(self):
        with Service(self.scratch, "--test-routes") as service:
            foreign = "http://127.0.0.1:%d/x" % service.info["foreignPort"]
            for target, location in (("%2Fcatalogue", "http://127.0.0.1:%d/catalogue" % service.port),
                                     (foreign, foreign),
                                     ("http%3A%2F%2Flocalhost%3A1%2F", "http://localhost:1/")):
                with self.subTest(to=target):
                    status, response, _ = service.request("/_test/redirect?n=1&to=" + target)
                    self.assertEqual((status, response.getheader("Location")), (302, location))
            for target in ("http://evil.example/", "//evil.example/", "/%5Cevil.example",
                           "http://127.0.0.1@evil.example/", "http://evil.example\\@127.0.0.1/",
                           "ftp://127.0.0.1/", "javascript:alert(1)"):
                with self.subTest(to=target):
                    query = "n=1&to=" + target.replace("\\", "%5C")
                    self.assertEqual(service.status("/_test/redirect?" + query), 400)


class Limits(ServiceTestCase):
    def test_sizes_above_the_cap_are_refused(self):
        top = content_service.MAX_RESPONSE_BYTES
        with Service(self.scratch, "--test-routes") as service:
            for query in ("size=%d" % (top + 1), "size=99999999999999999999", "size=-1", "size=1e9",
                          "size=10&chunk=%d" % (top + 1), "size=10&cut=%d" % (top + 1),
                          "size=10&stallAfter=%d" % (top + 1),
                          "delayMs=%d" % (content_service.MAX_DELAY_MS + 1), "status=99999",
                          "status=" + "9" * 5000):
                with self.subTest(query=query):
                    self.assertEqual(service.status("/_test/respond?" + query), 400)
            too_many = content_service.MAX_REDIRECTS + 1
            for path, status in (("/_test/redirect?n=%d" % too_many, 400),
                                 ("/_test/redirect-%d" % too_many, 400),
                                 (API + "/kits/redirect-%d" % too_many, 400),
                                 (API + "/kits/redirect-" + "9" * 5000, 400),
                                 ("/_test/redirect-" + "9" * 5000, 404),
                                 ("/files/x?delayMs=%d" % (content_service.MAX_DELAY_MS + 1), 400)):
                with self.subTest(path=path[:40]):
                    self.assertEqual(service.status(path), status)
            # Within the caps it answers as before.
            status, _, body = service.request("/_test/respond?size=70000")
            self.assertEqual((status, body), (200, bytes((i * 7 + 3) & 0xFF for i in range(70000))))
            self.assertEqual(service.status("/_test/redirect?n=%d" % content_service.MAX_REDIRECTS), 302)
            self.assertIsNone(service.process.poll())

    def test_request_bodies_above_the_cap_are_not_read(self):
        with Service(self.scratch, "--test-routes") as service:
            # The body is never sent: an answer shows the service did not wait for it.
            huge = {"Content-Length": str(10 ** 12)}
            self.assertEqual(service.status("/account/sign-in", method="POST", headers=huge, body=b""), 400)
            self.assertEqual(service.status("/_control/page-event", method="POST", headers=huge, body=b""), 400)
            over = {"Content-Length": str(content_service.MAX_REQUEST_BODY + 1)}
            self.assertEqual(service.status("/_control/page-event", method="POST", headers=over, body=b""), 400)
            self.assertEqual(json.loads(service.request("/_control/page-events")[2])["events"], [])
            status, _, body = service.request("/account/sign-in", method="POST", body=b'{"name": "Kim"}')
            self.assertEqual((status, json.loads(body)["name"]), (200, "Kim"))


class TestResponses(ServiceTestCase):
    def test_a_challenge_asks_for_a_password_only_when_asked(self):
        with Service(self.scratch, "--test-routes") as service:
            for query, expected in (("status=401&challenge=1", 'Basic realm="library"'), ("status=401", None),
                                    ("status=401&challenge=1&chunk=10&size=20", 'Basic realm="library"')):
                with self.subTest(query=query):
                    status, response, _ = service.request("/_test/respond?" + query)
                    self.assertEqual((status, response.getheader("WWW-Authenticate")), (401, expected))

    def test_the_record_tells_when_an_answer_holds_back_its_body(self):
        with Service(self.scratch, "--test-routes") as service:
            def records():
                return {r["path"]: r["stalled"] for r in json.loads(service.request("/_control/requests")[2])["requests"]}

            self.assertEqual(service.status("/_test/respond?size=10"), 200)
            for path in ("/_test/respond?size=100&stallAfter=10", API + "/kits/stall-body"):
                with self.subTest(path=path):
                    connection = http.client.HTTPConnection("127.0.0.1", service.port, timeout=30)
                    try:
                        connection.request("GET", path)
                        response = connection.getresponse()
                        first = response.read(10)
                        self.assertEqual(len(first), 10)
                        # Marked once the bytes before the stall are out.
                        self.assertTrue(wait_for(lambda: records().get(path)), records())
                    finally:
                        connection.close()
            self.assertFalse(records()["/_test/respond?size=10"])


class KeptSessions(ServiceTestCase):
    def sign_in_then_ask(self, *options):
        """The page's cookie from one service, shown to a second one started the same way."""
        with Service(self.scratch, *options) as first:
            response = first.request("/account/sign-in", method="POST", body=b'{"name": "Kim"}')[1]
            cookie = response.getheader("Set-Cookie").split(";")[0]
        with Service(self.scratch, *options) as second:
            return json.loads(second.request("/account", headers={"Cookie": cookie})[2])

    def test_a_sign_in_lasts_only_when_kept(self):
        kept = os.path.join(self.scratch, "sessions.json")
        self.assertEqual(self.sign_in_then_ask("--keep-sessions", kept), {"signedIn": True, "name": "Kim"})
        self.assertEqual(self.sign_in_then_ask(), {"signedIn": False, "name": ""})


class RunAddress(ServiceTestCase):
    """The run command's service (scripts/library-service.sh) started as run.sh starts it."""

    def setUp(self):
        super().setUp()
        self.run_dir = os.path.join(self.scratch, "run")
        os.makedirs(os.path.join(self.scratch, "content"))

    def run_once(self, while_running=None):
        """One run: the service starts with a shell that stays until told; returns its web base."""
        script = 'source "$1"; start_library_service "$2" "$3" $$ || exit 1; echo "$LIBRARY_WEB_BASE"; read _'
        shell = subprocess.Popen(["bash", "-c", script, "run", LIBRARY_SERVICE_SH, self.run_dir,
                                  os.path.join(self.scratch, "content")],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            base = shell.stdout.readline().strip()
            self.assertTrue(base.startswith("http://127.0.0.1:"), base)
            port = int(base.rsplit(":", 1)[1])
            # It serves, and a closed connection is left behind for the next run to meet.
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            connection.request("GET", "/catalogue")
            self.assertEqual(connection.getresponse().status, 200)
            connection.close()
            if while_running:
                while_running(port)
        finally:
            shell.communicate("\n", timeout=30)
        # The run is over when the service has gone (it removes its address file).
        info = os.path.join(self.run_dir, "content-service.json")
        self.assertTrue(wait_for(lambda: not os.path.exists(info)), "the service outlived its run")
        return base

    def kept_port(self):
        with open(os.path.join(self.run_dir, "library-port")) as f:
            return int(f.read())

    def test_two_runs_keep_the_address(self):
        first = self.run_once()
        self.assertEqual(self.run_once(), first)
        self.assertEqual(self.kept_port(), int(first.rsplit(":", 1)[1]))

    def test_a_port_held_by_another_program_gives_a_new_one(self):
        first = self.run_once()
        holder = socket.socket()
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", int(first.rsplit(":", 1)[1])))
        holder.listen()
        try:
            second = self.run_once()
        finally:
            holder.close()
        self.assertNotEqual(second, first)
        self.assertEqual(self.kept_port(), int(second.rsplit(":", 1)[1]))
        # The next run keeps the new address.
        self.assertEqual(self.run_once(), second)

    def test_an_unreadable_kept_port_gives_a_new_one(self):
        os.makedirs(self.run_dir)
        for text in ("", "not a port", "80", "99999", "-1", "4" * 5000):
            with self.subTest(text=text[:20]):
                with open(os.path.join(self.run_dir, "library-port"), "w") as f:
                    f.write(text)
                base = self.run_once()
                self.assertEqual(self.kept_port(), int(base.rsplit(":", 1)[1]))


if __name__ == "__main__":
    unittest.main()
