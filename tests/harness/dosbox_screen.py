"""DOSBox's screenshots read back as 80x25 text cells.

DOSBox saves its screen as a PNG on Ctrl+F5 (harness.dosbox.DosBox.screenshot):
in the 80x25 text modes 640x400 pixels, 8x16 a cell. A Calibration learns
DOSBox's glyphs and colours from a screenshot of our calibration program
(tests/dos_programs/calibration: every character 0-255 in light grey on black, and
character 221, half text colour and half background, in every text colour on
every background). Cells are then read by exact match against those glyphs
and colours; a cell that matches nothing is an error that names the cell.

Some pictures are not one cell: a blank (characters 0, 32, 255) shows no text
colour, a full block (219) no background, any character in colour A on A is
plain A, and 221 in colours A on B is 222 in B on A. A read cell therefore holds every (characters, text colour,
background) that draws it, and `matches` says whether a given character and
attribute does. A blinking cell (attribute bit 7, the programs leave blinking
on) may be caught with its text shown or hidden: `matches` takes either. The
blinking hardware cursor, caught or not, is read off the cell beneath it.

A Rendering, learnt from the same calibration screen on any adapter (DOSBox's
Hercules too), goes the other way: it draws expected cells as DOSBox does and
compares a picture with them pixel for pixel.
"""

import struct
import zlib

COLUMNS, ROWS = 80, 25
CELL_WIDTH, CELL_HEIGHT = 8, 16
HALF_BLOCK = 221  # character of the colour cells (calibration.h)
COLOUR_CELLS_START = 320  # their first cell, row 5 (calibration.h)


class ScreenError(AssertionError):
    """A picture that is no text screen of the calibrated kind."""


def read_png(path):
    """(width, height, rows): each row a list of 0xRRGGBB pixels. Takes the
    8-bit palette and 8-bit RGB pictures DOSBox writes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ScreenError("%s is no PNG" % path)
    pos, idat, palette = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [(body[i] << 16) | (body[i + 1] << 8) | body[i + 2]
                       for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat.append(body)
    if depth != 8 or interlace or colour_type not in (2, 3) or (colour_type == 3 and not palette):
        raise ScreenError("%s: PNG of colour type %d, depth %d, interlace %d is not read here"
                          % (path, colour_type, depth, interlace))
    step = 3 if colour_type == 2 else 1
    raw = zlib.decompress(b"".join(idat))
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                corner = previous[i - step] if i >= step else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 0xFF
        previous = line
        if colour_type == 3:
            rows.append([palette[v] for v in line])
        else:
            rows.append([(line[i] << 16) | (line[i + 1] << 8) | line[i + 2]
                         for i in range(0, stride, 3)])
    return width, height, rows


def cell_pixels(rows, row, column, height=CELL_HEIGHT):
    """The pixels of the cell at 0-based (row, column), row by row (128 in
    cells of 8x16)."""
    x, y = column * CELL_WIDTH, row * height
    return [p for line in rows[y:y + height] for p in line[x:x + CELL_WIDTH]]


def text_rows(path):
    """The picture's pixel rows, checked to be an 80x25 text screen's."""
    width, height, rows = read_png(path)
    if (width, height) != (COLUMNS * CELL_WIDTH, ROWS * CELL_HEIGHT):
        raise ScreenError("%s is %dx%d, not an 80x25 text screen of 8x16 cells"
                          % (path, width, height))
    return rows


def mask_of(pixels, colour):
    """The cell's glyph: bit i set where pixel i has `colour`."""
    mask = 0
    for i, p in enumerate(pixels):
        if p == colour:
            mask |= 1 << i
    return mask


FULL = (1 << CELL_WIDTH * CELL_HEIGHT) - 1
ALL_CHARS = frozenset(range(256))


class Candidate:
    """One way to draw a cell: any of `chars` in text colour `fg` on
    background `bg`; None where the picture does not show that colour.
    `cursor`: the hardware cursor stands on the cell."""

    def __init__(self, chars, fg, bg, cursor=False):
        self.chars, self.fg, self.bg, self.cursor = chars, fg, bg, cursor

    def draws(self, char, fg, bg):
        return char in self.chars and self.fg in (None, fg) and self.bg in (None, bg)


class Cell:
    """A read cell: every Candidate that draws its picture."""

    def __init__(self, candidates):
        self.candidates = candidates

    def matches(self, char, attribute):
        """Whether `char` in `attribute` (blinking on) draws this picture."""
        fg, bg = attribute & 0x0F, (attribute >> 4) & 0x07
        if any(c.draws(char, fg, bg) for c in self.candidates):
            return True
        # A blinking cell caught with its text hidden shows its background.
        return bool(attribute & 0x80) and any(c.draws(32, None, bg) for c in self.candidates)

    def cursor(self):
        """Whether the hardware cursor is seen on the cell."""
        return any(c.cursor for c in self.candidates)

    def char(self):
        """The character shown, for text: a blank as 32, else the lowest code."""
        chars = self.candidates[0].chars
        return 32 if 32 in chars else min(chars)


