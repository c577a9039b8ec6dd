"""Loopback FTP and HTTP servers over one folder, for the web-copy test: pyftpdlib with one account
whose home is the folder, and a plain HTTP server of the same folder. Prints "PORTS <ftp> <http>"
once both listen; ends when its standard input closes."""
import argparse
import functools
import http.server
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--dossier", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
args = parser.parse_args()

autorisations = DummyAuthorizer()
autorisations.add_user(args.user, args.password, args.dossier, perm="elradfmw")
FTPHandler.authorizer = autorisations
FTPHandler.passive_ports = None
ftp = FTPServer(("127.0.0.1", 0), FTPHandler)

class Silencieux(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a):
        pass

web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Silencieux, directory=args.dossier))
threading.Thread(target=web.serve_forever, daemon=True).start()
threading.Thread(target=ftp.serve_forever, kwargs={"handle_exit": False}, daemon=True).start()
print("PORTS %d %d" % (ftp.address[1], web.server_address[1]), flush=True)
sys.stdin.read()
ftp.close_all()
web.shutdown()
