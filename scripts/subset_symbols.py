#!/usr/bin/python3
"""Cuts the program's own symbol font out of a larger font: only the given code points, under a family
name of its own ("Korvella Symbols"), so that no font rule of the desktop prefers it for other pictograms.

    subset_symbols.py SOURCE.ttf OUTPUT.ttf CODEPOINT...   (code points in hexadecimal, e.g. 1F5A9)
"""
import sys

from fontTools import subset

import font_cut

FAMILY = "Korvella Symbols"


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    source, output = argv[1], argv[2]
    codepoints = [int(c, 16) for c in argv[3:]]
    font, options = font_cut.cut(source, codepoints, hinting=False)
    font_cut.rename(font, FAMILY)
    subset.save_font(font, output, options)


if __name__ == "__main__":
    main(sys.argv)
