#!/usr/bin/env python3
"""Writes the small generated seeds of fuzz/corpus/ that are not there yet (some carry time stamps
or random salts, so existing seeds are left as they are; delete one to write it again). Seeds that
once crashed are added by hand."""
import bz2
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(name, file, data):
    folder = os.path.join(HERE, 'corpus', name)
    os.makedirs(folder, exist_ok=True)
    if os.path.exists(os.path.join(folder, file)):
        return
    with open(os.path.join(folder, file), 'wb') as out:
        out.write(data if isinstance(data, bytes) else data.encode('utf-8'))


def bmp(width, height, bits, pixels, palette=b'', header=40, compression=0, masks=b'', colors=0):
    info = struct.pack('<IiiHHIIiiII', header, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       colors, 0)
    info += masks
    info += b'\0' * (header - len(info))
    offset = 14 + len(info) + len(palette)
    return b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + info + palette + pixels


def bmp_seeds():
    put('bmp', '24bit_2x2.bmp', bmp(2, 2, 24, bytes(range(6)) + b'\0\0' + bytes(range(6, 12)) + b'\0\0'))
    put('bmp', 'topdown_24bit.bmp', bmp(1, -2, 24, b'\x10\x20\x30\0\x40\x50\x60\0'))
    pal = b'\0\0\0\0\xff\xff\xff\0'
    put('bmp', '8bit_palette.bmp', bmp(2, 1, 8, b'\0\1\0\0', pal, colors=2))
    put('bmp', '1bit.bmp', bmp(3, 1, 1, b'\xa0\0\0\0', pal, colors=2))
    put('bmp', '4bit.bmp', bmp(2, 1, 4, b'\x10\0\0\0', pal, colors=2))
    put('bmp', '16bit_565.bmp', bmp(1, 1, 16, b'\x1f\xf8\0\0', compression=3,
                                    masks=struct.pack('<III', 0xf800, 0x07e0, 0x001f)))
    put('bmp', '32bit_alpha_v4.bmp', bmp(1, 1, 32, b'\x01\x02\x03\x80', header=108, compression=3,
                                         masks=struct.pack('<IIII', 0xff0000, 0xff00, 0xff, 0xff000000)))
    core = struct.pack('<IHHHH', 12, 1, 1, 1, 24)
    put('bmp', 'os2_core.bmp', b'BM' + struct.pack('<IHHI', 14 + 12 + 4, 0, 0, 26) + core + b'\1\2\3\0')


def gif_sub_blocks(data):
    out = b''
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b'\0'


def lzw(indices, min_code=2):
    # Uncompressed-style LZW: a clear code before every index keeps the coder trivial.
    clear, end = 1 << min_code, (1 << min_code) + 1
    width = min_code + 1
    bits, count, out = 0, 0, bytearray()
    for code in [c for i in indices for c in (clear, i)] + [end]:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xff)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xff)
    return bytes(out)


def gif(width, height, indices, interlace=False, transparent=None, version=b'89a', loop=False):
    table = b'\0\0\0\xff\xff\xff\xff\0\0\0\xff\0'[:12]
    out = b'GIF' + version + struct.pack('<HHBBB', width, height, 0x81, 0, 0) + table
    if loop:
        out += b'\x21\xff\x0bNETSCAPE2.0\x03\x01\0\0\0'
    if transparent is not None:
        out += b'\x21\xf9\x04\x01\0\0' + bytes([transparent]) + b'\0'
    out += b',' + struct.pack('<HHHHB', 0, 0, width, height, 0x40 if interlace else 0)
    out += b'\x02' + gif_sub_blocks(lzw(indices)) + b';'
    return out


def gif_seeds():
    put('gif', '1x1.gif', gif(1, 1, [1], version=b'87a'))
    put('gif', '2x2_transparent.gif', gif(2, 2, [0, 1, 2, 3], transparent=0))
    put('gif', 'interlaced_1x4.gif', gif(1, 4, [0, 1, 2, 3], interlace=True, loop=True))


def png(width, height, color_type, depth, rows, extra=b'', interlace=0):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    ihdr = struct.pack('>IIBBBBB', width, height, depth, color_type, 0, 0, interlace)
    raw = b''.join(b'\0' + row for row in rows)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + extra + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')


