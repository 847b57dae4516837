#!/usr/bin/env python3
"""Builds the mailboxes of the import tests from a Maildir with Python's mailbox module.

make_mailboxes.py MAILDIR OUTDIR writes OUTDIR/lf.mbox and OUTDIR/crlf.mbox holding the
Maildir's messages (sorted by file name) and two more whose bodies have lines starting
with "From ", and OUTDIR/expected-lf/N.eml, OUTDIR/expected-crlf/N.eml: the bytes each
message must have once split out again (N counts from 1 in mailbox order).
"""
import mailbox
import os
import sys

maildir, out = sys.argv[1], sys.argv[2]
messages = []
for sub in ("cur", "new"):
    folder = os.path.join(maildir, sub)
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            messages.append(f.read())
messages.append(b"Message-ID: <from-lines-1@example.com>\nDate: Mon, 1 Jun 2020 10:00:00 +0900\n"
                b"From: a@example.com\nSubject: From lines\n\nFrom the start of a line\n"
                b"middle\n\nFrom after an empty line\nFrom  two blanks\nend\n")
messages.append(b"Message-ID: <from-lines-2@example.com>\nDate: Tue, 2 Jun 2020 11:00:00 +0900\n"
                b"From: b@example.com\nSubject: no final line break\n\nFrom here\nlast line")


def lf(b):
    return b.replace(b"\r\n", b"\n")


def crlf(b):
    return lf(b).replace(b"\n", b"\r\n")


for kind, convert, ending in (("lf", lf, b"\n"), ("crlf", crlf, b"\r\n")):
    path = os.path.join(out, kind + ".mbox")
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path)
    expected = os.path.join(out, "expected-" + kind)
    os.makedirs(expected, exist_ok=True)
    for n, raw in enumerate(messages, 1):
        body = convert(raw)
        box.add(body)
        if not body.endswith(b"\n"):
            body += ending
        with open(os.path.join(expected, "%d.eml" % n), "wb") as f:
            f.write(body)
    box.flush()
    box.close()
    if kind == "crlf":  # the separators and closing empty lines too
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(crlf(data))
print(len(messages))
