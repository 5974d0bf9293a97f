#!/usr/bin/env python3
"""What a user would write instead of the program: counts a diagrams.net
drawing's shapes by label with xml.etree, and writes label,count lines.

  drawio_peer.py DRAWING.drawio OUT.csv
"""
import base64
import collections
import sys
import urllib.parse
import xml.etree.ElementTree as ET
import zlib


def pages(root):
    for diagram in root.iter("diagram"):
        model = diagram.find("mxGraphModel")
        if model is None:  # a compressed page: base64 of raw deflate of %-escaped XML
            xml = zlib.decompress(base64.b64decode(diagram.text), -15)
            model = ET.fromstring(urllib.parse.unquote(xml.decode("ascii")))
        yield model


counts = collections.Counter()
for model in pages(ET.parse(sys.argv[1]).getroot()):
    for shape in model.iter("object"):
        counts[shape.get("label", "")] += 1
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for label, count in sorted(counts.items()):
        out.write(f"{label},{count}\n")
