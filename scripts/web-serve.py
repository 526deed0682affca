#!/usr/bin/env python3
"""Serves the built page (build-web/site) on http://127.0.0.1:8080.

Usage: web-serve.py [SITE] [--port PORT] [--quiet]

Static files only, with the types browsers insist on for WebAssembly and
modules, and with the page's own Content-Security-Policy (read from its
index.html) sent as a header too: a worker takes its policy from the
header that comes with it, not from the page.
"""
import argparse
import functools
import http.server
import re
import sys
from pathlib import Path

TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".css": "text/css",
    ".html": "text/html; charset=utf-8",
    ".png": "image/png",
}


def page_policy(site):
    html = (site / "index.html").read_text(encoding="utf-8")
    found = re.search(r'http-equiv="Content-Security-Policy"\s+content="([^"]+)"', html)
    if not found:
        sys.exit(f"{site}/index.html names no Content-Security-Policy")
    return found.group(1)


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    policy = ""
    quiet = False

    def end_headers(self):
        self.send_header("Content-Security-Policy", self.policy)
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description="Serve the built page on 127.0.0.1")
    parser.add_argument("site", nargs="?", default="build-web/site")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    site = Path(args.site).resolve()
    SiteHandler.policy = page_policy(site)
    SiteHandler.quiet = args.quiet
    handler = functools.partial(SiteHandler, directory=str(site))
    with http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler) as server:
        print(f"Serving {site} on http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C ends)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
