"""Maildir SMTP handler for the sending client's tests: refuses recipients whose local part starts
with "inconnu" the way a real server refuses an unknown user."""
from aiosmtpd.handlers import Mailbox


class BoiteTest(Mailbox):
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@", 1)[0].lower().startswith("inconnu"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"
