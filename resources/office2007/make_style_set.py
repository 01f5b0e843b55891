#!/usr/bin/env python3
"""Draws the calm blue style set of the Office 2007 look (run from this folder): the INI text
office2007blue.ini and the PNG pictures listed in office2007.rc. Plain gradients, borders and
glyphs; no outside artwork. Pictures with several states stack them as rows of equal height."""
import struct
import zlib

MAGENTA = (255, 0, 255, 255)
CLEAR = (0, 0, 0, 0)


def write_png(path, width, height, pixels):
    raw = b''.join(b'\0' + b''.join(bytes(pixels[y][x]) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
                  + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3)) + (255,)


class Picture:
    def __init__(self, width, height, fill=CLEAR):
        self.w, self.h = width, height
        self.px = [[fill] * width for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def gradient(self, x0, y0, x1, y1, top, bottom):  # inclusive-exclusive, vertical
        for y in range(y0, y1):
            c = mix(top, bottom, (y - y0) / max(1, y1 - y0 - 1))
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c, rounded=False):  # inclusive corners
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)
        if rounded:
            for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1)):
                self.set(x, y, CLEAR)

    def save(self, name):
        write_png(name.lower() + '.png', self.w, self.h, self.px)


def stacked(name, width, row_height, states, draw):
    p = Picture(width, row_height * states)
    for s in range(states):
        draw(p, s * row_height, s)
    p.save(name)


# The theme's colours: soft blues with a white glow, dark slate text.
SKY = (221, 234, 249)
SKY_DARK = (191, 214, 242)
STEEL = (101, 147, 207)
NAVY = (21, 66, 139)
FRAME_ACTIVE = ((196, 218, 246), (168, 199, 240))
FRAME_INACTIVE = ((226, 234, 245), (210, 222, 238))
HOT = ((255, 247, 214), (255, 219, 117))
PRESSED = ((252, 196, 128), (250, 168, 80))
BORDER_HOT = (219, 180, 90)


def frame_top(name, width):
    def draw(p, y0, s):
        top, bottom = FRAME_ACTIVE if s == 0 else FRAME_INACTIVE
        p.gradient(0, y0, width, y0 + 30, top, bottom)
        edge = STEEL if s == 0 else (160, 180, 210)
        for x in range(width):
            p.set(x, y0, edge + (255,))
        if name.endswith('LEFT'):
            for y in range(y0, y0 + 30):
                p.set(0, y, edge + (255,))
        if name.endswith('RIGHT'):
            for y in range(y0, y0 + 30):
                p.set(width - 1, y, edge + (255,))
    stacked(name, width, 30, 2, draw)


def frame_bottom(name):
    def draw(p, y0, s):
        top, bottom = FRAME_ACTIVE if s == 0 else FRAME_INACTIVE
        p.gradient(0, y0, 8, y0 + 8, top, bottom)
        edge = (STEEL if s == 0 else (160, 180, 210)) + (255,)
        for k in range(8):
            p.set(k, y0 + 7, edge)
            p.set(0 if name.endswith('LEFT') else 7, y0 + k, edge)
        corner = (0, 7) if name.endswith('LEFT') else (7, 7)
        p.set(corner[0], y0 + corner[1], MAGENTA)
    stacked(name, 8, 8, 2, draw)


def caption_button():
    def draw(p, y0, s):
        for y in range(y0, y0 + 21):
            for x in range(21):
                p.set(x, y, MAGENTA)
        top, bottom = HOT if s == 0 else PRESSED
        p.gradient(1, y0 + 1, 20, y0 + 20, top, bottom)
        p.frame(0, y0, 20, y0 + 20, BORDER_HOT + (255,))
        for x, y in ((0, 0), (20, 0), (0, 20), (20, 20)):
            p.set(x, y0 + y, MAGENTA)
    stacked('FRAMECAPTIONBUTTON', 21, 21, 2, draw)


