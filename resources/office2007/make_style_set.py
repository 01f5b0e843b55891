#!/usr/bin/env python3
"""Draws the calm blue style set of the Office 2007 look (run from this folder): the INI text
office2007blue.ini and the PNG pictures listed in office2007.rc. Plain gradients, borders and
glyphs; no outside artwork. Pictures with several states stack them as rows of equal height."""
import struct
import zlib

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
# Text colours and the faces under text keep a contrast of at least 4.5:1 with each other.
LABEL_ROW = (221, 231, 242)
FLOATING_CAPTION = (62, 106, 170)
CAPTION_TITLE = (36, 80, 150)
CAPTION_INACTIVE = (80, 90, 105)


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
        p.set(corner[0], y0 + corner[1], CLEAR)
    stacked(name, 8, 8, 2, draw)


def caption_button():
    def draw(p, y0, s):
        for y in range(y0, y0 + 21):
            for x in range(21):
                p.set(x, y, CLEAR)
        top, bottom = HOT if s == 0 else PRESSED
        p.gradient(1, y0 + 1, 20, y0 + 20, top, bottom)
        p.frame(0, y0, 20, y0 + 20, BORDER_HOT + (255,))
        for x, y in ((0, 0), (20, 0), (0, 20), (20, 20)):
            p.set(x, y0 + y, CLEAR)
    stacked('FRAMECAPTIONBUTTON', 21, 21, 2, draw)


def caption_glyphs():
    # One glyph per button size (13, 17 and 23 wide buttons), five states: normal, hot or pressed,
    # hot and pressed, inactive or disabled, and a spare row.
    inks = [(30, 57, 91), (21, 66, 139), (255, 255, 255), (140, 150, 170), (190, 200, 215)]
    for index, size in ((13, 7), (17, 9), (23, 11)):
        n = size - 1
        shapes = {
            'CLOSE': lambda x, y: abs(x - y) <= 0 or abs(x + y - n) <= 0 or x == y + 1 or x + y == n - 1,
            'MINIMIZE': lambda x, y: y >= n - 1 and 1 <= x <= n - 1,
            'MAXIMIZE': lambda x, y: 1 <= x <= n - 1 and 1 <= y <= n and (y <= 2 or x in (1, n - 1) or y == n),
            'RESTORE': lambda x, y: (3 <= x <= n and 0 <= y <= n - 3 and (y <= 1 or x in (3, n) or y == n - 3))
            or (0 <= x <= n - 3 and 3 <= y <= n and (y <= 4 or x in (0, n - 3) or y == n)),
        }
        for name, shape in shapes.items():
            def draw(p, y0, s, shape=shape):
                for y in range(size):
                    for x in range(size):
                        if shape(x, y):
                            p.set(x, y0 + y, inks[s] + (255,))
            stacked('FRAMECAPTION%s%i' % (name, index), size, size, 5, draw)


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
            # POPUP ends in UP too: the names are told apart whole.
            if name == 'CONTROLGALLERYUP':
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
    p = Picture(9, 9 * 16, CLEAR)
    inks = [NAVY, (10, 40, 100), (10, 40, 100), (160, 170, 185)]
    for direction in range(4):
        for state in range(4):
            y0 = 9 * (direction * 4 + state)
            for k in range(3):
                for j in range(-k, k + 1):
                    x, y = [(4 + j, 3 + k), (4 + j, 5 - k), (3 + k, 4 + j), (5 - k, 4 + j)][direction]
                    p.set(x, y0 + y, inks[state] + (255,))
    p.save('CONTROLGALLERYSCROLLARROWGLYPHS')


# Faces of the states the bars, ribbon and menus show: (top, bottom, edge).
IDLE = ((244, 248, 253), (221, 233, 248), (165, 190, 222))
SOFT = ((250, 252, 255), (232, 240, 250), (187, 206, 231))
HOTF = (HOT[0], HOT[1], BORDER_HOT)
PRESSEDF = (PRESSED[0], PRESSED[1], (194, 138, 48))
CHECKEDF = ((255, 233, 176), (255, 206, 128), (194, 138, 48))
CHECKEDHOTF = ((255, 218, 150), (252, 184, 100), (194, 138, 48))
DISABLEDF = ((240, 242, 245), (230, 233, 238), (190, 197, 208))
WHITE = (255, 255, 255)


