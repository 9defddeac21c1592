#!/usr/bin/env python3
"""png_to_ico.py PNG ICO: an icon file holding the PNG as its one image, as
Windows reads icons since Vista."""
import struct
import sys

png = open(sys.argv[1], "rb").read()
if png[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit(sys.argv[1] + " is not a PNG")
width, height = struct.unpack(">II", png[16:24])
if width > 256 or height > 256:
    sys.exit("an icon is at most 256 pixels a side")
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
open(sys.argv[2], "wb").write(struct.pack("<HHH", 0, 1, 1) + entry + png)