def caption_glyphs():
    size = 9  # one glyph per size index, four states: normal, hot, pressed, inactive
    shapes = {
        'CLOSE': lambda x, y: x == y or x == size - 1 - y or x == y + 1 or x + 1 == size - 1 - y,
        'MINIMIZE': lambda x, y: y in (6, 7) and 1 <= x <= 7,
        'MAXIMIZE': lambda x, y: 1 <= x <= 7 and 1 <= y <= 7 and (y in (1, 2) or x in (1, 7) or y == 7),
        'RESTORE': lambda x, y: (2 <= x <= 8 and 0 <= y <= 6 and (y in (0, 1) or x in (2, 8) or y == 6))
        or (0 <= x <= 6 and 2 <= y <= 8 and (y in (2, 3) or x in (0, 6) or y == 8)),
    }
    inks = [(30, 57, 91), (30, 57, 91), (255, 255, 255), (140, 150, 170)]
    for name, shape in shapes.items():
        for index in (17, 23):
            def draw(p, y0, s, shape=shape):
                for y in range(size):
                    for x in range(size):
                        p.set(x, y0 + y, inks[s] + (255,) if shape(x, y) else MAGENTA)
            stacked('FRAMECAPTION%s%i' % (name, index), size, size, 4, draw)


def status_bar(name, light):
    top, bottom = ((235, 243, 252), (214, 229, 247)) if light else ((200, 219, 243), (174, 201, 236))
    p = Picture(8, 22)
    p.gradient(0, 0, 8, 22, top, bottom)
    for x in range(8):
        p.set(x, 0, (140, 170, 210, 255))
    p.save(name)


def workspace():
    p = Picture(24, 12)
    p.gradient(0, 0, 24, 12, (255, 255, 255), SKY_DARK)
    p.save('WORKSPACETOPLEFT')


def gallery_buttons():
    states = [((236, 243, 252), (213, 226, 243), (165, 190, 222)),  # normal
              ((244, 248, 253), (224, 234, 247), (150, 180, 220)),  # another part active
              (HOT[0], HOT[1], BORDER_HOT),                          # hot
              (PRESSED[0], PRESSED[1], (194, 138, 48)),              # pressed
              ((240, 242, 245), (230, 233, 238), (190, 197, 208))]   # disabled
    glyph_ink = [NAVY, NAVY, NAVY, NAVY, (170, 178, 190)]
    for name in ('CONTROLGALLERYUP', 'CONTROLGALLERYDOWN', 'CONTROLGALLERYPOPUP'):
        def draw(p, y0, s, name=name):
            top, bottom, edge = states[s]
            p.gradient(1, y0 + 1, 14, y0 + 19, top, bottom)
            p.frame(0, y0, 14, y0 + 19, edge + (255,), rounded=True)
            ink = glyph_ink[s] + (255,)
            cx, cy = 7, y0 + 10
            if name.endswith('UP'):
                for k in range(3):
                    for x in range(cx - k, cx + k + 1):
                        p.set(x, cy - 1 + k, ink)
            else:
                for k in range(3):
                    for x in range(cx - 2 + k, cx + 3 - k):
                        p.set(x, cy - 1 + k, ink)
                if name.endswith('POPUP'):
                    for x in range(cx - 2, cx + 3):
                        p.set(x, cy - 3, ink)
        stacked(name, 15, 20, 5, draw)


