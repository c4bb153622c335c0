#!/usr/bin/env python3
"""Writes a starting corpus for every fuzz target: a few whole, good
exchanges in the form each target reads (see fuzz_line.h and the
*_frames, *_blocks and *_wire headers), from which the fuzzer mutates.

    make_seeds.py DIR     writes DIR/<target>/seed-<n>
"""
import binascii
import os
import sys
import zlib

FAST = 0x07  # pace: chunks of 128 characters, no pauses
SLOW = 0x18  # pace: one character at a time, 12 idle polls between


def b(*parts):
    out = bytearray()
    for p in parts:
        out += p.encode('latin-1') if isinstance(p, str) else bytes(p)
    return bytes(out)


# Zmodem, structured (zmodem_frames.h).
def zhex(t, d=(0, 0, 0, 0)):
    return b([0, t, *d])


def zbin32(t, pos=0):
    return b([2, t], pos.to_bytes(4, 'little'))


def zsub(data, end=3, crc32=True):
    n = len(data)
    return b([3, end | (4 if crc32 else 0), n // 4, n % 4], data)


def zinfo(name, size_div256, date):
    return b([5, len(name)], name, [size_div256, date])


def zraw(data):
    return b([4, len(data)], data)


# Zmodem, raw wire.
def crc16(data):
    return binascii.crc_hqx(data, 0)


def zescape(data):
    out, last = bytearray(), 0
    for c in data:
        if c in (0x10, 0x11, 0x13, 0x18, 0x90, 0x91, 0x93) or (
                (c & 0x7F) == 0x0D and (last & 0x7F) == 0x40):
            out += bytes([0x18])
            last = c ^ 0x40
        else:
            last = c
        out.append(last)
    return bytes(out)


def wire_hex(t, pos=0):
    body = bytes([t]) + pos.to_bytes(4, 'little')
    c = crc16(body)
    out = b'**\x18B' + (body + bytes([c >> 8, c & 0xFF])).hex().encode() + b'\r\x8a'
    return out + (b'' if t in (3, 8) else b'\x11')


def wire_bin32(t, pos=0):
    body = bytes([t]) + pos.to_bytes(4, 'little')
    c = zlib.crc32(body) & 0xFFFFFFFF
    return b'*\x18C' + zescape(body + c.to_bytes(4, 'little'))


def wire_sub(data, end=ord('k')):
    c = zlib.crc32(data + bytes([end])) & 0xFFFFFFFF
    return zescape(data) + bytes([0x18, end]) + zescape(c.to_bytes(4, 'little'))


ZRQINIT, ZRINIT, ZSINIT, ZACK, ZFILE, ZSKIP, ZNAK, ZABORT, ZFIN, ZRPOS, ZDATA, ZEOF = range(12)
DATA = bytes((i * 7 + i // 256) & 0xFF for i in range(600))


def zmodem_seeds():
    info = b'file.bin\x00600 14000000000\x00'
    raw_send = (b'rz\r' + wire_hex(ZRQINIT) + wire_bin32(ZFILE) + wire_sub(info) +
                wire_bin32(ZDATA) + wire_sub(DATA[:512], ord('i')) +
                wire_sub(DATA[512:], ord('h')) + wire_bin32(ZEOF, 600) + wire_hex(ZFIN) + b'OO')
    framed_send = (zhex(ZRQINIT) + zbin32(ZFILE) + zinfo(b'file.bin', 2, 7) + zbin32(ZDATA) +
                   zsub(DATA[:256], 1) + zsub(DATA[256:300], 0) + zbin32(ZEOF, 300) +
                   zhex(ZFIN) + zraw(b'OO'))
    resume_send = (zhex(ZRQINIT) + zbin32(ZFILE) + zinfo(b'FILE.BIN', 3, 0) + zbin32(ZDATA, 300) +
                   zsub(DATA[:468], 3) + zbin32(ZEOF, 768) + zhex(ZFIN) + zraw(b'OO'))
    sinit_send = (zhex(ZSINIT, (0, 0, 0, 0x40)) + zsub(b'\xdd\xde\x00', 3) + zbin32(ZFILE) +
                  zinfo(b'a/b/../c.txt', 0, 1) + zhex(ZDATA) + zsub(b'x', 0, False) +
                  zhex(ZEOF, (1, 0, 0, 0)) + zhex(ZFIN))
    raw_receive = (wire_hex(ZRINIT, 0x23000000) + wire_hex(ZRPOS, 0) + wire_hex(ZACK, 600) +
                   wire_hex(ZRINIT, 0x23000000) + wire_hex(ZFIN))
    framed_receive = (zhex(ZRINIT, (0, 0, 0, 0x23)) + zhex(ZRPOS) + zhex(ZRPOS, (0, 4, 0, 0)) +
                      zhex(ZACK, (0xC4, 9, 0, 0)) + zhex(ZRINIT, (0, 0, 0, 0x23)) + zhex(ZFIN))
    skip_receive = (zhex(ZRINIT, (0, 4, 0, 0x21)) + zhex(ZSKIP) + zhex(ZRINIT) + zhex(ZFIN))
    return {
        'zmodem_header': [b([FAST, 0], wire_hex(ZRINIT, 0x27000000), wire_bin32(ZRPOS, 1024)),
                          b([SLOW, 0], wire_hex(ZFIN), b'\x18' * 5)],
        'zmodem_subpacket': [b([FAST, 1], wire_sub(DATA[:100], ord('i')), wire_sub(b'\x18\x11')),
                             b([FAST, 0], zescape(DATA[:50]), b'\x18h\x12\x34')],
        'zmodem_file_info': [info, b'C:\\DOS\\..\\x y\x00abc\x00', b'.\x001 77777777777\x00'],
        'zmodem_receive': [b([FAST, 0], raw_send), b([FAST, 1], framed_send),
                           b([FAST, 0x13], resume_send), b([SLOW, 0x85], sinit_send)],
        'zmodem_transmit': [b([FAST, 0], raw_receive), b([FAST, 1], framed_receive),
                            b([FAST, 3], skip_receive)],
    }


# Xmodem and Ymodem (xmodem_blocks.h).
def xblock(number, data, big=False, crc=True):
    return b([(1 if big else 0) | (0 if crc else 2), number, len(data)], data)


def yheader(name, size_div256, date):
    return b([7, len(name)], name, [size_div256, date])


def xraw_block(number, data, crc=True):
    data = data + b'\x1a' * (128 - len(data))
    out = b([1, number, 255 - number], data)
    if crc:
        c = crc16(data)
        return out + bytes([c >> 8, c & 0xFF])
    return out + bytes([sum(data) & 0xFF])


def xmodem_seeds():
    return {
        'xmodem_receive': [
            b([FAST, 0x09], xblock(1, DATA[:128]), xblock(2, DATA[128:200]), [4, 4]),
            b([FAST, 0x01], xblock(1, DATA[:128], crc=False), xblock(1, DATA[:128], crc=False),
              [4, 4]),
            b([FAST, 0x0F], xblock(1, DATA[:255], big=True), [4]),
            b([FAST, 0x08], xraw_block(1, DATA[:128]), b'\x04\x04'),
        ],
        'ymodem_receive': [
            b([FAST, 0x01], yheader(b'file.bin', 1, 9), xblock(1, DATA[:255], big=True),
              xblock(2, DATA[:1], big=False), [4, 4], yheader(b'', 0, 0)),
            b([FAST, 0x15], yheader(b'FILE.BIN', 2, 0), xblock(1, DATA[:100]), [4, 4],
              yheader(b'../etc/x', 0, 1), [4, 4], yheader(b'', 0, 0)),
        ],
        'ymodem_header': [b'file.bin\x00600 14000000000\x00', b'a\\b\x00 12 0 0\x00',
                          b'x' * 120 + b'\x00' + b'9' * 20],
        'xmodem_transmit': [b([FAST, 0], b'C', b'\x06' * 40), b([FAST, 1], b'C\x06C', b'\x06' * 40),
                            b([SLOW, 0], b'\x15\x06\x15\x06\x18\x18'),
                            b([FAST, 6], b'G', b'\x06' * 8)],
    }


# Kermit (kermit_wire.h).
def kpacket(kind, type_, seq, data):
    return b([kind, ord(type_), seq, len(data)], data)


SEND_INIT = b'~* @-#Y1~'  # MAXL 94, TIME 10, NPAD 0, PADC NUL, EOL CR, QCTL #, QBIN Y, CHKT 1, REPT ~


def kermit_seeds():
    session = (kpacket(0, 'S', 0, SEND_INIT) + kpacket(0, 'F', 1, b'FILE.BIN') +
               kpacket(0, 'D', 2, b'hello#M#J~*A##') + kpacket(0, 'Z', 3, b'') +
               kpacket(0, 'B', 4, b''))
    crc_session = (kpacket(0, 'S', 0, b'~* @-#&3~') + kpacket(2, 'F', 1, b'..\\x.txt') +
                   kpacket(2, 'D', 2, b'&#M~#&a') + kpacket(2, 'Z', 3, b'D') + kpacket(2, 'B', 4, b''))
    acks = kpacket(0, 'Y', 0, SEND_INIT)
    for seq in range(1, 14):
        acks += kpacket(0, 'Y', seq, b'')
    return {
        'kermit_packet': [b([FAST, 1], session), b([SLOW, 0x0D], crc_session)],
        'kermit_receive': [b([FAST, 1], session), b([FAST, 0x11], crc_session)],
        'kermit_transmit': [b([FAST, 1], acks),
                            b([FAST, 1], kpacket(0, 'Y', 0, b'~* @-#&2~'),
                              kpacket(1, 'Y', 1, b''), kpacket(1, 'N', 2, b''),
                              kpacket(1, 'Y', 2, b'X'), kpacket(1, 'E', 3, b'no'))],
    }


def other_seeds():
    return {
        'ascii_receive': [b([FAST, 0], b'hello\r\nworld\r\n\x1a'), b([SLOW, 0], b'abc')],
        'command_line': [b'-R\x00-Z\x00-Fc:\\in\\', b'-P2\x00-B$1C200\x00DTR\x00-T\x00-X1K\x00-Fa.b',
                         b'/K\x00LOG\x00BBS\x00AO\x00ON\x00-D/dev/ttyS0@max', b'-P9', b'?'],
        'dos_names': [b'\x01Sub\\DATA.bin\x00../../etc/passwd', b'\x02C:\\\x00C:\\x\\..\\...',
                      b'\x00READ.ME\x00 17777777777 ', b'\x01' + b'A' * 250 + b'\x00' + b'B' * 30],
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    seeds = {}
    for part in (zmodem_seeds, xmodem_seeds, kermit_seeds, other_seeds):
        seeds.update(part())
    for target, inputs in seeds.items():
        folder = os.path.join(sys.argv[1], target)
        os.makedirs(folder, exist_ok=True)
        for n, data in enumerate(inputs):
            with open(os.path.join(folder, 'seed-%d' % n), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