def png_chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def png_seeds():
    put('png', 'rgb_2x2.png', png(2, 2, 2, 8, [b'\xff\0\0\0\xff\0', b'\0\0\xff\x80\x80\x80']))
    put('png', 'rgba_1x1.png', png(1, 1, 6, 8, [b'\x10\x20\x30\x40']))
    put('png', 'grey16_2x1.png', png(2, 1, 0, 16, [b'\x12\x34\xab\xcd']))
    put('png', 'grey_alpha.png', png(1, 1, 4, 8, [b'\x80\x40']))
    put('png', 'palette_trns.png', png(4, 1, 3, 2, [b'\x1b'], png_chunk(b'PLTE', b'\0\0\0\xff\0\0\0\xff\0\0\0\xff')
                                                         + png_chunk(b'tRNS', b'\0')))
    # Adam7 passes 1, 4, 5, 6 and 7 of a 3 x 3 picture (2 and 3 are empty).
    put('png', 'interlaced_3x3.png', png(3, 3, 0, 8, [b'\1', b'\2', b'\3\4', b'\5', b'\6', b'\7\x08\x09'],
                                         interlace=1))


def jpeg_seeds():
    # cjpeg (libjpeg-turbo-progs) from a tiny PPM/PGM; the results are committed, so this runs only here.
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, 'in.ppm')
        with open(ppm, 'wb') as out:
            out.write(b'P6 16 16 255\n' + bytes((x * 16 + y * 3 + c * 40) & 0xff
                                                   for y in range(16) for x in range(16) for c in range(3)))
        pgm = os.path.join(tmp, 'in.pgm')
        with open(pgm, 'wb') as out:
            out.write(b'P5 8 8 255\n' + bytes((x * 30 + y) & 0xff for y in range(8) for x in range(8)))
        for name, args, source in [('baseline_420.jpg', ['-quality', '50', '-sample', '2x2'], ppm),
                                   ('progressive_444.jpg', ['-quality', '50', '-progressive', '-sample', '1x1'], ppm),
                                   ('restart_arith.jpg', ['-quality', '30', '-restart', '1B', '-arithmetic'], ppm),
                                   ('grey.jpg', ['-quality', '50', '-grayscale'], pgm)]:
            data = subprocess.run(['cjpeg'] + args + [source], check=True, capture_output=True).stdout
            put('jpeg', name, data)


def xml_seeds():
    put('xml', 'declared_utf8.xml', '<?xml version="1.0" encoding="utf-8"?>\n<!-- c -->\n<a x="1" y=\'&amp;\'>'
                                    '<b>t &lt; u</b><c/><![CDATA[<raw>]]><?pi data?></a>\n')
    put('xml', 'doctype.xml', '<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "v">]><a>&e;&quot;&apos;&gt;</a>')
    put('xml', 'latin1.xml', b'<?xml version="1.0" encoding="iso-8859-1"?><a n="\xe9">\xfc\xdf</a>')
    put('xml', 'utf16le_bom.xml', b'\xff\xfe' + '<?xml version="1.0" encoding="utf-16"?><a>\u65e5</a>'.encode('utf-16-le'))
    put('xml', 'stylesheet_nested.xml', '\ufeff<?xml-stylesheet href="s.xsl"?><r>\n  <i k="v">  text  </i>\n'
                                        '  <i><j><k/></j></i>\n</r>')