def face(p, x0, y0, x1, y1, look, rounded=True, glow=True):
    """A gradient face with an edge, its inner top line lighter; x1 and y1 exclusive."""
    if look is None:
        return
    top, bottom, edge = look
    p.gradient(x0 + 1, y0 + 1, x1 - 1, y1 - 1, top, bottom)
    if glow and y1 - y0 > 4:
        for x in range(x0 + 1, x1 - 1):
            p.set(x, y0 + 1, mix(top, WHITE, 0.6))
    p.frame(x0, y0, x1 - 1, y1 - 1, edge + (255,), rounded=rounded)


def states(name, width, height, looks, **options):
    stacked(name, width, height, len(looks), lambda p, y0, s: face(p, 0, y0, width, y0 + height, looks[s], **options))


def triangle(p, cx, cy, ink, direction, size=3):
    """A filled arrow head of `size` rows pointing down, up, left or right, its base centred on (cx, cy)."""
    for k in range(size):
        for j in range(-(size - 1 - k), size - k):
            x, y = {'down': (cx + j, cy + k), 'up': (cx + j, cy - k),
                    'right': (cx + k, cy + j), 'left': (cx - k, cy + j)}[direction]
            p.set(x, y, ink + (255,))


# Context tabs: one tint per colour name, mixed into the calm blue faces.
CONTEXT = {'BLUE': (120, 170, 235), 'YELLOW': (250, 215, 90), 'GREEN': (140, 200, 120), 'RED': (235, 120, 110),
           'PURPLE': (180, 140, 220), 'CYAN': (110, 200, 215), 'ORANGE': (250, 170, 90)}


def tinted(look, tint, t=0.35):
    return tuple(mix(c, tint, t)[:3] for c in look)


