#!/usr/bin/env python3
"""Weekly NODEDIFFs over a real nodelist, for timing a chain: NODELIST.<day> and one NODEDIFF.<day> a week after it.

Usage: gen_diff_chain.py NODELIST_FILE WEEKS OUT_DIR

Each week's issue takes 20 lines out at a spot and puts 20 new nodes there;
its first line names its day and states its CRC, as a published one does.
The files' modification times follow the weeks, so that the base NODELIST
in OUT_DIR gives the last week's issue:
    prelvik NODELIST /r
"""
import os
import re
import sys


def crc16(data):
    """The nodelist CRC: CRC-16 (XMODEM) of the bytes after the first line."""
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def crlf(lines):
    return b"".join(line + b"\r\n" for line in lines)


def main():
    source, weeks, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    text = open(source, "rb").read().split(b"\x1a")[0]
    lines = text.split(b"\r\n")
    if lines[-1] == b"":
        lines = lines[:-1]
    first, body = lines[0], lines[1:]
    day = int(re.search(rb"Day number (\d+)", first).group(1))
    when = 851644800  # the 1996 list's Friday
    path = os.path.join(out, "NODELIST.%03d" % day)
    open(path, "wb").write(text)
    os.utime(path, (when, when))
    for week in range(1, weeks + 1):
        new_day = (day + 7 - 1) % 365 + 1
        at = (week * 997) % (len(body) - 100) + 10
        added = [b",%d,Week_%d_Sys,Place,Week_%d_Op_%d,-,300" % (9000 + i, week, week, i) for i in range(20)]
        new_body = body[:at] + added + body[at + 20:]
        new_first = re.sub(rb"Day number \d+ : \d+", b"Day number %03d : %05d" % (new_day, crc16(crlf(new_body))), first)
        diff = [first, b"D1", b"A1", new_first, b"C%d" % at, b"D20", b"A%d" % len(added)] + added
        diff.append(b"C%d" % (len(body) - at - 20))
        path = os.path.join(out, "NODEDIFF.%03d" % new_day)
        open(path, "wb").write(crlf(diff))
        os.utime(path, (when + week * 7 * 86400,) * 2)
        first, body, day = new_first, new_body, new_day


if __name__ == "__main__":
    main()