class Screen:
    """25 rows of 80 read Cells."""

    def __init__(self, cells):
        self.cells = cells

    def text(self):
        """The screen as text, one line a row (code page 437 turned into
        Unicode)."""
        return "\n".join(bytes(cell.char() for cell in row).decode("cp437")
                         for row in self.cells)

    def mismatches(self, expected, skip=()):
        """The 1-based (row, column) of every cell that (char, attribute) of
        `expected` (25 rows of 80) does not draw, less those in `skip`."""
        return [(r + 1, c + 1) for r in range(ROWS) for c in range(COLUMNS)
                if (r + 1, c + 1) not in skip and not self.cells[r][c].matches(*expected[r][c])]


class Calibration:
    """DOSBox's 16 text colours and 256 glyphs, from a screenshot of the
    calibration program."""

    def __init__(self, path):
        rows = text_rows(path)
        black, grey = cell_pixels(rows, 0, 32)[0], None  # character 32 on black
        glyphs = []
        for char in range(256):
            pixels = cell_pixels(rows, char // COLUMNS, char % COLUMNS)
            others = set(pixels) - {black}
            if len(others) > 1 or grey is not None and others - {grey}:
                raise ScreenError("calibration: character %d is not light grey on black" % char)
            if others:
                grey = others.pop()
            glyphs.append(mask_of(pixels, grey) if grey is not None else 0)
        half = glyphs[HALF_BLOCK]
        if half in (0, FULL):
            raise ScreenError("calibration: character %d shows no two colours" % HALF_BLOCK)
        fgs, bgs = {}, {}
        for attribute in range(128):
            cell = COLOUR_CELLS_START + attribute
            pixels = cell_pixels(rows, cell // COLUMNS, cell % COLUMNS)
            fg = {p for i, p in enumerate(pixels) if half >> i & 1}
            bg = {p for i, p in enumerate(pixels) if not half >> i & 1}
            if len(fg) != 1 or len(bg) != 1:
                raise ScreenError("calibration: attribute %02Xh is not two plain colours" % attribute)
            for table, index, colour in ((fgs, attribute & 15, fg.pop()), (bgs, attribute >> 4, bg.pop())):
                if table.setdefault(index, colour) != colour:
                    raise ScreenError("calibration: colour %d differs from cell to cell" % index)
        if any(bgs[i] != fgs[i] for i in range(8)) or len(set(fgs.values())) != 16:
            raise ScreenError("calibration: the 16 text colours are not 16 distinct colours")
        self.colours = [fgs[i] for i in range(16)]
        self.index_of = {colour: i for i, colour in enumerate(self.colours)}
        self.chars_of = {}
        for char, mask in enumerate(glyphs):
            self.chars_of.setdefault(mask, set()).add(char)

    def read(self, path):
        """The screenshot at `path` as a Screen; a cell that no glyph in no
        pair of text colours draws is a ScreenError naming it."""
        rows = text_rows(path)
        cells = []
        for r in range(ROWS):
            line = []
            for c in range(COLUMNS):
                line.append(self._read_cell(cell_pixels(rows, r, c), r + 1, c + 1))
            cells.append(line)
        return Screen(cells)

    def _read_cell(self, pixels, row, column):
        colours = set(pixels)
        unknown = colours - set(self.index_of)
        if unknown or len(colours) > 2:
            raise ScreenError("cell (%d, %d) shows %s" % (
                row, column, "colours of no text colour" if unknown else "more than two colours"))
        candidates = []
        if len(colours) == 1:
            index = self.index_of[colours.pop()]
            if 0 in self.chars_of:
                candidates.append(Candidate(self.chars_of[0], None, index))
            if FULL in self.chars_of:
                candidates.append(Candidate(self.chars_of[FULL], index, None))
            candidates.append(Candidate(ALL_CHARS, index, index))  # text colour = background
        else:
            a, b = colours
            for fg, bg in ((a, b), (b, a)):
                chars = self.chars_of.get(mask_of(pixels, fg))
                if chars:
                    candidates.append(Candidate(chars, self.index_of[fg], self.index_of[bg]))
            if not candidates:
                candidates = self._under_cursor(pixels, a, b)
        if not candidates:
            raise ScreenError("cell (%d, %d) matches no glyph" % (row, column))
        return Cell(candidates)

    def _under_cursor(self, pixels, a, b):
        """The hardware cursor fills whole pixel rows of its cell in the text
        colour: a glyph that matches outside a band of such rows is read as
        under the cursor (tried only where no glyph matches as it stands)."""
        found = []
        for fg, bg in ((a, b), (b, a)):
            full = [y for y in range(CELL_HEIGHT)
                    if all(p == fg for p in pixels[y * CELL_WIDTH:(y + 1) * CELL_WIDTH])]
            if not full or full != list(range(full[0], full[-1] + 1)):
                continue
            band = sum(((1 << CELL_WIDTH) - 1) << (y * CELL_WIDTH) for y in full)
            mask = mask_of(pixels, fg) & ~band
            chars = {c for m, cs in self.chars_of.items() if m & ~band == mask for c in cs}
            if chars:
                found.append(Candidate(chars, self.index_of[fg], self.index_of[bg], cursor=True))
        return found


class Rendering:
    """How DOSBox draws each character and each attribute, from a screenshot
    of the calibration program, on any adapter: the colour adapter (cells of
    8x16, 16 colours) or DOSBox's Hercules (cells of 8x14 in black, normal and
    bright, with underline and invisible attributes). Where Calibration reads
    a picture back into cells, a Rendering draws expected cells and compares
    the picture with them pixel for pixel, which needs no colour to be
    distinct from another.

    An attribute's look is learnt from character 221 in it: the colour of its
    glyph, the colour of the rest, and the pixel rows drawn whole in the
    glyph's colour (the underline)."""

    def __init__(self, path):
        width, height, rows = read_png(path)
        if width != COLUMNS * CELL_WIDTH or height % ROWS or height // ROWS not in (14, 16):
            raise ScreenError("%s is %dx%d, not an 80x25 text screen" % (path, width, height))
        self.height = height // ROWS
        black = cell_pixels(rows, 0, 32, self.height)[0]
        self.glyphs, normal = [], None
        for char in range(256):
            pixels = cell_pixels(rows, char // COLUMNS, char % COLUMNS, self.height)
            others = set(pixels) - {black}
            if len(others) > 1 or normal is not None and others - {normal}:
                raise ScreenError("calibration: character %d is not in one colour on black" % char)
            if others:
                normal = others.pop()
            self.glyphs.append([p != black for p in pixels])
        half = self.glyphs[HALF_BLOCK]
        if all(half) or not any(half):
            raise ScreenError("calibration: character %d shows no two colours" % HALF_BLOCK)
        self.looks = []
        for attribute in range(128):
            cell = COLOUR_CELLS_START + attribute
            pixels = cell_pixels(rows, cell // COLUMNS, cell % COLUMNS, self.height)
            glyph = {p for p, on in zip(pixels, half) if on}
            if len(glyph) != 1:
                raise ScreenError("calibration: attribute %02Xh draws its glyph in %d colours"
                                  % (attribute, len(glyph)))
            fg = glyph.pop()
            lines = [pixels[y * CELL_WIDTH:(y + 1) * CELL_WIDTH] for y in range(self.height)]
            underline = {y for y, line in enumerate(lines) if all(p == fg for p in line)}
            rest = {p for i, (p, on) in enumerate(zip(pixels, half))
                    if not on and i // CELL_WIDTH not in underline}
            if len(rest) > 1:
                raise ScreenError("calibration: attribute %02Xh draws its background in %d colours"
                                  % (attribute, len(rest)))
            self.looks.append((fg, rest.pop() if rest else fg, underline))

    def draw(self, char, attribute):
        """The pixels of `char` in `attribute` (0-127)."""
        fg, bg, underline = self.looks[attribute]
        return [fg if on or i // CELL_WIDTH in underline else bg
                for i, on in enumerate(self.glyphs[char])]

    def cell_matches(self, pixels, char, attribute):
        """Whether the picture of a cell is `char` in `attribute`.

        A blinking attribute (bit 7; the programs leave blinking on) may be
        caught in either phase: its glyph shown, or only its background. The
        hardware cursor, caught or not, fills a band of whole pixel rows in
        the glyph's colour: rows that differ from the drawing only so are
        taken as the cursor's."""
        drawn = self.draw(char, attribute & 0x7F)
        if pixels == drawn:
            return True
        fg, bg, _ = self.looks[attribute & 0x7F]
        if attribute & 0x80 and all(p == bg for p in pixels):
            return True
        wrong = sorted({i // CELL_WIDTH for i, (p, d) in enumerate(zip(pixels, drawn)) if p != d})
        return wrong == list(range(wrong[0], wrong[-1] + 1)) and all(
            p == fg for y in wrong for p in pixels[y * CELL_WIDTH:(y + 1) * CELL_WIDTH])

    def mismatches(self, path, expected, skip=()):
        """The 1-based (row, column) of every cell of the screenshot at `path`
        that does not show the (char, attribute) of `expected` (25 rows of 80),
        less those in `skip`."""
        width, height, rows = read_png(path)
        if (width, height) != (COLUMNS * CELL_WIDTH, ROWS * self.height):
            raise ScreenError("%s is %dx%d, not the calibrated %dx%d" % (
                path, width, height, COLUMNS * CELL_WIDTH, ROWS * self.height))
        return [(r + 1, c + 1) for r in range(ROWS) for c in range(COLUMNS)
                if (r + 1, c + 1) not in skip
                and not self.cell_matches(cell_pixels(rows, r, c, self.height), *expected[r][c])]
