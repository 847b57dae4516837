#!/usr/bin/env python3
"""1,000 attachments of 8 KB: `postvault-cli tnef` beside the tnef program, in one run.

Builds one TNEF stream (1,000 attachments of 8 KB, each with its file name in the MAPI
properties), then decodes it alternately with both programs into fresh folders, --rounds
times each, and prints the median wall time of each and their ratio (process start
included for both). The tnef program (package tnef) is a benchmark peer only.

    bench/tnef/tnef_compare.py --cli build/rel/src/cli/postvault-cli [--rounds 21]
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import tempfile
import time


def attribute(level, ident, value):
    return (bytes([level]) + struct.pack("<II", ident, len(value)) + value +
            struct.pack("<H", sum(value) & 0xFFFF))


def build_stream(path, count=1000, size=8 * 1024):
    out = bytearray(struct.pack("<IH", 0x223E9F78, 0))
    data = b"x" * size
    for i in range(count):
        name = b"attachment-%d.txt" % i
        out += attribute(2, 0x00069002, b"\1" * 14)  # attAttachRenddata
        out += attribute(2, 0x0006800F, data)  # attAttachData
        props = struct.pack("<IHHII", 1, 0x001E, 0x3707, 1, len(name) + 1) + name + b"\0"
        props += b"\0" * (-len(props) % 4)
        out += attribute(2, 0x00069005, props)  # attAttachment: PR_ATTACH_LONG_FILENAME
    with open(path, "wb") as f:
        f.write(out)


def timed(cmd, outdir):
    shutil.rmtree(outdir, ignore_errors=True)
    os.makedirs(outdir)
    start = time.monotonic()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    secs = time.monotonic() - start
    n = len(os.listdir(outdir))
    return secs, n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--rounds", type=int, default=21)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tnef-compare-")
    try:
        stream = os.path.join(work, "many.tnef")
        build_stream(stream)
        ours, peer = [], []
        for _ in range(a.rounds):
            s, n1 = timed(["tnef", "-f", stream, "-C", os.path.join(work, "peer"),
                           "--overwrite"], os.path.join(work, "peer"))
            peer.append(s)
            s, n2 = timed([a.cli, "tnef", stream, os.path.join(work, "ours")],
                          os.path.join(work, "ours"))
            ours.append(s)
        mo, mp = statistics.median(ours), statistics.median(peer)
        print(f"1,000 attachments of 8 KB ({os.path.getsize(stream) / 1e6:.1f} MB stream), "
              f"{a.rounds} alternating rounds, load average {os.getloadavg()[0]:.1f}")
        print(f"  tnef program        median {mp * 1000:6.1f} ms  ({n1} files)")
        print(f"  postvault-cli tnef  median {mo * 1000:6.1f} ms  ({n2} files)")
        print(f"  speed against tnef: {mp / mo:.2f} x")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
