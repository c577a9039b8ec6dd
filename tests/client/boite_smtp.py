"""Maildir SMTP handler for the sending client's tests: refuses recipients whose local part starts
with "inconnu" the way a real server refuses an unknown user."""
from aiosmtpd.handlers import Mailbox


class BoiteTest(Mailbox):
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@", 1)[0].lower().startswith("inconnu"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"


if __name__ == "__main__":
    # python3 boite_smtp.py <maildir>: listens on a port of its choosing on 127.0.0.1 and prints
    # "PORT <n>" first, so that no test guesses a free port.
    import asyncio
    import sys

    from aiosmtpd.smtp import SMTP

    async def main():
        handler = BoiteTest(sys.argv[1])
        loop = asyncio.get_running_loop()
        server = await loop.create_server(lambda: SMTP(handler), "127.0.0.1", 0)
        print("PORT", server.sockets[0].getsockname()[1], flush=True)
        async with server:
            await server.serve_forever()

    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
