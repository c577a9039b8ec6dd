"""Reads one mail on stdin and prints what a standard parser sees in it, as JSON."""
import base64
import email
import email.policy
import json
import sys

data = sys.stdin.buffer.read()
msg = email.message_from_bytes(data, policy=email.policy.default)
defects = []


def note(where, items):
    for d in items:
        defects.append(f"{where}: {type(d).__name__}: {d}")


def address(name):
    header = msg[name]
    if header is None:
        return None
    note(name, header.defects)
    addresses = header.addresses
    if len(addresses) != 1:
        return {"count": len(addresses)}
    return {"name": addresses[0].display_name, "addr": addresses[0].addr_spec}


def describe(part, path):
    note(path, part.defects)
    for key, value in part.items():
        note(f"{path}/{key}", getattr(value, "defects", ()))
    node = {"type": part.get_content_type(), "params": {k: v for k, v in part.get_params() or []}}
    if part.is_multipart():
        node["children"] = [describe(p, f"{path}/{i}") for i, p in enumerate(part.iter_parts())]
        return node
    node["charset"] = part.get_content_charset()
    node["cte"] = part.get("content-transfer-encoding")
    node["disposition"] = part.get_content_disposition()
    node["filename"] = part.get_filename()
    node["cid"] = part.get("content-id")
    payload = part.get_payload(decode=True)
    node["data"] = base64.b64encode(payload).decode("ascii")
    if part.get_content_maintype() == "text":
        node["text"] = part.get_content().replace("\r\n", "\n")
    return node


lines = data.split(b"\n")
result = {
    "subject": str(msg["subject"]) if msg["subject"] is not None else None,
    "from": address("from"),
    "to": address("to"),
    "reply_to": address("reply-to"),
    "date": msg["date"].datetime.isoformat() if msg["date"] is not None and msg["date"].datetime else None,
    "message_id": msg["message-id"],
    "header_names": [k.lower() for k in msg.keys()],
    "mime_version": msg["mime-version"],
    "crlf": all(l.endswith(b"\r") for l in lines[:-1]) and lines[-1] == b"" and b"\r" not in b"".join(l[:-1] for l in lines),
    "max_line": max(len(l.rstrip(b"\r")) for l in lines),
    "raw_headers": data.split(b"\r\n\r\n", 1)[0].decode("ascii", "replace"),
    "tree": describe(msg, ""),
}
result["defects"] = defects
json.dump(result, sys.stdout)
