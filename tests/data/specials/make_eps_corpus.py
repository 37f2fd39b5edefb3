#!/usr/bin/env python3
"""Writes the seed files of the EPS reader's fuzzer into eps_corpus/ (run from this folder)."""
import struct

def dos_eps(section, tail=b""):
    header = b"\xC5\xD0\xD3\xC6" + struct.pack("<IIIIII", 30, len(section), 0, 0, 0, 0) + b"\xff\xff"
    return header + section + tail

plain = (b"%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: hand\n%%BoundingBox: 0 0 72 36\n"
         b"%%EndComments\n0 0 72 36 rectfill\n%%EOF\n")
binary = (b"%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: -1.5 2 30.9 40\r\n%%BeginBinary: 12\r\n"
          b"\x00\r\n%%EOF\r\x00\xff\x01\n%%EndBinary\r\n%%BeginBinary: 99999\n\x00\x01")
mac = b"%!PS-Adobe-2.0 EPSF-2.0\r%%BoundingBox: (atend)\r" + b"%" * 1500 + b"\r%%BoundingBox: 1 2 3 4\r"
files = {
    "plain.eps": plain,
    "beginbinary.eps": binary,
    "cr_lines.eps": mac,
    "dos_header.eps": dos_eps(plain, b"II*\x00preview"),
    "dos_header_past_end.eps": dos_eps(plain)[:20],
}
for name, data in files.items():
    with open("eps_corpus/" + name, "wb") as f:
        f.write(data)