def ribbon_pictures():
    # The groups' page below the tabs, and one group: client and caption band, normal and hot.
    stacked('RIBBONGROUPS', 24, 24, 1, lambda p, y0, s: face(p, 0, 0, 24, 24, ((250, 252, 255), (211, 228, 248), STEEL)))
    group = [((245, 249, 254), (224, 236, 250), (170, 198, 232)), ((252, 253, 255), (235, 243, 253), (150, 184, 228))]
    caption = [((200, 220, 245), (181, 206, 240), (170, 198, 232)), ((214, 230, 250), (193, 215, 245), (150, 184, 228))]
    states('RIBBONGROUPCLIENT', 16, 16, group)
    states('RIBBONGROUPCAPTION', 16, 16, caption)
    states('CONTEXTTABGROUPCLIENT', 16, 16, [tinted(g, CONTEXT['ORANGE'], 0.15) for g in group])
    states('CONTEXTTABGROUPCAPTION', 16, 16, [tinted(g, CONTEXT['ORANGE'], 0.25) for g in caption])

    # Tabs: normal (nothing), hot, pressed, selected, selected and hot, selected with the focus.
    def tab(look, open_bottom=True):
        def draw(p, y0, s):
            if look[s] is None:
                return
            top, bottom, edge = look[s]
            p.gradient(1, y0 + 1, 15, y0 + 24, top, bottom)
            for y in range(y0 + 1, y0 + 24):
                p.set(0, y, edge + (255,))
                p.set(15, y, edge + (255,))
            for x in range(2, 14):
                p.set(x, y0, edge + (255,))
            p.set(1, y0 + 1, edge + (255,))
            p.set(14, y0 + 1, edge + (255,))
        return draw
    selected = ((255, 255, 255), (226, 238, 252), STEEL)
    tabs = [None, SOFT, IDLE, selected, (WHITE, (232, 242, 253), BORDER_HOT), (WHITE, (226, 238, 252), NAVY)]
    stacked('RIBBONTAB', 16, 24, 6, tab(tabs))
    for name, tint in CONTEXT.items():
        looks = [None, tinted(SOFT, tint), tinted(IDLE, tint), tinted(selected, tint, 0.25),
                 tinted((WHITE, (232, 242, 253), BORDER_HOT), tint, 0.25)]
        stacked('CONTEXTTAB%s' % name, 16, 24, 5, tab(looks))
        stacked('CONTEXTTAB%sCLIENT' % name, 24, 24, 1,
                lambda p, y0, s, tint=tint: face(p, 0, 0, 24, 24, tinted(((250, 252, 255), (211, 228, 248), STEEL), tint, 0.2)))
        states('CONTEXTTAB%sGROUPBUTTON' % name, 30, 40,
               [tinted(IDLE, tint, 0.2), tinted(HOTF, tint, 0.1), tinted(PRESSEDF, tint, 0.1)])
        head = Picture(12, 24)
        head.gradient(0, 0, 12, 24, mix(tint, WHITE, 0.7)[:3], mix(tint, WHITE, 0.3)[:3])
        for x in range(12):
            head.set(x, 0, tint + (255,))
        head.save('CONTEXTTAB%sHEADER' % name)

    for name, ink in (('RIBBONTABSEPARATOR', STEEL), ('CONTEXTTABSEPARATOR', (170, 150, 120))):
        p = Picture(1, 20)
        for y in range(20):
            p.set(0, y, mix(ink, WHITE, abs(y - 10) / 11) )
        p.save(name)

    # The group's dialog launcher: a small corner arrow in a 15 x 14 cell.
    def option(p, y0, s):
        face(p, 0, y0, 15, y0 + 14, [None, HOTF, PRESSEDF, None][s], rounded=False, glow=False)
        ink = NAVY + (255,)
        for k in range(5):
            p.set(5 + k, y0 + 4, ink)
            p.set(5, y0 + 4 + k, ink)
            p.set(5 + k, y0 + 4 + k, ink)
        p.set(9, y0 + 9, ink)
        p.set(8, y0 + 9, ink)
        p.set(9, y0 + 8, ink)
    stacked('RIBBONOPTIONBUTTON', 15, 14, 4, option)
    states('RIBBONGROUPQUICKACCESS', 22, 22, [IDLE, HOTF, PRESSEDF])
    states('RIBBONGROUPBUTTON', 30, 40, [IDLE, HOTF, PRESSEDF])
    icon = Picture(24, 24)
    for y in range(24):
        for x in range(24):
            d = ((x - 11.5) ** 2 + (y - 11.5) ** 2) ** 0.5
            if d <= 11.5:
                icon.set(x, y, mix(WHITE, SKY_DARK, d / 11.5) if d < 10.5 else STEEL + (255,))
    icon.save('RIBBONGROUPBUTTONICON')

    stacked('RIBBONQUICKACCESSFRAME', 12, 12, 1, lambda p, y0, s: face(p, 0, 0, 12, 12, (SKY, SKY_DARK, STEEL)))
    for name, look in (('RIBBONQUICKACCESSAREA', (SKY, SKY_DARK, STEEL)),
                       ('RIBBONQUICKACCESSAREADWM', ((232, 240, 250), (205, 222, 244), STEEL))):
        stacked(name, 40, 26, 1, lambda p, y0, s, look=look: face(p, 0, 0, 40, 26, look))
    # The drop-down shows a bar over a down arrow, the more button a double chevron; both are seen at rest.
    for name in ('RIBBONQUICKACCESSBUTTON', 'RIBBONQUICKACCESSMORE'):
        def quick(p, y0, s, name=name):
            face(p, 0, y0, 13, y0 + 22, [SOFT, HOTF, PRESSEDF, CHECKEDF][s])
            if name.endswith('BUTTON'):
                for x in range(4, 9):
                    p.set(x, y0 + 8, NAVY + (255,))
                triangle(p, 6, y0 + 11, NAVY, 'down')
            else:
                for left in (3, 7):
                    for k in range(3):
                        p.set(left + k, y0 + 8 + k, NAVY + (255,))
                        p.set(left + k, y0 + 12 - k, NAVY + (255,))
        stacked(name, 13, 22, 4, quick)

    # The application button: a round blue orb with a lighter rim, warmer when hot and pressed.
    for name, size in (('FRAMESYSTEMBUTTON', 40), ('FRAMESYSTEMBUTTON52', 52)):
        orbs = [((120, 165, 225), (40, 90, 170)), ((150, 190, 240), (60, 115, 200)), ((255, 200, 120), (220, 120, 40))]
        def orb(p, y0, s, size=size):
            r = size / 2 - 0.5
            for y in range(size):
                for x in range(size):
                    d = ((x - r) ** 2 + (y - r) ** 2) ** 0.5
                    if d <= r:
                        c = mix(orbs[s][0], orbs[s][1], y / size) if d < r - 1.5 else (225, 235, 250, 255)
                        if y < size * 0.45 and d < r - 3:
                            c = mix(c, WHITE, 0.35)
                        p.set(x, y0 + y, c)
        stacked(name, size, size, 3, orb)

    for side in ('LEFT', 'RIGHT'):
        states('RIBBONGROUPSSCROLL%s' % side, 12, 24, [IDLE, HOTF, PRESSEDF])
        stacked('RIBBONGROUPSSCROLL%sGLYPH' % side, 5, 7, 3,
                lambda p, y0, s, side=side: triangle(p, 3 if side == 'LEFT' else 1, y0 + 3, [NAVY, NAVY, WHITE][s],
                                                     side.lower(), 3))

    for name, look in (('POPUPBARFRAME', ((250, 250, 250), (250, 250, 250), (134, 134, 134))),
                       ('MOREPOPUPBARFRAME', (SKY, SKY, STEEL))):
        stacked(name, 12, 12, 1, lambda p, y0, s, look=look: face(p, 0, 0, 12, 12, look, rounded=False, glow=False))

    # The application menu: its frame, and the buttons at its foot (normal, hot).
    menu = Picture(24, 24)
    face(menu, 0, 0, 24, 24, ((213, 228, 247), (191, 214, 242), (101, 147, 207)), rounded=True)
    for y in range(6, 18):
        for x in range(6, 18):
            menu.set(x, y, (250, 250, 250, 255))
    menu.save('RIBBONSYSTEMMENU')
    states('RIBBONSYSTEMMENUBUTTON', 20, 22, [SOFT, HOTF])


