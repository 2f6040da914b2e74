#!/usr/bin/python3
"""Cuts the program's own symbol font out of a larger font: only the given code points, under a family
name of its own ("Korvella Symbols"), so that no font rule of the desktop prefers it for other pictograms.

    subset_symbols.py SOURCE.ttf OUTPUT.ttf CODEPOINT...   (code points in hexadecimal, e.g. 1F5A9)
"""
import sys

from fontTools import subset

FAMILY = "Korvella Symbols"


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    source, output = argv[1], argv[2]
    codepoints = [int(c, 16) for c in argv[3:]]
    options = subset.Options()
    options.hinting = False
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    font = subset.load_font(source, options)
    cmap = font.getBestCmap()
    missing = [c for c in codepoints if c not in cmap]
    if missing:
        sys.exit("%s has no glyph for %s" % (source, ", ".join("U+%04X" % c for c in missing)))
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=codepoints)
    subsetter.subset(font)
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 16, 21):
            record.string = FAMILY
        elif record.nameID in (4, 18):
            record.string = FAMILY
        elif record.nameID == 6:
            record.string = FAMILY.replace(" ", "")
        elif record.nameID in (2, 17, 22):
            record.string = "Regular"
        elif record.nameID == 3:
            record.string = FAMILY + " Regular"
    subset.save_font(font, output, options)


if __name__ == "__main__":
    main(sys.argv)
