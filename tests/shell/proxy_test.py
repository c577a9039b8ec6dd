#!/usr/bin/python3
"""A small HTTP proxy on 127.0.0.1 for the tests of the proxy settings.

CONNECT opens a tunnel (HTTPS through the proxy); a request in absolute form ("GET http://...")
is forwarded in origin form with "Connection: close" and its answer relayed. Only servers on
127.0.0.1 are reached; anything else gets 403. Each request line is appended to the journal.
Prints the port it listens on.
"""
import argparse
import socket
import socketserver
import sys
import threading
import urllib.parse

from service_test import servir


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--journal", required=True)
    p.add_argument("--tlscert")
    p.add_argument("--tlskey")
    return p.parse_args()


ARGS = parse()
VERROU = threading.Lock()


def noter(ligne):
    with VERROU, open(ARGS.journal, "a", encoding="utf-8") as f:
        f.write(ligne + "\n")


def relayer(source, cible):
    try:
        while True:
            donnees = source.recv(65536)
            if not donnees:
                break
            cible.sendall(donnees)
    except OSError:
        pass
    finally:
        try:
            cible.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Proxy(socketserver.StreamRequestHandler):
    def refuser(self, statut):
        self.wfile.write(b"HTTP/1.1 " + statut + b"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")

    def handle(self):
        ligne = self.rfile.readline(65536).decode("latin-1").rstrip("\r\n")
        if not ligne:
            return
        entetes = []
        while True:
            entete = self.rfile.readline(65536)
            if entete in (b"\r\n", b"\n", b""):
                break
            entetes.append(entete.decode("latin-1").rstrip("\r\n"))
        noter(ligne)
        methode, cible, version = ligne.split(" ", 2)
        if methode == "CONNECT":
            hote, _, port = cible.rpartition(":")
            self.tunnel(hote, int(port))
        else:
            self.transmettre(methode, cible, version, entetes)

    def connecter(self, hote, port):
        if hote != "127.0.0.1":
            self.refuser(b"403 Forbidden")
            return None
        try:
            return socket.create_connection((hote, port), timeout=10)
        except OSError:
            self.refuser(b"502 Bad Gateway")
            return None

    def tunnel(self, hote, port):
        amont = self.connecter(hote, port)
        if amont is None:
            return
        amont.settimeout(None)
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        retour = threading.Thread(target=relayer, args=(amont, self.connection), daemon=True)
        retour.start()
        relayer(self.connection, amont)
        retour.join()
        amont.close()

    def transmettre(self, methode, cible, version, entetes):
        adresse = urllib.parse.urlsplit(cible)
        if adresse.scheme != "http":
            return self.refuser(b"400 Bad Request")
        amont = self.connecter(adresse.hostname, adresse.port or 80)
        if amont is None:
            return
        amont.settimeout(None)
        chemin = adresse.path or "/"
        if adresse.query:
            chemin += "?" + adresse.query
        gardes = [e for e in entetes
                  if not e.lower().startswith(("proxy-", "connection:", "keep-alive:"))]
        requete = "\r\n".join([f"{methode} {chemin} {version}"] + gardes + ["Connection: close", "", ""])
        amont.sendall(requete.encode("latin-1"))
        # The answer goes back as it comes; the server closes the connection at its end.
        relayer(amont, self.connection)
        amont.close()


class Serveur(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    serveur = Serveur(("127.0.0.1", 0), Proxy)
    return servir(serveur, serveur.server_address[1])


if __name__ == "__main__":
    sys.exit(main())