def bar_pictures():
    # Toolbar buttons: hot, pressed, checked, checked and hot.
    for name, height in (('TOOLBARBUTTONS22', 22), ('TOOLBARBUTTONS50', 50)):
        states(name, 24, height, [HOTF, PRESSEDF, CHECKEDF, CHECKEDHOTF])
    states('MENUCHECKEDITEM', 20, 20, [CHECKEDF, DISABLEDF])
    for name, height in (('MENUSELECTEDITEM22', 22), ('MENUSELECTEDITEM54', 54)):
        states(name, 12, height, [HOTF])
    for name, height in (('MENUSELECTEDDISABLEDITEM22', 22), ('MENUSELECTEDDISABLEDITEM54', 54)):
        states(name, 12, height, [DISABLEDF])

    def expand(vertical):
        w, h = (24, 12) if vertical else (12, 24)
        looks = [((200, 219, 245), (117, 166, 241), STEEL), HOTF, PRESSEDF]

        def draw(p, y0, s):
            face(p, 0, y0, w, y0 + h, looks[s])
            cx, cy = (w // 2, y0 + 6) if vertical else (6, y0 + h - 8)
            for x in range(cx - 2, cx + 3):
                p.set(x, cy - 2, WHITE + (255,))
            triangle(p, cx, cy, WHITE, 'down', 3)
        return w, h, draw
    for name, vertical in (('TOOLBAREXPANDBUTTONHORIZONTAL', False), ('TOOLBAREXPANDBUTTONVERTICAL', True)):
        w, h, draw = expand(vertical)
        stacked(name, w, h, 3, draw)

    horizontal = Picture(12, 26)
    horizontal.gradient(0, 0, 12, 26, (227, 239, 255), (169, 197, 235))
    horizontal.frame(0, 0, 11, 25, (111, 157, 217, 255), rounded=True)
    horizontal.save('TOOLBARFACEHORIZONTAL')
    vertical = Picture(26, 12)
    for x in range(26):
        c = mix((227, 239, 255), (169, 197, 235), x / 25)
        for y in range(12):
            vertical.set(x, y, c)
    vertical.frame(0, 0, 25, 11, (111, 157, 217, 255), rounded=True)
    vertical.save('TOOLBARFACEVERTICAL')

    divider = Picture(2, 22)
    for y in range(22):
        divider.set(0, y, (140, 170, 210, 255))
        divider.set(1, y, WHITE + (255,))
    divider.save('STATUSBARDEVIDER')
    grip = Picture(11, 11)
    for row, count in ((8, 3), (4, 2), (0, 1)):
        for k in range(count):
            x = 8 - 4 * k
            grip.set(x + 1, row + 1, WHITE + (255,))
            grip.set(x + 2, row + 1, WHITE + (255,))
            grip.set(x + 1, row + 2, WHITE + (255,))
            grip.set(x + 2, row + 2, WHITE + (255,))
            for dx, dy in ((0, 0), (1, 0), (0, 1), (1, 1)):
                grip.set(x + dx, row + dy, STEEL + (255,))
    grip.save('STATUSBARGRIPPER')

    # Check boxes and radio buttons of 13 x 13: normal, hot, hot and pressed, disabled; then the
    # same checked, and (check boxes) indeterminate.
    boxes = [((255, 255, 255), (226, 234, 244), (139, 159, 186)), ((255, 255, 255), (255, 236, 190), BORDER_HOT),
             ((255, 240, 200), (250, 200, 130), (194, 138, 48)), ((245, 245, 245), (235, 235, 235), (190, 197, 208))]

    def mark(radio):
        def draw(p, y0, s):
            top, bottom, edge = boxes[s % 4]
            ink = (NAVY if s % 4 != 3 else (160, 170, 185)) + (255,)
            if radio:
                for y in range(13):
                    for x in range(13):
                        d = ((x - 6) ** 2 + (y - 6) ** 2) ** 0.5
                        if d <= 6.3:
                            p.set(x, y0 + y, edge + (255,) if d > 5.3 else mix(top, bottom, y / 12))
                if s >= 4:
                    for y in range(4, 9):
                        for x in range(4, 9):
                            if (x - 6) ** 2 + (y - 6) ** 2 <= 5:
                                p.set(x, y0 + y, ink)
                return
            face(p, 0, y0, 13, y0 + 13, (top, bottom, edge), rounded=False, glow=False)
            if 4 <= s < 8:
                for x, y in ((3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (9, 4)):
                    p.set(x, y0 + y, ink)
                    p.set(x, y0 + y - 1, ink)
            elif s >= 8:
                for y in range(4, 9):
                    for x in range(4, 9):
                        p.set(x, y0 + y, ink)
        return draw
    stacked('TOOLBARBUTTONCHECKBOX', 13, 13, 12, mark(False))
    stacked('TOOLBARBUTTONRADIOBUTTON', 13, 13, 8, mark(True))

    inks = [NAVY, NAVY, NAVY, (160, 170, 185)]
    stacked('TOOLBARBUTTONDROPDOWNGLYPH', 5, 4, 4, lambda p, y0, s: triangle(p, 2, y0 + 1, inks[s], 'down'))
    states('TOOLBARBUTTONSCOMBODROPDOWN', 14, 20, [IDLE, SOFT, HOTF, PRESSEDF, DISABLEDF], rounded=False)

    spin = [IDLE, HOTF, HOTF, PRESSEDF, DISABLEDF]

    def spin_draw(p, y0, s):
        face(p, 0, y0, 17, y0 + 10, spin[s % 5], rounded=False, glow=False)
        triangle(p, 8, y0 + (6 if s < 5 else 3), (NAVY if s % 5 != 4 else (160, 170, 185)), 'up' if s < 5 else 'down', 3)
    stacked('TOOLBARBUTTONSPIN', 17, 10, 10, spin_draw)

    def split_drop(p, y0, s):
        if s == 0:
            for y in range(y0 + 3, y0 + 19):
                p.set(0, y, (197, 197, 197, 255))
                p.set(1, y, (245, 245, 245, 255))
            return
        face(p, 0, y0, 26, y0 + 22, [None, HOTF, PRESSEDF][s])
    stacked('MENUSPLITDROPDOWN', 26, 22, 3, split_drop)
    stacked('MENUPOPUPGLYPH', 4, 7, 2, lambda p, y0, s: triangle(p, 0, y0 + 3, [(0, 0, 0), (160, 170, 185)][s], 'right', 4))

    # Joined ribbon controls: 22 x 22 cells, idle, hot, pressed, checked or popped up, checked and hot.
    def segment(kind, rows, extra_idle):
        looks = ([IDLE] if extra_idle else []) + rows

        def draw(p, y0, s):
            look = looks[s]
            if look is None:
                return
            face(p, 0, y0, 22, y0 + 22, look, rounded=False)
            # Inner joints: a light line instead of the rounded outer corner.
            if kind in ('CENTER', 'RIGHT', 'SPLITCENTER', 'SPLITDROPDOWNCENTER', 'SPLITDROPDOWNRIGHT'):
                for y in range(y0 + 1, y0 + 21):
                    p.set(0, y, mix(look[2], WHITE, 0.5))
            else:
                p.set(0, y0, CLEAR)
                p.set(0, y0 + 21, CLEAR)
            if kind in ('SINGLE', 'RIGHT', 'SPLITDROPDOWNRIGHT'):
                p.set(21, y0, CLEAR)
                p.set(21, y0 + 21, CLEAR)
        return draw
    special = [IDLE, HOTF, PRESSEDF, CHECKEDF, CHECKEDHOTF]
    for kind in ('SINGLE', 'LEFT', 'CENTER', 'RIGHT'):
        stacked('TOOLBARBUTTONSSPECIAL%s' % kind, 22, 22, 5, segment(kind, special, False))
    command = [HOTF, PRESSEDF, CHECKEDF, CHECKEDHOTF, PRESSEDF, SOFT]
    arrow = [HOTF, CHECKEDHOTF, PRESSEDF, PRESSEDF, SOFT]
    for kind in ('SPLITLEFT', 'SPLITCENTER'):
        stacked('TOOLBARBUTTONSSPECIAL%s' % kind, 22, 22, 7, segment(kind, command, True))
    for kind in ('SPLITDROPDOWNCENTER', 'SPLITDROPDOWNRIGHT'):
        stacked('TOOLBARBUTTONSSPECIAL%s' % kind, 22, 22, 6, segment(kind, arrow, True))
    for size in (22, 50):
        states('TOOLBARBUTTONSSPLIT%i' % size, 22, size, command)
        states('TOOLBARBUTTONSSPLITDROPDOWN%i' % size, 14 if size == 22 else 22, size if size == 22 else 16, arrow)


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
                ('BorderInactive3', (205, 217, 233)), ('CaptionTextActiveTitle', CAPTION_TITLE),
                ('CaptionTextInActive', CAPTION_INACTIVE), ('CaptionTextActive', NAVY),
                ('TooltipLight', (255, 255, 255)), ('TooltipDark', (228, 236, 247)), ('TooltipBorder', (118, 118, 118))]),
    ('Toolbar', [('DockBarFace', SKY_DARK), ('ToolbarFaceDark', (169, 197, 235)), ('ToolbarFaceLight', (227, 239, 255)),
                 ('ToolbarFaceShadow', (111, 157, 217)), ('ControlToolbarExpandDark', (117, 166, 241)),
                 ('ControlToolbarExpandLight', (197, 222, 255)), ('ControlHighlightPopupedDark', (200, 219, 245)),
                 ('ControlHighlightPopupedLight', (235, 243, 253)), ('MenuPopupExpandedGripperDark', (203, 221, 246)),
                 ('MenuPopupExpandedGripperLight', (233, 238, 238)), ('MenuPopupTearOffGripper', (170, 198, 232)),
                 ('MenuBarText', NAVY), ('MenuPopupBorder', (134, 134, 134)), ('ToolbarGripper', (39, 65, 118)),
                 ('FloatingBarGripper', FLOATING_CAPTION), ('FloatingBarGripperText', (255, 255, 255)),
                 ('FloatingBarBorder', (101, 147, 207)), ('ToolbarFace', SKY), ('ToolbarSeparator', (154, 198, 255)),
                 ('ControlDisabledIcon', (141, 141, 141)), ('ControlLabel', LABEL_ROW), ('ControlEditBorder', (171, 193, 222)),
                 ('ControlDisabledIconDark', (122, 122, 122)), ('ControlDisabledIconLight', (240, 240, 240)),
                 ('ControlGallerySelected', (255, 226, 148)), ('ControlGalleryNormal', (255, 255, 255)),
                 ('ControlGalleryBorder', (185, 208, 237))]),
    ('StatusBar', [('StatusBarText', NAVY), ('StatusBarShadow', (86, 125, 176)),
                   ('StatusBarFaceTopDark', (215, 230, 249)), ('StatusBarFaceTopLight', (232, 241, 252)),
                   ('StatusBarFaceBottomDark', (173, 201, 236)), ('StatusBarFaceBottomLight', (198, 218, 243))]),
    ('Workspace', [('AppWorkspace', (144, 153, 174)), ('WorkspaceClientTop', (173, 197, 228)),
                   ('WorkspaceClientMiddle', (157, 184, 220)), ('WorkspaceClientBottom', (140, 170, 210))]),
    ('Ribbon', [('RibbonFace', SKY_DARK), ('TabNormalText', NAVY), ('TabSelectedText', NAVY),
                ('GroupCaptionText', NAVY), ('GroupClientText', (0, 0, 0)), ('RibbonText', NAVY),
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
    ribbon_pictures()
    bar_pictures()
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
