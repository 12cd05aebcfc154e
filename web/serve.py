"""Serves a folder on 127.0.0.1 with the headers that make the page cross-origin isolated
(so that the program may use threads), and prints the address. Port 0 picks a free one;
--not-isolated leaves the headers out, as a plain static server would. Only the folder's own
files are served: no listing of a folder, nothing a symbolic link leads to outside it; a
connection that sends nothing for a while is closed, and at most a bounded number are served
at once (the others wait to be taken).

    python3 serve.py FOLDER [PORT] [--not-isolated] [--idle-seconds N]
"""
import functools
import http.server
import os
import sys
import threading
import urllib.parse

IDLE_SECONDS = 10  # a connection silent this long is closed
MOST_CONNECTIONS = 64  # served at once, each on a thread of its own


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm", ".js": "text/javascript"}

    isolated = True
    timeout = IDLE_SECONDS

    def log_message(self, *args):
        pass  # no line per request

    def send_head(self):
        # A path the file system cannot hold (a NUL byte in it) is a bad request, not a crash.
        # The query and the fragment are the page's to read, whatever they hold.
        path = urllib.parse.urlsplit(self.path).path
        if "\0" in urllib.parse.unquote(path):
            self.send_error(400, "bad path")
            return None
        # Where the path leads, links followed, must be inside the folder; for a folder, the
        # index the handler below takes (index.html, or else index.htm) must be. A name the
        # file system cannot hold (a lone surrogate) is a bad request too.
        try:
            root = os.path.realpath(self.directory)
            real = os.path.realpath(self.translate_path(self.path))
            if os.path.isdir(real):
                for index in ("index.html", "index.htm"):
                    if os.path.isfile(os.path.join(real, index)):
                        real = os.path.realpath(os.path.join(real, index))
                        break
        except (ValueError, OSError):
            self.send_error(400, "bad path")
            return None
        if real != root and not real.startswith(root + os.sep):
            self.send_error(404, "File not found")
            return None
        return super().send_head()

    def list_directory(self, path):
        self.send_error(404, "File not found")
        return None

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


class BoundedServer(http.server.ThreadingHTTPServer):
    """A thread a connection, at most MOST_CONNECTIONS at once: the next waits to be accepted."""
    request_queue_size = 128

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.slots = threading.BoundedSemaphore(MOST_CONNECTIONS)

    def get_request(self):
        self.slots.acquire()
        try:
            return super().get_request()
        except BaseException:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()

    def process_request(self, request, client_address):
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.slots.release()
            raise


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--not-isolated"]
    IsolatedHandler.isolated = "--not-isolated" not in sys.argv
    if "--idle-seconds" in arguments:
        at = arguments.index("--idle-seconds")
        IsolatedHandler.timeout = float(arguments[at + 1])
        del arguments[at:at + 2]
    folder = arguments[0]
    port = int(arguments[1]) if len(arguments) > 1 else 8000
    handler = functools.partial(IsolatedHandler, directory=folder)
    server = BoundedServer(("127.0.0.1", port), handler)
    print(f"fractal-tree: serving {folder} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
