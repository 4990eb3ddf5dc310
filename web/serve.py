#!/usr/bin/python3
"""Serves Bravik's page from a folder on http://127.0.0.1:PORT for scripts/run --web.

localhost is a secure context, as WebHID and service workers need. The page is served
cross-origin isolated (COOP/COEP headers), which gives it a fine performance.now() for pacing the
transfer, and never from the HTTP cache, so that a new build shows at the next reload.

Only regular files whose real path (symlinks resolved) lies inside the folder are served; a
folder's URL serves its index.html, never a listing. A connection that sends nothing for
IDLE_TIMEOUT seconds is closed, and at most MAX_CONNECTIONS are served at once: the others wait
in the listen queue. A problem at start (usage, PORT, the folder, the port) ends it with one line
on stderr and a non-zero status; Ctrl-C stops it quietly.
Usage: serve.py FOLDER [PORT]   (PORT 8080 by default; 0 lets the system choose)
"""
import email.utils
import http
import http.server
import mimetypes
import os
import shutil
import socketserver
import stat
import sys
import threading
import urllib.parse

HOST = "127.0.0.1"
DEFAULT_PORT = 8080
IDLE_TIMEOUT = 5  # seconds a connection may keep the server waiting for its next bytes
MAX_CONNECTIONS = 32
LISTEN_QUEUE = 64  # room for the connections that wait for a free handler
INDEX = "index.html"
# The types a browser insists on (module workers, streaming wasm compilation, the manifest);
# every other suffix is looked up in Python's table.
MIME_TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".webmanifest": "application/manifest+json",
}
USAGE_STATUS = 2
FAILURE_STATUS = 1


class StartError(Exception):
    """A problem that keeps the server from starting, with the status it exits with."""

    def __init__(self, message, status=FAILURE_STATUS):
        super().__init__(message)
        self.status = status


def url_segments(raw_path):
    """The decoded segments of a request path, or None for a path that names nothing we serve.

    '..' is refused outright rather than resolved, and an empty segment ('//') is dropped so that
    no segment can start an absolute path."""
    path = raw_path.split("?", 1)[0].split("#", 1)[0]
    if not path.startswith("/"):
        return None
    segments = []
    for part in path.split("/"):
        segment = urllib.parse.unquote(part)
        if segment in ("", "."):
            continue
        if segment == ".." or "/" in segment or "\0" in segment:
            return None
        segments.append(segment)
    return segments


def inside(root, real):
    return real == root or real.startswith(root + os.sep)


def content_type(name):
    suffix = os.path.splitext(name)[1].lower()
    if suffix in MIME_TYPES:
        return MIME_TYPES[suffix]
    return mimetypes.guess_type(name)[0] or "application/octet-stream"


