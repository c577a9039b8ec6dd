#!/usr/bin/python3
"""A small POP3 or IMAP4 server on 127.0.0.1 for the mailbox tests, plain or over TLS.

Prints the port it listens on, then serves one user. Every command received is appended to the
journal file (passwords masked), so that tests can tell what the client did.
"""
import argparse
import socketserver
import ssl
import sys


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--protocole", choices=["pop3", "imap"], required=True)
    p.add_argument("--utilisateur", default="suivi")
    p.add_argument("--motdepasse", default="secret")
    p.add_argument("--tlscert")
    p.add_argument("--tlskey")
    p.add_argument("--journal", required=True)
    p.add_argument("--sans-inbox", action="store_true")
    return p.parse_args()


ARGS = parse()


def noter(ligne):
    with open(ARGS.journal, "a", encoding="utf-8") as f:
        f.write(ligne + "\n")


class Gestion(socketserver.StreamRequestHandler):
    def envoyer(self, texte):
        self.wfile.write((texte + "\r\n").encode())
        self.wfile.flush()

    def lignes(self):
        while True:
            ligne = self.rfile.readline()
            if not ligne:
                return
            yield ligne.decode(errors="replace").rstrip("\r\n")

    def handle(self):
        if ARGS.tlscert:
            contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            contexte.load_cert_chain(ARGS.tlscert, ARGS.tlskey)
            try:
                self.request = contexte.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError) as e:
                noter("TLS-REFUSE " + str(e))
                return
            self.rfile = self.request.makefile("rb")
            self.wfile = self.request.makefile("wb")
        if ARGS.protocole == "pop3":
            self.pop3()
        else:
            self.imap()

    def pop3(self):
        self.envoyer("+OK ready")
        utilisateur = None
        for ligne in self.lignes():
            mots = ligne.split(" ")
            commande = mots[0].upper()
            noter("PASS ****" if commande == "PASS" else ligne)
            if commande == "CAPA":
                self.envoyer("+OK\r\nUSER\r\n.")
            elif commande == "USER":
                utilisateur = " ".join(mots[1:])
                self.envoyer("+OK")
            elif commande == "PASS":
                if utilisateur == ARGS.utilisateur and " ".join(mots[1:]) == ARGS.motdepasse:
                    self.envoyer("+OK logged in")
                else:
                    self.envoyer("-ERR authentication failed")
            elif commande in ("NOOP", "STAT"):
                self.envoyer("+OK 0 0")
            elif commande == "LIST":
                self.envoyer("+OK\r\n.")
            elif commande == "QUIT":
                self.envoyer("+OK bye")
                return
            else:
                self.envoyer("-ERR unknown command")

    def imap(self):
        self.envoyer("* OK IMAP4rev1 ready")
        connecte = False
        for ligne in self.lignes():
            mots = ligne.split(" ")
            if len(mots) < 2:
                self.envoyer("* BAD missing tag")
                continue
            tag, commande = mots[0], mots[1].upper()
            noter(tag + " LOGIN ****" if commande == "LOGIN" else ligne)
            if commande == "CAPABILITY":
                self.envoyer("* CAPABILITY IMAP4rev1")
                self.envoyer(tag + " OK CAPABILITY completed")
            elif commande == "LOGIN":
                valeurs = [m.strip('"') for m in mots[2:4]]
                if valeurs == [ARGS.utilisateur, ARGS.motdepasse]:
                    connecte = True
                    self.envoyer(tag + " OK LOGIN completed")
                else:
                    self.envoyer(tag + " NO [AUTHENTICATIONFAILED] invalid credentials")
            elif commande in ("SELECT", "EXAMINE"):
                if not connecte:
                    self.envoyer(tag + " BAD not logged in")
                elif ARGS.sans_inbox or len(mots) < 3 or mots[2].strip('"').upper() != "INBOX":
                    self.envoyer(tag + " NO [NONEXISTENT] no such mailbox")
                else:
                    self.envoyer("* 0 EXISTS")
                    self.envoyer("* 0 RECENT")
                    self.envoyer("* FLAGS (\\Seen \\Deleted)")
                    mode = "READ-ONLY" if commande == "EXAMINE" else "READ-WRITE"
                    self.envoyer(tag + " OK [" + mode + "] " + commande + " completed")
            elif commande in ("NOOP", "EXPUNGE", "CLOSE"):
                self.envoyer(tag + " OK " + commande + " completed")
            elif commande == "LOGOUT":
                self.envoyer("* BYE")
                self.envoyer(tag + " OK LOGOUT completed")
                return
            else:
                self.envoyer(tag + " BAD unknown command")


class Serveur(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    serveur = Serveur(("127.0.0.1", 0), Gestion)
    print(serveur.server_address[1], flush=True)
    try:
        serveur.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
