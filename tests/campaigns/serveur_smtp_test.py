"""A loopback SMTP server for the sender's tests: aiosmtpd storing mails in a Maildir, with the
refusals, AUTH and STARTTLS a test asks for. Prints "PORT <n>" once it listens."""
import argparse
import asyncio
import ssl
import sys

from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import SMTP, AuthResult

parser = argparse.ArgumentParser()
parser.add_argument("--maildir", required=True)
parser.add_argument("--refuse", action="append", default=[], help="recipient refused with 550 5.1.1")
parser.add_argument("--refuse-from", action="append", default=[], help="sender refused with 553 5.7.1")
parser.add_argument("--reset-at-mail", action="store_true", help="drop the connection on MAIL, unanswered")
parser.add_argument("--reset-at-mail-after", type=int, default=0,
                    help="drop a connection on MAIL, unanswered, once it has carried this many mails")
parser.add_argument("--refuse-content", action="append", default=[],
                    help="recipient whose mail is refused with 554 5.7.1 once its content is read")
parser.add_argument("--silent-after-data", action="append", default=[],
                    help="recipient whose mail is read but never answered")
parser.add_argument("--user")
parser.add_argument("--password")
parser.add_argument("--tlscert")
parser.add_argument("--tlskey")
parser.add_argument("--smtps", action="store_true", help="TLS from the first byte instead of STARTTLS")
parser.add_argument("--pipelining", action="store_true",
                    help="offer PIPELINING; each mail tells whether RCPT and DATA came with MAIL")
parser.add_argument("--smtputf8", action="store_true", help="offer SMTPUTF8 (RFC 6531)")
parser.add_argument("--reply-to-mail", help="this line, as it stands, answers MAIL")
parser.add_argument("--reply-to-rcpt", help="this line, as it stands, answers RCPT")
parser.add_argument("--endless-reply", choices=["lines", "line", "slow"],
                    help="the first command named by --endless-at gets a reply that never ends: "
                         "endless 250- lines, one line without its end, or a 250- line every 0.1 s")
parser.add_argument("--endless-at", choices=["EHLO", "MAIL"], default="EHLO")
args = parser.parse_args()
endless_sent = False


async def endless_reply(server, verb):
    """Sends a reply that never ends, as fast as the client reads it, until the client leaves."""
    global endless_sent
    if args.endless_reply is None or args.endless_at != verb or endless_sent:
        return
    endless_sent = True
    writer = server._writer
    pause = 0
    if args.endless_reply == "lines":
        chunk = (b"250-" + b"x" * 70 + b"\r\n") * 200
    elif args.endless_reply == "slow":
        chunk, pause = b"250-slow\r\n", 0.1
    else:
        writer.write(b"250 ")
        chunk = b"x" * 16384
    try:
        while True:
            writer.write(chunk)
            await writer.drain()
            if pause:
                await asyncio.sleep(pause)
    except (ConnectionError, OSError):
        pass
    # The connection is gone: aiosmtpd cancels this handler.
    await asyncio.sleep(3600)


class Handler(Mailbox):
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        await endless_reply(server, "EHLO")
        if args.pipelining:
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        # What the client sent after MAIL without waiting for its reply.
        session.pipelined = len(getattr(server._reader, "_buffer", b"")) > 0
        mails = getattr(session, "mails", 0)
        await endless_reply(server, "MAIL")
        if args.reset_at_mail or (args.reset_at_mail_after and mails >= args.reset_at_mail_after):
            server.transport.abort()
            return "250 OK"
        if args.reply_to_mail is not None:
            return args.reply_to_mail
        if address.lower() in (a.lower() for a in args.refuse_from):
            return "553 5.7.1 <%s>: Sender address rejected: not owned by user" % address
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if args.reply_to_rcpt is not None:
            envelope.rcpt_tos.append(address)
            return args.reply_to_rcpt
        if address.lower() in (a.lower() for a in args.refuse):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown in local recipient table" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(a.lower() in (s.lower() for s in args.silent_after_data) for a in envelope.rcpt_tos):
            await asyncio.sleep(3600)
        if any(a.lower() in (s.lower() for s in args.refuse_content) for a in envelope.rcpt_tos):
            return "554 5.7.1 Message rejected as spam"
        session.mails = getattr(session, "mails", 0) + 1
        return await super().handle_DATA(server, session, envelope)

    def prepare_message(self, session, envelope):
        message = super().prepare_message(session, envelope)
        message["X-TLS"] = "yes" if session.ssl or args.smtps else "no"
        message["X-Auth"] = session.auth_data.login.decode() if session.authenticated else "none"
        message["X-Pipelined"] = "yes" if getattr(session, "pipelined", False) else "no"
        message["X-Smtputf8"] = "yes" if envelope.smtp_utf8 else "no"
        return message


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == args.user.encode() and auth_data.password == args.password.encode()
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


async def main():
    handler = Handler(args.maildir)
    context = None
    if args.tlscert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tlscert, args.tlskey)
    options = {"tls_context": None if args.smtps else context, "hostname": "test.local",
               "enable_SMTPUTF8": args.smtputf8}
    if args.user:
        options.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, **options), "127.0.0.1", 0,
                                      ssl=context if args.smtps else None)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


try:
    asyncio.run(main())
except KeyboardInterrupt:
    sys.exit(0)