def stack_seeds():
    put('stack', 'resize_save.stack',
        '<?xml version="1.0" encoding="utf-8" ?>\r\n<stack>\r\n'
        '  <action type="builtin__resizeimage"><aspectedge>width</aspectedge><height>300</height>'
        '<width>300</width></action>\r\n'
        '  <action type="builtin__savefile"><compressionquality>65535</compressionquality>'
        '<destfiletype>1</destfiletype><destfolder /><filenametemplate>%o_%m-%d-%y at %h-%i</filenametemplate>'
        '</action>\r\n</stack>\r\n')
    put('stack', 'many_actions.stack',
        '<stack><action type="builtin__addborder"><bgcolor>16777215</bgcolor><thicknesstop>20</thicknesstop></action>'
        '<action type="BUILTIN__ROTATEIMAGE"><angle>90</angle></action><action type="builtin__sharpen"/>'
        '<action type="builtin__watermark"><text>  &amp; &lt;me&gt;  </text></action>'
        '<action type="builtin__frame"/><action type="builtin__shadow"/><action type="builtin__cropimage"/>'
        '<action type="someone__else"><width>1</width></action></stack>')
    put('stack', 'utf16.stack', b'\xff\xfe' + ('<?xml version="1.0" encoding="utf-16"?><stack>'
        '<action type="builtin__savefile"><destfolder>D:/Bilder/Gr\u00fc\u00dfe</destfolder></action>'
        '</stack>').encode('utf-16-le'))
    steps = ('<action type="builtin__resizeimage"><width>40</width></action>',
             '<action type="builtin__savefile"><destfolder>/out</destfolder></action></stack>')
    put('stack', 'utf16_nul.stack', b'\xff\xfe' + ('<stack>' + steps[0] + '\0' + steps[1]).encode('utf-16-le'))
    put('stack', 'utf16be_stray_byte.stack', b'\xfe\xff' + ('<stack>' + steps[0]).encode('utf-16-be') + b'\0'
        + steps[1].encode('utf-16-be'))
    put('stack', 'utf16_stray_bytes_in_start_tags.stack', b'\xff\xfe' + '<stack><action ty'.encode('utf-16-le') + b'\x7f'
        + 'pe="builtin__resizeimage"><width>40</width></action><act'.encode('utf-16-le') + b'\x7f'
        + ('ion type="builtin__flip"/>' + steps[1]).encode('utf-16-le'))
    put('stack', 'utf16be_no_break_space_and_note.stack', b'\xfe\xff' + ('<stack>' + steps[0] + '\u00a0&#32;\ufeff'
        '<action type="builtin__flip">a note<!-- and a comment --></action>' + steps[1]).encode('utf-16-be'))


def raw_deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def inflate_seeds():
    text = b'the quick brown fox jumps over the lazy dog; ' * 4
    put('inflate', 'stored.bin', raw_deflate(b'stored bytes', 0))
    put('inflate', 'fixed.bin', raw_deflate(b'abcabcabcabcabc', 9, zlib.Z_FIXED))
    put('inflate', 'dynamic.bin', raw_deflate(text + bytes(range(64)), 9))
    put('inflate', 'empty.bin', raw_deflate(b''))
    put('inflate', 'long_match.bin', raw_deflate(b'a' * 300 + b'b' * 40000, 9))


def deflate_seeds():
    put('deflate', 'level0.bin', b'\x00stored text')
    put('deflate', 'level1_small_room.bin', b'\x01' + b'abcabcabc' * 20)
    put('deflate', 'level6.bin', b'\x46' + bytes(range(256)) + b'the lazy dog ' * 8)
    put('deflate', 'level9_room1.bin', b'\x09' + b'x' * 300 + b'yz' * 50)


def zip_seeds():
    import io
    import subprocess
    import tempfile
    import zipfile
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w') as z:
        z.writestr(zipfile.ZipInfo('dir/'), b'')
        z.writestr('a.txt', b'hello hello hello', zipfile.ZIP_DEFLATED)
        z.writestr('dir/b.bin', b'\0\1\2', zipfile.ZIP_STORED)
        z.comment = b'comment'
    put('zip', 'plain.zip', buffer.getvalue())
    # zip (traditional protection, a data descriptor from a stream) and 7z (AES), with the password "pw".
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, 'x.txt'), 'wb') as out:
            out.write(b'secret secret secret')
        def make(name, command):
            target = os.path.join(tmp, name)
            subprocess.run(command + [target, 'x.txt'], cwd=tmp, check=True, capture_output=True)
            with open(target, 'rb') as f:
                put('zip', name, f.read())
        make('traditional.zip', ['zip', '-q', '-X', '-P', 'pw'])
        # Written to a pipe, zip puts the sizes in a data descriptor after the data.
        put('zip', 'descriptor.zip', subprocess.run(['zip', '-q', '-X', '-', 'x.txt'], cwd=tmp, check=True,
                                                    capture_output=True).stdout)
        make('aes256.zip', ['7z', 'a', '-tzip', '-mem=AES256', '-ppw', '-bd'])
        make('aes128_stored.zip', ['7z', 'a', '-tzip', '-mem=AES128', '-mx=0', '-ppw', '-bd'])


def bzip2_seeds():
    import bz2
    for name, data in [('empty.bin', b''), ('text.bin', b'bzip2 block bzip2 block ' * 3),
                       ('runs.bin', b'a' * 200 + bytes(range(40)))]:
        packed = b'' if not data else bz2.compress(data, 3)
        put('bzip2', name, struct.pack('<II', 0xB394A7E1, len(data)) + packed)


