#!/usr/bin/python3
"""An HTTP (or HTTPS) server on 127.0.0.1 for the download tests.

Serves the files of a folder. A path with a folder named "nolength" answers HEAD without a
Content-Length, "short" answers GET with one byte less than the file (and announces it), "slow"
sends slowly, "drip" sends one byte a second, "silent" never answers (the connection stays open
until the client leaves); that folder is then taken out of the path ("/slow/a" serves "/a", and
so does "/silent/a"). Every request line is appended to the journal. Prints the port it listens
on.
"""
import argparse
import http.server
import os
import ssl
import sys
import time
import urllib.parse

from service_test import servir


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--racine", required=True)
    p.add_argument("--journal", required=True)
    p.add_argument("--tlscert")
    p.add_argument("--tlskey")
    return p.parse_args()


ARGS = parse()


class Gestion(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def noter(self):
        with open(ARGS.journal, "a", encoding="utf-8") as f:
            f.write(self.command + " " + self.path + "\n")

    def fichier(self):
        chemin = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        mode = ""
        segments = chemin.split("/")
        for nom in ("nolength", "short", "slow", "drip", "silent"):
            if nom in segments[:-1]:
                mode = nom
                segments.remove(nom)
                break
        chemin = "/".join(segments)
        local = os.path.join(ARGS.racine, chemin.lstrip("/"))
        if not os.path.isfile(local):
            return mode, None
        with open(local, "rb") as f:
            return mode, f.read()

    def introuvable(self):
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def attendre_depart(self):
        """Answers nothing; returns once the client has closed the connection."""
        self.close_connection = True
        try:
            while self.rfile.read(1):
                pass
        except OSError:
            pass

    def do_HEAD(self):
        self.noter()
        mode, contenu = self.fichier()
        if mode == "silent":
            return self.attendre_depart()
        if contenu is None:
            return self.introuvable()
        self.send_response(200)
        if mode != "nolength":
            self.send_header("Content-Length", str(len(contenu)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

    def do_GET(self):
        self.noter()
        mode, contenu = self.fichier()
        if mode == "silent":
            return self.attendre_depart()
        if contenu is None:
            return self.introuvable()
        if mode == "short":
            contenu = contenu[:-1]
        self.send_response(200)
        self.send_header("Content-Length", str(len(contenu)))
        self.end_headers()
        if mode == "drip":
            try:
                for i in range(len(contenu)):
                    self.wfile.write(contenu[i:i + 1])
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                self.close_connection = True
        elif mode == "slow":
            for i in range(0, len(contenu), 65536):
                self.wfile.write(contenu[i:i + 65536])
                self.wfile.flush()
                time.sleep(0.05)
        else:
            self.wfile.write(contenu)


def main():
    serveur = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Gestion)
    serveur.daemon_threads = True
    if ARGS.tlscert:
        contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexte.load_cert_chain(ARGS.tlscert, ARGS.tlskey)
        serveur.socket = contexte.wrap_socket(serveur.socket, server_side=True)
    return servir(serveur, serveur.server_address[1])


if __name__ == "__main__":
    sys.exit(main())
