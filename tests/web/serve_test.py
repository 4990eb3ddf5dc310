#!/usr/bin/python3
"""Tests of web/serve.py, the local server of scripts/run --web, run as a real process on port 0.

Each server serves a small site in a temp folder, beside a folder outside it that holds a secret,
and is spoken to over real sockets. No browser. Accepts and ignores --cli and --site, as every
suite that scripts/test runs does.
"""
import http.client
import importlib.util
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402  (its main(): the arguments every page suite takes)

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "serve.py")
HANG_GUARD = 30  # seconds; a bound on waiting, never a measure of speed
ADDRESS = re.compile(r"http://127\.0\.0\.1:(\d+)/")
SECRET = b"outside-secret-0E8F310D"
ISOLATION_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cache-Control": "no-cache",
}


def load_serve():
    """serve.py as a module, for the limits it promises (its timeout, its number of handlers)."""
    sys.dont_write_bytecode = True  # no __pycache__ beside the server
    spec = importlib.util.spec_from_file_location("serve", SERVE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


serve = load_serve()


def with_default_sigint():
    # A test runner started in the background inherits an ignored SIGINT, which Python then keeps
    # ignored; the server is meant for a terminal, where Ctrl-C reaches it.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def make_site(top):
    """top/site (the served folder) and top/outside, reached from the site only by symlinks."""
    site, outside = os.path.join(top, "site"), os.path.join(top, "outside")
    files = {
        "site/index.html": b"<p>page</p>",
        "site/app.js": b"// app\n",
        "site/core.wasm": b"\0asm\1\0\0\0",
        "site/manifest.webmanifest": b"{}",
        "site/sub/index.html": b"<p>sub</p>",
        "site/noindex/listed.txt": b"only by name",
        "outside/secret.txt": SECRET,
    }
    for name, data in files.items():
        path = os.path.join(top, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(data)
    os.symlink(os.path.join(outside, "secret.txt"), os.path.join(site, "leak"))
    os.symlink(outside, os.path.join(site, "outdir"))
    os.symlink("index.html", os.path.join(site, "home.html"))  # inside: served
    os.mkfifo(os.path.join(site, "fifo"))
    return site, outside


class ServerProcess:
    """web/serve.py started on port 0; its stderr goes to a file, so that its log never fills a
    pipe nobody reads."""

    def __init__(self, folder, top):
        self.stderr_path = os.path.join(top, "stderr-%d.txt" % time.monotonic_ns())
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(
                [sys.executable, SERVE, folder, "0"], stdout=subprocess.PIPE, stderr=stderr,
                preexec_fn=with_default_sigint)
        ready, _, _ = select.select([self.process.stdout], [], [], HANG_GUARD)
        line = self.process.stdout.readline().decode() if ready else ""
        found = ADDRESS.search(line)
        if not found:
            self.process.kill()
            raise AssertionError("serve.py printed no address: %r" % line)
        self.port = int(found.group(1))

    def get(self, path, method="GET"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=HANG_GUARD)
        try:
            connection.request(method, path)
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def stop(self):
        """SIGINT, as Ctrl-C sends; the exit status and what it wrote on stderr."""
        self.process.send_signal(signal.SIGINT)
        try:
            status = self.process.wait(HANG_GUARD)
        finally:
            self.process.kill()
            self.process.stdout.close()
        with open(self.stderr_path, encoding="utf-8", errors="replace") as stderr:
            return status, stderr.read()

    def threads(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            return int(re.search(r"^Threads:\s*(\d+)", status.read(), re.M).group(1))


class ServingTest(unittest.TestCase):
    """One server for the requests that leave it as it was."""

    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.TemporaryDirectory(prefix="bravik-serve-")
        cls.site, cls.outside = make_site(cls.top.name)
        cls.server = ServerProcess(cls.site, cls.top.name)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.top.cleanup()

    def test_site_files_are_served_with_their_type_and_headers(self):
        cases = [
            ("/", "text/html", b"<p>page</p>"),
            ("/index.html?v=2", "text/html", b"<p>page</p>"),
            ("/home.html", "text/html", b"<p>page</p>"),
            ("/sub/", "text/html", b"<p>sub</p>"),
            ("/app.js", "text/javascript", b"// app\n"),
            ("/core.wasm", "application/wasm", b"\0asm\1\0\0\0"),
            ("/manifest.webmanifest", "application/manifest+json", b"{}"),
        ]
        for path, mime, body in cases:
            with self.subTest(path=path):
                response, data = self.server.get(path)
                self.assertEqual((response.status, response.getheader("Content-Type"), data),
                                 (200, mime, body))
                for name, value in ISOLATION_HEADERS.items():
                    self.assertEqual(response.getheader(name), value, name)

    def test_a_folder_without_its_slash_is_sent_to_it(self):
        response, _ = self.server.get("/sub")
        self.assertEqual((response.status, response.getheader("Location")), (301, "/sub/"))

    def test_nothing_outside_the_folder_and_no_listing(self):
        outside_path = os.path.join(self.outside, "secret.txt")
        # Raw request paths, sent as written (http.client resolves no '..').
        paths = [
            "/leak",                                # symlink to a file outside
            "/outdir/secret.txt",                   # through a symlink to a folder outside
            "/outdir/", "/outdir",
            "/../outside/secret.txt",
            "/sub/../../outside/secret.txt",
            "/%2e%2e/outside/secret.txt",
            "/%2E%2E%2Foutside%2Fsecret.txt",
            "/.%2e/outside/secret.txt",
            "/" + outside_path,                     # '//' and an absolute path
            "/%2F" + outside_path.lstrip("/"),
            "/noindex/", "/noindex",                # a folder without index.html: no listing
            "/fifo",                                # no regular file: refused, not waited on
            "/index.html/",
            "/index.html%00.js",
        ]
        for path in paths:
            with self.subTest(path=path):
                response, data = self.server.get(path)
                self.assertIn(response.status, (403, 404))
                self.assertNotIn(SECRET, data)
                self.assertNotIn(b"listed.txt", data)

    def test_an_idle_connection_is_closed(self):
        with socket.create_connection(("127.0.0.1", self.server.port)) as idle:
            idle.settimeout(serve.IDLE_TIMEOUT + HANG_GUARD)
            try:
                self.assertEqual(idle.recv(1), b"")
            except ConnectionResetError:
                pass  # closed as well, only less politely
        # The server goes on serving.
        self.assertEqual(self.server.get("/")[0].status, 200)


class StartAndStopTest(unittest.TestCase):
    def setUp(self):
        top = tempfile.TemporaryDirectory(prefix="bravik-serve-")
        self.addCleanup(top.cleanup)
        self.top = top.name
        self.site, _ = make_site(self.top)

    def run_serve(self, *arguments):
        result = subprocess.run([sys.executable, SERVE, *arguments], capture_output=True,
                                text=True, timeout=HANG_GUARD, preexec_fn=with_default_sigint)
        return result.returncode, result.stdout, result.stderr

    def test_a_problem_at_start_is_one_line_and_a_failure(self):
        taken = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(taken.close)
        taken_port = str(taken.getsockname()[1])
        missing = os.path.join(self.top, "missing")
        a_file = os.path.join(self.site, "index.html")
        cases = [
            ("taken port", [self.site, taken_port], taken_port),
            ("missing folder", [missing, "0"], missing),
            ("a file, no folder", [a_file, "0"], a_file),
            ("PORT not a number", [self.site, "eighty"], "eighty"),
            ("PORT too large", [self.site, "65536"], "65536"),
            ("PORT negative", [self.site, "-1"], "-1"),
            ("no folder", [], "usage"),
            ("one argument too many", [self.site, "0", "1"], "usage"),
        ]
        if os.geteuid() != 0:  # root reads any folder
            unreadable = os.path.join(self.top, "unreadable")
            os.mkdir(unreadable, 0)
            cases.append(("unreadable folder", [unreadable, "0"], unreadable))
        for name, arguments, named in cases:
            with self.subTest(name):
                status, stdout, stderr = self.run_serve(*arguments)
                self.assertNotEqual(status, 0)
                self.assertEqual(stdout, "")
                self.assertEqual(len(stderr.splitlines()), 1, stderr)
                self.assertIn(named, stderr)

    @unittest.skipUnless(os.path.exists("/proc/self/status"), "counts threads in /proc")
    def test_idle_connections_hold_a_bounded_number_of_threads_and_ctrl_c_still_stops(self):
        server = ServerProcess(self.site, self.top)
        # More idle connections than handlers, fewer than the listen queue takes on top.
        idle = [socket.create_connection(("127.0.0.1", server.port), timeout=HANG_GUARD)
                for _ in range(serve.MAX_CONNECTIONS + serve.LISTEN_QUEUE // 2)]
        try:
            limit = serve.MAX_CONNECTIONS + 1  # the handlers and the main thread
            deadline = time.monotonic() + HANG_GUARD
            while server.threads() < limit and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(server.threads(), limit, "every handler busy")
            time.sleep(0.5)  # room for any thread beyond the limit to show
            self.assertLessEqual(server.threads(), limit)
            status, stderr = server.stop()
        finally:
            for connection in idle:
                connection.close()
        self.assertEqual(status, 0)
        self.assertNotIn("Traceback", stderr)


if __name__ == "__main__":
    harness.main(__doc__)
