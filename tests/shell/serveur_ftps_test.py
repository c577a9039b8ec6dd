#!/usr/bin/python3
"""An FTP server over TLS from the first byte ("ftps://") on 127.0.0.1 for the FTP test of the
settings: user "depot", password "secret", files under --racine, data channels protected as the
client asks. Prints the port it listens on; every command is appended to the journal.
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

from service_test import servir


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--journal", required=True)
    p.add_argument("--racine", required=True)
    p.add_argument("--tlscert", required=True)
    p.add_argument("--tlskey", required=True)
    return p.parse_args()


ARGS = parse()


class DonneesTls(TLS_DTPHandler):
    """A client may start the data channel's handshake before it sends the transfer command:
    that is not a disconnection."""

    def readable(self):
        return self._ssl_accepting or super().readable()


class Implicite(TLS_FTPHandler):
    """TLS starts with the connection; the greeting follows the handshake."""

    def handle(self):
        self.secure_connection(self.ssl_context)

    def handle_ssl_established(self):
        TLS_FTPHandler.handle(self)

    def on_login(self, username):
        self.noter("LOGIN " + username)

    def pre_process_command(self, line, cmd, arg):
        self.noter(cmd)
        return super().pre_process_command(line, cmd, arg)

    @staticmethod
    def noter(texte):
        with open(ARGS.journal, "a", encoding="utf-8") as f:
            f.write(texte + "\n")


def main():
    autorisations = DummyAuthorizer()
    autorisations.add_user("depot", "secret", ARGS.racine, perm="elradfmwMT")
    Implicite.authorizer = autorisations
    Implicite.dtp_handler = DonneesTls
    Implicite.certfile = ARGS.tlscert
    Implicite.keyfile = ARGS.tlskey
    serveur = FTPServer(("127.0.0.1", 0), Implicite)
    return servir(serveur, serveur.socket.getsockname()[1])


if __name__ == "__main__":
    sys.exit(main())
