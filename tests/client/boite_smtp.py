"""Maildir SMTP handler for the sending client's tests: refuses recipients whose local part starts
with "inconnu" the way a real server refuses an unknown user. Options give the limits of hosted
servers: a connection closed after a number of mails (with a 421, without a word at the next MAIL,
or at once after the last reply), on every connection or only on the first ones to send a mail,
PIPELINING and SMTPUTF8 offered; a delay before each mail's reply makes a campaign last. A stall
holds the first mail to one address at a chosen point for good (RCPT unanswered, its content no
longer read part-way, or its content and end taken and stored but unanswered) and says so in a
file, so that a test can kill the client there; or until a file appears, when the test lets it go on.
Each connection's number of mails can be recorded, to count the sessions that carried none."""
import asyncio
import os
import socket

from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP


class Arret:
    """Where the first mail to `adresse` stalls, and the file that says it did."""

    def __init__(self, point=None, adresse="", note="", fin=""):
        self.point = point
        self.adresse = adresse.lower()
        self.note = note
        self.fin = fin
        self.fait = False

    def prendre(self, point, adresses):
        if self.fait or point != self.point or self.adresse not in (a.lower() for a in adresses):
            return False
        self.fait = True
        return True

    async def tenir(self):
        with open(self.note, "w", encoding="utf-8") as f:
            f.write(self.point + " " + self.adresse + "\n")
        # Cancelled when the client's connection goes.
        if not self.fin:
            await asyncio.sleep(3600)
        while not os.path.exists(self.fin):
            await asyncio.sleep(0.02)


class SmtpArrets(SMTP):
    """Stops reading a mail's content part-way when the handler's stall says so; writes "+" when a
    connection comes and, once it is gone, the number of mails it carried."""

    def noter_session(self, ligne):
        if self.event_handler.sessions:
            with open(self.event_handler.sessions, "a", encoding="utf-8") as f:
                f.write(ligne + "\n")

    def connection_made(self, transport):
        super().connection_made(transport)
        self.noter_session("+")

    def connection_lost(self, error):
        self.noter_session("%d" % getattr(self.session, "mails", 0))
        super().connection_lost(error)

    async def smtp_DATA(self, arg):
        if self.event_handler.arret.prendre("data", self.envelope.rcpt_tos):
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.readexactly(4096)
            await self.event_handler.arret.tenir()
            return
        await super().smtp_DATA(arg)


class BoiteTest(Mailbox):
    def __init__(self, maildir, fermer_apres=0, fermeture="421", pipelining=False, connexions_fermees=0,
                 delai_ms=0, arret=None, sessions=""):
        super().__init__(maildir)
        self.sessions = sessions
        self.arret = arret or Arret()
        self.delai_ms = delai_ms
        self.fermer_apres = fermer_apres
        self.fermeture = fermeture
        self.pipelining = pipelining
        # 0: every connection; else only the first ones to send a MAIL.
        self.connexions_fermees = connexions_fermees
        self.connexions_vues = 0

    def limitee(self, session):
        if not hasattr(session, "limitee"):
            self.connexions_vues += 1
            session.limitee = not self.connexions_fermees or self.connexions_vues <= self.connexions_fermees
        return self.fermer_apres and session.limitee

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.pipelining:
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.limitee(session) and getattr(session, "mails", 0) >= self.fermer_apres:
            if self.fermeture == "421":
                # Sent, then the connection goes: what is pipelined after MAIL stays unanswered.
                server.loop.call_soon(server.transport.close)
                return "421 4.7.0 Too many mails on one connection, closing"
            server.transport.abort()
            return "250 OK"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.arret.prendre("rcpt", [address]):
            await self.arret.tenir()
        if address.split("@", 1)[0].lower().startswith("inconnu"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.delai_ms:
            await asyncio.sleep(self.delai_ms / 1000)
        reponse = await super().handle_DATA(server, session, envelope)
        if self.arret.prendre("end", envelope.rcpt_tos):
            await self.arret.tenir()
        session.mails = getattr(session, "mails", 0) + 1
        if self.limitee(session) and self.fermeture == "after-data" and session.mails >= self.fermer_apres:
            server.loop.call_soon(server.transport.close)
        return reponse

    def prepare_message(self, session, envelope):
        message = super().prepare_message(session, envelope)
        message["X-Smtputf8"] = "yes" if envelope.smtp_utf8 else "no"
        return message


if __name__ == "__main__":
    # python3 boite_smtp.py <maildir> [options]: listens on a port of its choosing on 127.0.0.1 and
    # prints "PORT <n>" first, so that no test guesses a free port.
    import argparse
    import sys

    parser = argparse.ArgumentParser()
    parser.add_argument("maildir")
    parser.add_argument("--close-after", type=int, default=0, help="mails per connection")
    parser.add_argument("--close-how", choices=["421", "reset", "after-data"], default="421")
    parser.add_argument("--closing-connections", type=int, default=0,
                        help="only the first connections to send a mail close (0: all)")
    parser.add_argument("--pipelining", action="store_true")
    parser.add_argument("--smtputf8", action="store_true")
    parser.add_argument("--delay-ms", type=int, default=0, help="wait before answering each mail's data")
    parser.add_argument("--stall-at", choices=["rcpt", "data", "end"],
                        help="where the first mail to --stall-for stalls for good")
    parser.add_argument("--stall-for", default="", help="the address whose first mail stalls")
    parser.add_argument("--stall-note", default="", help="the file written once the stall is reached")
    parser.add_argument("--stall-until", default="", help="the file whose creation ends the stall")
    parser.add_argument("--sessions", default="", help="the file that gets each connection's mail count")
    args = parser.parse_args()

    async def main():
        handler = BoiteTest(args.maildir, args.close_after, args.close_how, args.pipelining,
                            args.closing_connections, args.delay_ms,
                            Arret(args.stall_at, args.stall_for, args.stall_note, args.stall_until),
                            args.sessions)
        loop = asyncio.get_running_loop()
        ecoute = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if args.stall_at == "data":
            # A small fixed window: what the client wrote beyond it waits in its own buffer.
            ecoute.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        ecoute.bind(("127.0.0.1", 0))
        server = await loop.create_server(
            lambda: SmtpArrets(handler, enable_SMTPUTF8=args.smtputf8), sock=ecoute)
        print("PORT", server.sockets[0].getsockname()[1], flush=True)
        async with server:
            await server.serve_forever()

    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