def gallery_scroll():
    for orientation in ('VERTICAL', 'HORIZONTAL'):
        for tone, face in (('LIGHT', ((244, 248, 253), (229, 237, 248))), ('DARK', ((222, 233, 247), (203, 221, 243)))):
            def bar(p, y0, s, face=face):
                p.gradient(0, y0, 16, y0 + 16, face[0], face[1] if s == 0 else SKY_DARK)
                p.frame(0, y0, 15, y0 + 15, (180, 200, 228, 255))
            stacked('CONTROLGALLERYSCROLL%s%s' % (orientation, tone), 16, 16, 2, bar)

            def arrows(p, y0, s):
                if s == 0:
                    return
                top, bottom, edge = [(None, None, None), ((240, 246, 253), (218, 231, 248), (160, 186, 222)),
                                     (HOT[0], HOT[1], BORDER_HOT), (PRESSED[0], PRESSED[1], (194, 138, 48))][s]
                p.gradient(1, y0 + 1, 16, y0 + 16, top, bottom)
                p.frame(0, y0, 16, y0 + 16, edge + (255,), rounded=True)
            stacked('CONTROLGALLERYSCROLLARROWS%s%s' % (orientation, tone), 17, 17, 4, arrows)

        def thumb(p, y0, s):
            top, bottom, edge = [((234, 242, 252), (198, 218, 244), (140, 170, 212)),
                                 (HOT[0], HOT[1], BORDER_HOT), (PRESSED[0], PRESSED[1], (194, 138, 48))][s]
            p.gradient(1, y0 + 1, 14, y0 + 14, top, bottom)
            p.frame(0, y0, 14, y0 + 14, edge + (255,), rounded=True)
        stacked('CONTROLGALLERYSCROLLTHUMB%s' % orientation, 15, 15, 3, thumb)

        def gripper(p, y0, s):
            # Four ridges across the thumb: a white line with a steel one beside it.
            for k in (1, 3, 5):
                for j in range(1, 7):
                    light, dark = ((j, k), (j, k + 1)) if orientation == 'VERTICAL' else ((k, j), (k + 1, j))
                    p.set(light[0], y0 + light[1], (255, 255, 255, 255))
                    p.set(dark[0], y0 + dark[1], STEEL + (255,))
        stacked('CONTROLGALLERYSCROLLTHUMBGRIPPER%s' % orientation, 8, 8, 3, gripper)

    # Sixteen 9 x 9 cells: up, down, left and right, each normal, hot, pressed, disabled.
    p = Picture(9, 9 * 16, MAGENTA)
    inks = [NAVY, (10, 40, 100), (10, 40, 100), (160, 170, 185)]
    for direction in range(4):
        for state in range(4):
            y0 = 9 * (direction * 4 + state)
            for k in range(3):
                for j in range(-k, k + 1):
                    x, y = [(4 + j, 3 + k), (4 + j, 5 - k), (3 + k, 4 + j), (5 - k, 4 + j)][direction]
                    p.set(x, y0 + y, inks[state] + (255,))
    p.save('CONTROLGALLERYSCROLLARROWGLYPHS')


