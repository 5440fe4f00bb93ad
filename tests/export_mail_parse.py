#!/usr/bin/env python3
"""Reads mail as a mail client does and prints what it found as JSON.

    export_mail_parse.py --mbox FILE...   every message of each mbox (mailbox.mbox)
    export_mail_parse.py --eml FILE...    one message per file

Each message is parsed with the email package's default policy.  The output
is a JSON array, one object per message: its header fields as the parser
decodes them, the mailboxes of the address fields, the date, the IDs, the
text of its text/plain part, its attachments, and every defect the parser
noted (of the message, its parts and its header fields).
"""
import json
import mailbox
import sys
from email import policy
from email.parser import BytesParser


def defects_of(message):
    found = [type(d).__name__ + ": " + str(d) for d in message.defects]
    for name, value in message.items():
        found += [name + ": " + type(d).__name__ + ": " + str(d) for d in getattr(value, "defects", ())]
    if message.is_multipart():
        for part in message.iter_parts():
            found += defects_of(part)
    return found


def mailboxes(message, name):
    value = message.get(name)
    if value is None:
        return None
    return [[a.display_name, a.addr_spec] for a in value.addresses]


def describe(raw, origin, crlf):
    message = BytesParser(policy=policy.default).parsebytes(raw)
    body = message.get_body(preferencelist=("plain",))
    date = message.get("Date")
    attachments = []
    for part in message.iter_attachments():
        data = part.get_payload(decode=True) or b""
        attachments.append({"filename": part.get_filename(), "content_type": part.get_content_type(),
                            "data_hex": data.hex()})
    references = message.get("References")
    return {
        "origin": origin,
        "defects": defects_of(message),
        "fields": [[name, str(value)] for name, value in message.items()],
        "from": mailboxes(message, "From"),
        "to": mailboxes(message, "To"),
        "cc": mailboxes(message, "Cc"),
        "bcc": mailboxes(message, "Bcc"),
        "subject": str(message.get("Subject", "")),
        "date": date.datetime.isoformat() if date is not None and date.datetime is not None else None,
        "date_zone_known": date is not None and date.datetime is not None and date.datetime.tzinfo is not None,
        "message_id": str(message.get("Message-ID", "")),
        "in_reply_to": str(message.get("In-Reply-To", "")),
        "references": str(references).split() if references is not None else [],
        "content_type": message.get_content_type(),
        "transfer_encoding": str(message.get("Content-Transfer-Encoding", "")),
        # A .eml file ends its lines in CR LF, which the text's lines do not have.
        "body": (body.get_content().replace("\r\n", "\n") if crlf else body.get_content()) if body is not None else None,
        "attachments": attachments,
    }


def main(argv):
    if len(argv) < 3 or argv[1] not in ("--mbox", "--eml"):
        print(__doc__, file=sys.stderr)
        return 2
    found = []
    for path in argv[2:]:
        if argv[1] == "--eml":
            with open(path, "rb") as f:
                found.append(describe(f.read(), path, True))
            continue
        box = mailbox.mbox(path, create=False)
        for key in box.iterkeys():
            entry = describe(box.get_bytes(key), path, False)
            entry["separator"] = box.get_message(key).get_from()
            found.append(entry)
    json.dump(found, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
