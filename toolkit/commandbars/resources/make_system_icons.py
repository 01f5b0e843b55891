# Writes system_icons.png, drawn here so it is ours. Run from this folder.
#   system_icons.png  64 x 16, four 16 x 16 icons with alpha for the window commands of a child's
#                     system menu, in this order: restore, minimize, maximize, close
import struct
import zlib

INK = (0, 0, 0, 255)
CLEAR = (0, 0, 0, 0)


def write_png(name, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                + chunk(b"IEND", b""))


def window(x, y, left, top, right, bottom):
    # A window outline with a two-pixel title bar.
    if not (left <= x <= right and top <= y <= bottom):
        return False
    return x in (left, right) or y in (top, top + 1, bottom)


def restore(x, y):
    back = window(x, y, 5, 2, 13, 9) and not (5 <= x <= 10 and 5 <= y <= 13)
    return back or window(x, y, 2, 5, 10, 13)


def minimize(x, y):
    return 4 <= x <= 10 and 11 <= y <= 12


def maximize(x, y):
    return window(x, y, 2, 2, 13, 12)


def close(x, y):
    d = x - y
    s = x + y
    return 3 <= x <= 12 and 3 <= y <= 12 and (d in (0, 1) or s in (15, 16))


ICONS = [restore, minimize, maximize, close]


def pixel(x, y):
    return INK if ICONS[x // 16](x % 16, y) else CLEAR


write_png("system_icons.png", 64, 16, pixel)