class Handler(http.server.BaseHTTPRequestHandler):
    """GET and HEAD of the site's regular files; 404 for anything else the folder does not hold."""

    server_version = "BravikServe"
    # StreamRequestHandler puts this on the socket: every read and write waits at most this long.
    timeout = IDLE_TIMEOUT

    def do_GET(self):
        self.respond(send_body=True)

    def do_HEAD(self):
        self.respond(send_body=False)

    def respond(self, send_body):
        segments = url_segments(self.path)
        if segments is None:
            self.send_error(http.HTTPStatus.NOT_FOUND)
            return
        root = self.server.root
        real = os.path.realpath(os.path.join(root, *segments))
        asks_folder = self.path.split("?", 1)[0].endswith("/")
        # The type follows the name asked for, not that of a symlink's target.
        name = segments[-1] if segments else INDEX
        if inside(root, real) and os.path.isdir(real):
            if not asks_folder:
                self.redirect_to_folder(segments, os.path.join(real, INDEX))
                return
            real = os.path.realpath(os.path.join(real, INDEX))
            name = INDEX
        elif asks_folder and segments:
            self.send_error(http.HTTPStatus.NOT_FOUND)
            return
        opened = self.open_inside(root, real)
        if opened is None:
            self.send_error(http.HTTPStatus.NOT_FOUND)
            return
        with opened:
            self.send_file(opened, content_type(name), send_body)

    def redirect_to_folder(self, segments, index):
        """A folder's URL without its '/' would resolve the index's relative links one level up."""
        opened = self.open_inside(self.server.root, os.path.realpath(index))
        if opened is None:
            self.send_error(http.HTTPStatus.NOT_FOUND)
            return
        opened.close()
        # Built from the checked segments, never from the raw path, so it cannot point elsewhere.
        location = "/" + "/".join(urllib.parse.quote(s) for s in segments) + "/"
        self.send_response(http.HTTPStatus.MOVED_PERMANENTLY)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    @staticmethod
    def open_inside(root, real):
        """The open regular file at the resolved path `real`, or None if it lies outside `root`,
        is no regular file or cannot be opened. O_NONBLOCK keeps a FIFO from holding the thread;
        O_NOFOLLOW refuses a symlink put in its place since it was resolved."""
        if not inside(root, real):
            return None
        flags = os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_NOFOLLOW", 0)
        try:
            fd = os.open(real, flags | getattr(os, "O_BINARY", 0))
        except OSError:
            return None
        file = os.fdopen(fd, "rb")
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            file.close()
            return None
        return file

    def send_file(self, file, mime, send_body):
        status = os.fstat(file.fileno())
        if self.not_modified_since(status.st_mtime):
            self.send_response(http.HTTPStatus.NOT_MODIFIED)
            self.end_headers()
            return
        self.send_response(http.HTTPStatus.OK)
        self.send_header("Content-Type", mime)
        self.send_header("Content-Length", str(status.st_size))
        self.send_header("Last-Modified", self.date_time_string(status.st_mtime))
        self.end_headers()
        if send_body:
            shutil.copyfileobj(file, self.wfile)

    def not_modified_since(self, mtime):
        """True when the browser's copy (If-Modified-Since) is as new as the file: no-cache makes
        it ask at every load, and an unchanged file then costs no body."""
        header = self.headers.get("If-Modified-Since")
        if not header or self.headers.get("If-None-Match"):
            return False
        try:
            since = email.utils.parsedate_to_datetime(header)
        except (TypeError, ValueError, IndexError, OverflowError):
            return False
        return since.tzinfo is not None and int(mtime) <= since.timestamp()

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """One thread per connection, at most MAX_CONNECTIONS at once."""

    # Ctrl-C neither waits for the connections still open nor joins their threads.
    daemon_threads = True
    block_on_close = False
    request_queue_size = LISTEN_QUEUE

    def __init__(self, root, port):
        self.root = root
        self._slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        super().__init__((HOST, port), Handler)

    def server_bind(self):
        # HTTPServer's own looks the host's name up, which can wait on DNS; we know it.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def process_request(self, request, client_address):
        # Waiting here leaves further connections in the listen queue until a handler is free.
        self._slots.acquire()
        try:
            super().process_request(request, client_address)
        except BaseException:
            self._slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self._slots.release()

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, OSError):
            # A browser that drops a connection is no fault of the server: one line, no trace.
            sys.stderr.write(f"serve.py: {client_address[0]}:{client_address[1]}: {error}\n")
            return
        super().handle_error(request, client_address)


def parse_arguments(arguments):
    """The folder's real path and the port; StartError for a wrong call or a folder we cannot
    read."""
    if not 1 <= len(arguments) <= 2:
        raise StartError("usage: serve.py FOLDER [PORT]", USAGE_STATUS)
    folder = arguments[0]
    port = DEFAULT_PORT
    if len(arguments) == 2:
        if not (arguments[1].isascii() and arguments[1].isdigit()) or int(arguments[1]) > 65535:
            raise StartError(
                f"serve.py: PORT must be a number from 0 to 65535, not '{arguments[1]}'",
                USAGE_STATUS)
        port = int(arguments[1])
    try:
        os.listdir(folder)
        if not os.access(folder, os.R_OK | os.X_OK):
            raise PermissionError(0, "Permission denied")
    except OSError as error:
        raise StartError(f"serve.py: cannot serve the folder {folder}: {error.strerror}")
    return os.path.realpath(folder), port


def main():
    try:
        root, port = parse_arguments(sys.argv[1:])
        try:
            server = Server(root, port)
        except OSError as error:
            raise StartError(f"serve.py: cannot listen on {HOST}:{port}: {error.strerror}")
        with server:
            # The port the system bound, which PORT 0 leaves to it.
            print(f"Bravik's page: http://{HOST}:{server.server_port}/  (Ctrl-C stops)",
                  flush=True)
            server.serve_forever()
    except StartError as error:
        print(error, file=sys.stderr)
        sys.exit(error.status)
    except KeyboardInterrupt:
        pass  # Ctrl-C is how it is meant to stop


if __name__ == "__main__":
    main()
