#!/usr/bin/env python3
"""Peak memory of storing (and, with --app, showing) one message of about 200 MB.

Writes a mail of a short text part and a large base64 attachment, then runs
`postvault-cli store` on a tiny message (the process's baseline) and on the large one, each
in a fresh database, and prints the peak resident memory (VmHWM) of both and their difference.
With --app, the desktop program is started on the large message (offscreen) and its resident
memory is sampled while the message is shown.

    bench/store/big_message.py --cli build/rel/src/cli/postvault-cli [--size-mb 200]
        [--app build/dev/src/app/postvault] [--keep DIR]
"""
import argparse
import base64
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from import_compare import fresh_env, measured  # noqa: E402


def write_message(path, attachment_bytes):
    head = (
        "Message-ID: <big-{n}@bench.example>\r\n"
        "Date: Tue, 02 Jun 2020 10:15:00 +0900\r\n"
        "From: =?UTF-8?B?5aSn44GN44Gq6YCB5L+h6ICF?= <big@bench.example>\r\n"
        "To: receiver@bench.example\r\n"
        "Subject: =?UTF-8?B?5aSn44GN44Gq5re75LuY44OV44Kh44Kk44Or?=\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        + "大きな添付ファイルのあるメールです。\r\n" * 20 +
        "--b1\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
        "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n").format(n=attachment_bytes)
    block = os.urandom(57 * 1024)  # 57 bytes per 76-character line
    with open(path, "wb") as f:
        f.write(head.encode("utf-8"))
        left = attachment_bytes
        while left > 0:
            chunk = block[:min(left, len(block))]
            enc = base64.b64encode(chunk)
            for i in range(0, len(enc), 76):
                f.write(enc[i:i + 76] + b"\r\n")
            left -= len(chunk)
        f.write(b"--b1--\r\n")


def store_peak(cli, message, root):
    env = fresh_env(root)
    db = os.path.join(root, "big.fdb")
    subprocess.run([cli, "init-db", db], env=env, check=True, stdout=subprocess.DEVNULL)
    secs, st, rc = measured([cli, "store", "--db", db, message], env=env)
    return secs, st.get("hwm", 0), rc


def app_peak(app, message, root, seconds):
    env = fresh_env(root)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    p = subprocess.Popen([app, message], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    peak = 0
    last = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end and p.poll() is None:
        try:
            with open(f"/proc/{p.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        last = int(line.split()[1]) * 1024
                        peak = max(peak, last)
        except OSError:
            break
        time.sleep(0.1)
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
    return peak, last


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--app")
    ap.add_argument("--size-mb", type=int, default=200)
    ap.add_argument("--app-seconds", type=float, default=25)
    ap.add_argument("--keep", help="folder for the generated messages (reused)")
    a = ap.parse_args()
    work = a.keep or tempfile.mkdtemp(prefix="bigmsg-")
    os.makedirs(work, exist_ok=True)
    big = os.path.join(work, f"big-{a.size_mb}.eml")
    small = os.path.join(work, "small.eml")
    if not os.path.exists(big):
        write_message(big, a.size_mb * 1024 * 1024 * 3 // 4)
    if not os.path.exists(small):
        write_message(small, 1024)
    print(f"message: {os.path.getsize(big) / 1e6:.0f} MB")
    with tempfile.TemporaryDirectory(dir=work) as r1, tempfile.TemporaryDirectory(dir=work) as r2:
        _, base, _ = store_peak(a.cli, small, r1)
        secs, peak, rc = store_peak(a.cli, big, r2)
    print(f"store: tiny message peak RSS {base / 1e6:.0f} MB; large message {peak / 1e6:.0f} MB "
          f"in {secs:.1f} s (rc {rc}); above baseline {(peak - base) / 1e6:.0f} MB")
    if a.app:
        with tempfile.TemporaryDirectory(dir=work) as r3, tempfile.TemporaryDirectory(dir=work) as r4:
            small_peak, _ = app_peak(a.app, small, r3, a.app_seconds)
            peak, last = app_peak(a.app, big, r4, a.app_seconds)
        print(f"window: tiny message peak RSS {small_peak / 1e6:.0f} MB; large message peak "
              f"{peak / 1e6:.0f} MB, {last / 1e6:.0f} MB while shown")


if __name__ == "__main__":
    main()