INI = [
    ('Window', [('WindowFrame', (101, 147, 207)), ('ButtonFace', SKY), ('HighlightSelected', (255, 231, 162)),
                ('HighlightSelectedBorder', BORDER_HOT), ('HighlightPressed', (251, 140, 60)),
                ('HighlightPressedBorder', (194, 138, 48)), ('HighlightChecked', (255, 227, 149)),
                ('HighlightCheckedBorder', (194, 138, 48)), ('HighlightSelectedDark', HOT[1]),
                ('HighlightSelectedLight', HOT[0]), ('HighlightCheckedDark', (255, 193, 118)),
                ('HighlightCheckedLight', (255, 239, 190)), ('HighlightPressedDark', PRESSED[1]),
                ('HighlightPressedLight', PRESSED[0]), ('BorderActive0', (59, 90, 130)),
                ('BorderActive1', (192, 211, 235)), ('BorderActive2', (178, 200, 230)),
                ('BorderActive3', (166, 192, 226)), ('BorderInactive0', (126, 146, 172)),
                ('BorderInactive1', (222, 230, 241)), ('BorderInactive2', (213, 223, 237)),
                ('BorderInactive3', (205, 217, 233)), ('CaptionTextActiveTitle', (62, 106, 170)),
                ('CaptionTextInActive', (112, 128, 150)), ('CaptionTextActive', NAVY),
                ('TooltipLight', (255, 255, 255)), ('TooltipDark', (228, 236, 247)), ('TooltipBorder', (118, 118, 118))]),
    ('Toolbar', [('DockBarFace', SKY_DARK), ('ToolbarFaceDark', (169, 197, 235)), ('ToolbarFaceLight', (227, 239, 255)),
                 ('ToolbarFaceShadow', (111, 157, 217)), ('ControlToolbarExpandDark', (117, 166, 241)),
                 ('ControlToolbarExpandLight', (197, 222, 255)), ('ControlHighlightPopupedDark', (200, 219, 245)),
                 ('ControlHighlightPopupedLight', (235, 243, 253)), ('MenuPopupExpandedGripperDark', (203, 221, 246)),
                 ('MenuPopupExpandedGripperLight', (233, 238, 238)), ('MenuPopupTearOffGripper', (170, 198, 232)),
                 ('MenuBarText', NAVY), ('MenuPopupBorder', (134, 134, 134)), ('ToolbarGripper', (39, 65, 118)),
                 ('FloatingBarGripper', (101, 147, 207)), ('FloatingBarGripperText', (255, 255, 255)),
                 ('FloatingBarBorder', (101, 147, 207)), ('ToolbarFace', SKY), ('ToolbarSeparator', (154, 198, 255)),
                 ('ControlDisabledIcon', (141, 141, 141)), ('ControlLabel', NAVY), ('ControlEditBorder', (171, 193, 222)),
                 ('ControlDisabledIconDark', (122, 122, 122)), ('ControlDisabledIconLight', (240, 240, 240)),
                 ('ControlGallerySelected', (255, 226, 148)), ('ControlGalleryNormal', (255, 255, 255)),
                 ('ControlGalleryBorder', (185, 208, 237))]),
    ('StatusBar', [('StatusBarText', NAVY), ('StatusBarShadow', (86, 125, 176)),
                   ('StatusBarFaceTopDark', (215, 230, 249)), ('StatusBarFaceTopLight', (232, 241, 252)),
                   ('StatusBarFaceBottomDark', (173, 201, 236)), ('StatusBarFaceBottomLight', (198, 218, 243))]),
    ('Workspace', [('AppWorkspace', (144, 153, 174)), ('WorkspaceClientTop', (173, 197, 228)),
                   ('WorkspaceClientMiddle', (157, 184, 220)), ('WorkspaceClientBottom', (140, 170, 210))]),
    ('Ribbon', [('RibbonFace', SKY_DARK), ('TabNormalText', NAVY), ('TabSelectedText', NAVY),
                ('GroupCaptionText', (62, 106, 170)), ('GroupClientText', (0, 0, 0)), ('RibbonText', NAVY),
                ('ControlEditNormal', (234, 242, 251)), ('MinimizedFrameEdgeHighLight', (255, 255, 255)),
                ('MinimizedFrameEdgeShadow', (141, 178, 227)), ('MenuPopupText', (0, 0, 0)),
                ('ControlHighlightText', (0, 0, 0)), ('RecentFileListBackground', (233, 234, 238)),
                ('RecentFileListEdgeShadow', (197, 197, 197)), ('RecentFileListEdgeHighLight', (245, 245, 245))]),
    ('TabManager', [('FrameBorder', (101, 147, 207)), ('DarkShadow', (59, 90, 130)), ('LightShadow', (255, 255, 255))]),
]


def write_ini():
    with open('office2007blue.ini', 'w', encoding='ascii', newline='\n') as out:
        out.write('; The calm blue style set: colours by section and key, red green blue.\n')
        for section, entries in INI:
            out.write('[%s]\n' % section)
            for key, colour in entries:
                out.write('%s=%d %d %d\n' % ((key,) + tuple(colour[:3])))
        out.write('[Images]\n')


def main():
    for name, width in (('FRAMETOPLEFT', 8), ('FRAMETOPRIGHT', 8), ('FRAMETOPCENTER', 16)):
        frame_top(name, width)
    frame_bottom('FRAMEBOTTOMLEFT')
    frame_bottom('FRAMEBOTTOMRIGHT')
    caption_button()
    caption_glyphs()
    status_bar('STATUSBARLIGHT', True)
    status_bar('STATUSBARDARK', False)
    workspace()
    gallery_buttons()
    gallery_scroll()
    write_ini()
    write_rc()


def write_rc():
    import glob
    with open('office2007.rc', 'w', newline='\n') as out:
        out.write('// The calm blue style set of the Office 2007 look, drawn by make_style_set.py.\n\n')
        out.write('OFFICE2007BLUE_INI TEXTFILE "office2007blue.ini" ENCODING UTF16CR\n')
        for path in sorted(glob.glob('*.png')):
            out.write('%s PNG "%s"\n' % (path[:-4].upper(), path))


if __name__ == '__main__':
    main()