def codings_seeds():
    put('codings', 'base64.txt', 'aGVsbG8gd29y\r\nbGQ=\r\n')
    put('codings', 'quoted_printable.txt', 'caf=C3=A9 au lait=\r\nsoft break =3D\r\nline\n')
    put('codings', 'encoded_words.txt', 'Subject: =?utf-8?B?w6TDtsO8?= =?ISO-8859-1?Q?caf=E9_noir?=, x')
    put('codings', 'binary.bin', bytes([0, 0xff, 0x0a, 0x3d, 0x0d, 0x0a, 0x20, 0x09, 0x80]))


def codepage_seeds():
    # Selector bytes index the harness's list: 0 none, 1 UTF-16LE, 2 UTF-16BE, 3 UTF-7, 4 UTF-8,
    # 5 UTF-32LE, 6 UTF-32BE, 7 US-ASCII, 8 ISO-8859-1, 9 1252, 10 ISO-2022-JP, 13 ISO-2022-KR,
    # 14 EUC-JP, 15 EUC-KR, 18 Mac Arabic.
    put('codepage', 'utf8_to_utf16.bin', bytes([4, 1]) + 'h\u00e9llo \u65e5\u672c \U0001f600'.encode('utf-8'))
    put('codepage', 'utf7_to_utf8.bin', bytes([3, 4]) + b'Hi Mom -+Jjo--! +ZeVnLIqe-')
    put('codepage', 'iso2022jp_to_utf8.bin', bytes([10, 4]) + 'ab\u65e5\u672ccd'.encode('iso-2022-jp'))
    put('codepage', 'eucjp_to_1252.bin', bytes([14, 9]) + 'x\u65e5\u672cy'.encode('euc-jp'))
    put('codepage', 'utf16be_to_iso2022kr.bin', bytes([2, 13]) + 'a\ud55c\uad6d'.encode('utf-16-be'))
    put('codepage', 'macarabic_to_utf32.bin', bytes([18, 5]) + bytes(range(0x20, 0x30)) + bytes(range(0xc0, 0xd0)))
    put('codepage', 'named_shift_jis.bin', bytes([4, 4]) + b'shift_jis\n' + '\u65e5\u672c'.encode('shift_jis'))


def updateinfo_seeds():
    put('updateinfo', 'answer.xml', '<?xml version="1.0"?><r><updateinfo><major>3</major><minor>1</minor>'
                                    '<bugfix>0</bugfix><build>77</build><changes>Faster &amp; safer</changes>'
                                    '<download>https://example.invalid/get</download></updateinfo></r>')
    put('updateinfo', 'not_xml.txt', '<html><body>502 Bad Gateway</body></html>')


def date_seeds():
    for i, text in enumerate(['Tue, 08 Dec 2026 22:17:08 +0100', '8 Dec 2026 22:17 GMT',
                              'Monday, 07-Dec-26 01:02:03 EST', '2026-12-08T22:17:08.5+01:00',
                              '20261208T221708Z', 'Sat Jan  3 04:05:06 2026']):
        put('date', 'date%d.txt' % i, text)


def url_seeds():
    put('url', 'absolute.txt', 'https://user:pw@Example.COM:8443/a/b/../c?q=1&r=%41#frag')
    put('url', 'relative.txt', 'http://host/a/b/c/d;p?q\n../../g?y#s')
    put('url', 'form.txt', 'ftp://files.news.site.co.uk/x\n//other/%zz+a%2')


def caf_block(data):
    return struct.pack('<II', 0xB394A7E1, len(data)) + bz2.compress(data, 3)


