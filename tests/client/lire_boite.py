"""Prints every mail of a Maildir as a standard parser sees it, as one JSON list."""
import email
import email.policy
import json
import mailbox
import sys

result = []
for key, raw in mailbox.Maildir(sys.argv[1], factory=None).iteritems():
    data = raw.as_bytes()
    msg = email.message_from_bytes(data, policy=email.policy.default)
    defects = [type(d).__name__ for d in msg.defects]
    parts = []
    for part in msg.walk():
        defects += [type(d).__name__ for d in part.defects]
        entry = {"type": part.get_content_type()}
        if not part.is_multipart():
            entry["filename"] = part.get_filename()
            entry["cid"] = part.get("content-id")
            entry["disposition"] = part.get_content_disposition()
            payload = part.get_payload(decode=True) or b""
            entry["size"] = len(payload)
            if part.get_content_maintype() == "text":
                entry["text"] = part.get_content()
        parts.append(entry)
    result.append({
        "to": str(msg.get("X-RcptTo", "")),
        "toHeader": str(msg.get("To", "")),
        "smtputf8": str(msg.get("X-Smtputf8", "")),
        "peer": str(msg.get("X-Peer", "")),
        "from": str(msg.get("From", "")),
        "subject": str(msg.get("Subject", "")),
        "type": msg.get_content_type(),
        "defects": defects,
        "parts": parts,
    })
json.dump(result, sys.stdout)
