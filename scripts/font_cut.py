"""What the program's own fonts are cut with: a subset of a larger font holding only some code points,
renamed to a family of the program's own so that no font rule of the desktop prefers it for other glyphs."""
import sys

from fontTools import subset


def cut(source, codepoints, hinting=True):
    """The font at `source` cut down to `codepoints` (ints); ends the build naming any it lacks."""
    options = subset.Options()
    options.hinting = hinting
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
    return font, options


def rename(font, family):
    """Every name of the font's family, style and face becomes `family` (style "Regular")."""
    for record in font["name"].names:
        if record.nameID in (1, 4, 16, 18, 21):
            record.string = family
        elif record.nameID == 6:
            record.string = family.replace(" ", "")
        elif record.nameID in (2, 17, 22):
            record.string = "Regular"
        elif record.nameID == 3:
            record.string = family + " Regular"