def http_cache_seeds():
    url = b'http://site.test/page'
    header = caf_block(b'HTTP/1.1 200 OK\r\nETag: "x"\0')
    body = caf_block(b'cached body ' * 4)
    stamp = bytes([26, 12, 11, 0])
    entry = struct.pack('<IIBBBB', 0, zlib.crc32(b'cached body ' * 4), 0, 2, 0, 0) + stamp + stamp
    entry += struct.pack('<III', len(url) + 1, len(header), len(body)) + url + b'\0' + header + body
    directory = struct.pack('<II', 10, 1) + struct.pack('<II', 88, zlib.crc32(url)) + b'\0' * 72
    put('http_cache_file', 'caf_one_entry.bin', url + b'\n' + directory + entry)
    negative = struct.pack('<IIBBBB', 0, 0, 1, 2, 0, 0) + stamp + b'\0' * 4
    negative += struct.pack('<III', len(url) + 1, len(header), 0) + url + b'\0' + header
    put('http_cache_file', 'caf_negative.bin', url + b'\n' + directory + negative)
    tag = '"\u00e9t\u00e9"'.encode('utf-8')
    dat = struct.pack('<IHHBBdH', 20 + len(tag), 1, 0x9AFE, 0, 0, 47000.5, len(tag)) + tag + b'\4\0\0\0resource'
    put('http_cache_file', 'dat_tagged.bin', b'key\n' + dat)


def cookie_seeds():
    put('cookie_jar', 'set_cookies.txt', 'a=1; Path=/; Secure\nb="two words"; Max-Age=60; Domain=.site.test\n'
        'c=3; Expires=Thu, 01 Jan 2004 00:00:00 GMT\n\n'
        '<cookies><cookie key=".site.test,/" v="1" maxAge="5" discard="yes"><x>1</x><y>2 3</y></cookie>'
        '<cookie key="www.site.test,/a" v="0" secure="yes"><z>9</z></cookie><cookie key="nocomma"/></cookies>')


def dib(width, height, depth, rows_bottom_up, claimed_height=None):
    header = struct.pack('<IiiHHIIiiII', 40, width, claimed_height or height, 1, depth, 0, 0, 0, 0, 0, 0)
    return header + b''.join(rows_bottom_up)



def tab_workspace_layout_seeds():
    # The stored toolbar of the layout corpus with its buttons stored as tab workspace controls
    # (a button's subclass with no values of its own): the class record's name and length change.
    with open(os.path.join(HERE, 'corpus', 'layout_archive', 'toolbar-plain'), 'rb') as f:
        toolbar = f.read()
    workspaces = toolbar.replace(b'\x11\x00CJQWControlButton', b'\x17\x00CJQWControlTabWorkspace', 1)
    put('tab_workspace_layout', 'toolbar-of-workspaces', workspaces)
    put('tab_workspace_layout', 'workspace-cut-short', workspaces[:200])

def style_set_seeds():
    ini = ('[Window]\rWindowFrame = 1 2 3 ; frame\r\n[Images]\rPicture=png.picture\r'
           '[Toolbar]\rButtonFace=0x10 300').encode('utf-16-le')
    marker = b'\xff\xfe\xfd'
    put('style_set', 'alpha_2x2.bin', ini + marker + dib(2, 2, 32, [b'\x10\x20\x30\x80' * 2, b'\0\0\xff\xff' * 2]))
    put('style_set', 'rgb_3x1.bin', ini + b'\0' + marker + dib(3, 1, 24, [b'\xff\0\0\0\xff\0\0\0\xff\0\0\0']))
    # The header claims far more rows than follow.
    put('style_set', 'lying_height.bin', ini + marker + dib(4, 1, 32, [b'\1\2\3\4' * 4], claimed_height=40000))
    put('style_set', 'png_picture.bin', ini + marker + png(1, 2, 6, 8, [b'\x10\x20\x30\x40', b'\xff\0\0\xff']))
    put('style_set', 'text_only.bin', '[WINDOW]\rWINDOWFRAME=9 9 9\r'.encode('utf-16-le'))


def ribbon_state_seeds():
    # Derived from a saved ribbon state with three quick-access commands (written by the ribbon).
    with open(os.path.join(HERE, 'corpus', 'ribbon_state', 'three-commands'), 'rb') as f:
        state = f.read()
    put('ribbon_state', 'cut-short', state[:100])
    put('ribbon_state', 'count-huge', state[:16] + struct.pack('<I', 0xFFFFFFF0) + state[20:])
    put('ribbon_state', 'schema-18', state[:4] + struct.pack('<I', 18) + state[8:])
    put('ribbon_state', 'no-marker', state[8:])


