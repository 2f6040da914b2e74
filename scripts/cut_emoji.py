#!/usr/bin/python3
"""Cuts the program's own colour pictogram font out of Debian's colour emoji font: only the given code
points, under a family name of its own ("Korvella Emoji"), with one strike of PPEM pixels whose glyphs are
stored as plain premultiplied BGRA pixels instead of PNG pictures.

    cut_emoji.py SOURCE.ttf OUTPUT.ttf PPEM CODEPOINT...   (code points in hexadecimal, e.g. 1F69A)

Why: the toolkit keeps no glyph cache for a colour bitmap font, so every time a text holding a pictogram
is measured or drawn, the picture is loaded again, and from the source font that means decoding a
136 x 128 PNG picture (about a tenth of a millisecond, some 500 times before the start-up notice). The
same pictures, scaled once here to the strike's size and kept as raw pixels, are a copy.

The pictures themselves are the source font's, scaled by area averaging in premultiplied alpha (a filter
that rings would turn the fine lines of a picture into dots once the toolkit scales it again); the
glyph metrics and the strike's line metrics are scaled by the same factor, so lines keep their heights.
"""
import io
import sys

from fontTools.ttLib.tables import E_B_D_T_
from PIL import Image

import font_cut

FAMILY = "Korvella Emoji"


def scaled(value, factor):
    return int(round(value * factor))


def raw_glyph(font, glyph, factor):
    """The glyph's picture scaled by `factor`, as a byte-aligned bitmap with small metrics (format 1)."""
    metrics = glyph.metrics
    picture = Image.open(io.BytesIO(glyph.imageData)).convert("RGBA").convert("RGBa")
    width, height = max(1, scaled(metrics.width, factor)), max(1, scaled(metrics.height, factor))
    picture = picture.resize((width, height), Image.BOX)
    pixels = picture.tobytes()  # premultiplied R, G, B, A
    bgra = bytearray(len(pixels))
    bgra[0::4], bgra[1::4], bgra[2::4], bgra[3::4] = pixels[2::4], pixels[1::4], pixels[0::4], pixels[3::4]
    out = E_B_D_T_.ebdt_bitmap_format_1.__new__(E_B_D_T_.ebdt_bitmap_format_1)
    out.ttFont = font
    metrics.width, metrics.height = width, height
    metrics.BearingX = scaled(metrics.BearingX, factor)
    metrics.BearingY = scaled(metrics.BearingY, factor)
    metrics.Advance = scaled(metrics.Advance, factor)
    out.metrics = metrics
    out.imageData = bytes(bgra)
    return out


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    source, output, ppem = argv[1], argv[2], int(argv[3])
    codepoints = [int(c, 16) for c in argv[4:]]
    font, _ = font_cut.cut(source, codepoints)
    if "CBDT" not in font or len(font["CBLC"].strikes) != 1:
        sys.exit("%s is not a colour bitmap font of one strike" % source)

    strike = font["CBLC"].strikes[0]
    size = strike.bitmapSizeTable
    factor = ppem / size.ppemY
    data = font["CBDT"].strikeData[0]
    for name in list(data.keys()):
        data[name] = raw_glyph(font, data[name], factor)
    for table in strike.indexSubTables:
        table.imageFormat = 1
    size.ppemX = size.ppemY = ppem
    size.bitDepth = 32
    for line in (size.hori, size.vert):
        for field in ("ascender", "descender", "widthMax"):
            setattr(line, field, scaled(getattr(line, field), factor))

    font_cut.rename(font, FAMILY)
    font.save(output)


if __name__ == "__main__":
    main(sys.argv)
