"""Serves a folder on 127.0.0.1 with the headers that make the page cross-origin isolated
(so that the program may use threads), and prints the address. Port 0 picks a free one;
--not-isolated leaves the headers out, as a plain static server would.

    python3 serve.py FOLDER [PORT] [--not-isolated]
"""
import functools
import http.server
import sys
import urllib.parse


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm", ".js": "text/javascript"}

    isolated = True

    def log_message(self, *args):
        pass  # no line per request

    def send_head(self):
        # A path the file system cannot hold (a NUL byte in it) is a bad request, not a crash.
        # The query and the fragment are the page's to read, whatever they hold.
        path = urllib.parse.urlsplit(self.path).path
        if "\0" in urllib.parse.unquote(path):
            self.send_error(400, "bad path")
            return None
        return super().send_head()

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()


def main():
    arguments = [argument for argument in sys.argv[1:] if argument != "--not-isolated"]
    IsolatedHandler.isolated = "--not-isolated" not in sys.argv
    folder = arguments[0]
    port = int(arguments[1]) if len(arguments) > 1 else 8000
    handler = functools.partial(IsolatedHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    print(f"fractal-tree: serving {folder} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