def settings_store_seeds():
    accounts = ('&lt;![CDATA[&lt;accounts&gt;&lt;account&gt;&lt;authkey&gt; key&#9;&lt;/authkey&gt;'
                '&lt;username&gt; Pat &lt;/username&gt;&lt;/account&gt;&lt;/accounts&gt;]]&gt;')
    put('settings_store', 'written-form',
        '<?xml version="1.0" encoding="utf-8"?>\n<settings>\n<NextUpdateCheck doubleValue="46036.75"/>\n'
        '<flickraccounts xmlValue="' + accounts + '"/>\n<regfiletype integerValue="1"/>\n</settings>\n')
    put('settings_store', 'references-and-blanks',
        '<settings><a v="&#10;x&#13;&#9;&#x41;&#0;&#xD800;&#1114112;"/><b v=" lead &amp;#10; "/></settings>'
        '\0 Pat \0 key\t\0Pat\n\0\r\nfull\r\n\0 1@N1 ')
    put('settings_store', 'hostile-names', '<config><a-b c="x"><x/></a-b><bad name/><c d=\'<&>\'><e f="1" f="2"/>')
    put('settings_store', 'values-only', '\0<![CDATA[x]]>\0\0\0\0\0a]]\0b<![CDATA[')


def main_window_start_seeds():
    settings = ('<settings><regfiletype integerValue="0"/><SplitterOnePosition integerValue="-1"/>'
                '<SplitterTwoPosition integerValue="2147483647"/><NextUpdateCheck doubleValue="0"/>'
                '<flickraccounts xmlValue="&lt;accounts&gt;&lt;account&gt;&lt;/accounts&gt;"/></settings>')
    hex_ = lambda text: text.encode('utf-8').hex()
    user = ('vornalt-registry 1\nG 7\nK ' + hex_('Software\\Vornalt\\Vornalt\\Settings') + '\n'
            'V ' + hex_('WindowPlacement') + ' 3 ffffffff00000000\n')
    classes = ('vornalt-registry 1\nG 3\nK ' + hex_('.stack') + '\nV  1 ' + hex_('Other.Document') + '00\n')
    mine = '[Default Applications]\napplication/x-vornalt-stack=vornalt.desktop\r\r\ntext/plain=a.desktop\r\r\n'
    put('main_window_start', 'owned-elsewhere-ask', settings + '\0' + user + '\0' + mine + '\0' + classes)
    put('main_window_start', 'line-in-place',
        '<settings><regfiletype integerValue="2"/></settings>\0\0'
        '[Default Applications]\napplication/x-vornalt-stack=vornalt.desktop\nimage/png=b.desktop\r\r\n\0')
    put('main_window_start', 'all-damaged', '<settings><a\0vornalt-registry 9\nK zz\0[Default Applications\r\0\xff')


def x11_peers_seeds():
    def step(what, payload):
        payload = payload if isinstance(payload, bytes) else payload.encode('utf-8')
        return bytes([what, len(payload)]) + payload
    put('x11_peers', 'paste-whole-and-pieces',
        step(0, bytes([0, 0, 4]) + 'Grüße aus dem Editor'.encode()) + step(0, bytes([1, 0, 3]) + b'a text in pieces'))
    put('x11_peers', 'paste-refused-forged-other-types',
        step(0, bytes([3, 0, 0]) + b'never') + step(0, bytes([4, 0, 0]) + b'after forged notices')
        + step(0, bytes([0, 1, 0]) + b'latin \xe9') + step(0, bytes([0, 3, 0]) + b'\x89PNG')
        + step(0, bytes([1, 1, 2]) + b'latin in pieces'))
    put('x11_peers', 'drops',
        step(1, bytes([1, 10, 10, 0]) + b'file:///tmp/a%20b\r\nfile://host/c\r\n# note\r\nhttp://x/\r\nfile:///tmp/%00nul\r\nfile:relative\r\n')
        + step(1, bytes([0, 0, 0, 0]) + b'file:///tmp/outside')
        + step(1, bytes([1, 5, 5, 1]) + b'file:///tmp/string-typed%'))
    put('x11_peers', 'window-manager-properties',
        step(2, bytes([0, 2, 0]) + bytes([3, 0, 3, 0, 3, 200, 3, 100]))
        + step(2, bytes([1, 2, 1]) + bytes([2, 0]))
        + step(3, bytes([3, 2, 3]) + bytes([3, 3, 3, 0]))
        + step(3, bytes([4, 2, 2]) + bytes([0, 0, 0, 1, 0, 2, 0, 3]))
        + step(3, bytes([4, 0, 2]) + b'odd bytes')
        + step(2, bytes([7, 0, 4]) + b'Xft.dpi: 9999999999\n'))
    put('x11_peers', 'forged-notices-and-messages',
        step(4, bytes([2, 0, 0, 0, 6, 1, 1, 4, 7, 0, 0, 1, 1, 0, 1, 2, 0, 3, 0, 0, 1, 3, 1, 0, 0, 1, 0, 255])))
    put('x11_peers', 'requestors',
        step(5, bytes([0, 0]) + b'hello') + step(5, bytes([1, 0])) + step(5, bytes([0, 2]) + b'bogus requestor')
        + step(5, bytes([2, 1]) + b'no property') + step(5, bytes([4, 0]) + b'png asked'))


