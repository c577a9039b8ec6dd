"""FTP server for the online-copy tests: python3 serveur_ftp_test.py <folder> <user> <password>
[permissions] (pyftpdlib's letters; all by default). Listens on a port of its choosing on 127.0.0.1
and prints "PORT <n>" first."""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm=sys.argv[4] if len(sys.argv) > 4 else "elradfmwMT")
FTPHandler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print("PORT", server.socket.getsockname()[1], flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    sys.exit(0)
