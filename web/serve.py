#!/usr/bin/env python3
"""Serves the built site on 127.0.0.1 with the headers a static host should send.

    serve.py SITE_DIR PORT [--check]   (--check: only whether the port can be had)

Every response: Cache-Control: no-cache (the browser asks again each time, and a
file that did not change comes back as 304), and the three headers that isolate
the page from other sites, so that it may run threads.
"""
import errno
import http.server
import sys

HEADERS = {
    'Cache-Control': 'no-cache',
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.webmanifest': 'application/manifest+json'}

    def end_headers(self):
        for name, value in HEADERS.items():
            self.send_header(name, value)
        super().end_headers()


def main():
    site, port_text = sys.argv[1], sys.argv[2]
    if not port_text.isdigit() or not 1 <= int(port_text) <= 65535:
        sys.exit(f'web.sh: "{port_text}" is not a port: give a number from 1 to 65535, as in ./web.sh 8080')
    port = int(port_text)
    handler = lambda *args, **kwargs: Handler(*args, directory=site, **kwargs)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            sys.exit(f'web.sh: port {port} is taken: another program listens there. '
                     f'Choose another, as in ./web.sh {port + 1 if port < 65535 else 8080} or PORT={port + 1 if port < 65535 else 8080} ./web.sh')
        if e.errno == errno.EACCES:
            sys.exit(f'web.sh: port {port} needs privileges this user lacks: choose one from 1024 up, as in ./web.sh 8080')
        raise
    if '--check' in sys.argv[3:]:
        server.server_close()
        return
    print(f'QUORVELIXAN: http://127.0.0.1:{port}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