def settings_registry_seeds():
    hex_ = lambda text: text.encode('utf-8').hex()
    dword = lambda n: struct.pack('<I', n & 0xFFFFFFFF).hex()
    bars = 'K ' + hex_('Software\\Vornalt\\Bars') + '\n'
    archive = b'\xff\xfe\xff\x03' + 'abc'.encode('utf-16-le') + struct.pack('<I', 7)
    every = ('vornalt-registry 1\nG 7\n' + bars
             + 'V ' + hex_('Short') + ' 4 ' + dword(0xFFFF) + '\n'
             + 'V ' + hex_('Long') + ' 4 ' + dword(-5) + '\n'
             + 'V ' + hex_('Bool') + ' 4 ' + dword(1) + '\n'
             + 'V ' + hex_('Float') + ' 3 ' + struct.pack('<f', 0.5).hex() + '\n'
             + 'V ' + hex_('Double') + ' 3 ' + struct.pack('<d', 2.25).hex() + '\n'
             + 'V ' + hex_('Text') + ' 1 ' + hex_('caption') + '00\n'
             + 'V ' + hex_('Rect') + ' 1 ' + hex_('1, 2, 3, 4') + '00\n'
             + 'V ' + hex_('Size') + ' 1 ' + hex_('16, 15') + '00\n'
             + 'V ' + hex_('Block') + ' 3 0102030405\n'
             + 'V ' + hex_('Item') + ' 3 ' + archive.hex() + '\n'
             + 'V ' + hex_('Class') + ' 1 ' + hex_('CObject') + '00\n'
             + 'V ' + hex_('Count') + ' 4 ' + dword(2) + '\n'
             + 'K ' + hex_('Software\\Vornalt\\Bars\\Bar0') + '\n'
             + 'V ' + hex_('Text') + ' 1 ' + hex_('first') + '00\n'
             + 'K ' + hex_('Software\\Vornalt\\Bars\\Bar1') + '\n')
    put('settings_registry', 'every-kind', every)
    # Kinds stored under another registry type, short or cut values, a count far beyond the
    # sections there are, and an archive that ends inside its string.
    put('settings_registry', 'mistyped-and-cut',
        'vornalt-registry 1\nG 7\n' + bars
        + 'V ' + hex_('Short') + ' 1 ' + hex_('12') + '00\n'
        + 'V ' + hex_('Long') + ' 3 0102\n'
        + 'V ' + hex_('Double') + ' 4 ' + dword(3) + '\n'
        + 'V ' + hex_('Text') + ' 3 61626364\n'
        + 'V ' + hex_('Rect') + ' 1 ' + hex_('1, 2, 3') + '\n'
        + 'V ' + hex_('Fixed') + ' 3 ' + '00' * 40 + '\n'
        + 'V ' + hex_('Item') + ' 3 fffeff30610062\n'
        + 'V ' + hex_('Class') + ' 1 ' + hex_('NoSuchClass') + '00\n'
        + 'V ' + hex_('Count') + ' 4 ffffffff\n')


if __name__ == '__main__':
    bmp_seeds()
    gif_seeds()
    png_seeds()
    jpeg_seeds()
    xml_seeds()
    stack_seeds()
    inflate_seeds()
    deflate_seeds()
    zip_seeds()
    bzip2_seeds()
    codings_seeds()
    codepage_seeds()
    updateinfo_seeds()
    date_seeds()
    url_seeds()
    http_cache_seeds()
    cookie_seeds()
    style_set_seeds()
    tab_workspace_layout_seeds()
    ribbon_state_seeds()
    settings_store_seeds()
    main_window_start_seeds()
    x11_peers_seeds()
    settings_registry_seeds()
