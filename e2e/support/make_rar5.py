#!/usr/bin/python3
"""Writes a small RAR5 archive of stored files for the archive tests (Debian has no RAR writer).

    make_rar5.py OUT PASSWORD [--encrypt-names] NAME=TEXT...

An empty PASSWORD writes plain files. With a password every file's data is encrypted (AES-256-CBC,
PBKDF2-HMAC-SHA256 keys with a password check value, as RAR5 does); with --encrypt-names the
headers are encrypted too, so nothing can be listed without the password.
"""
import hashlib
import hmac
import os
import struct
import sys
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

SIGNATURE = b'Rar!\x1a\x07\x01\x00'
KDF_LOG2 = 15
HEAD_MAIN, HEAD_FILE, HEAD_CRYPT, HEAD_END = 1, 2, 4, 5


def vint(value):
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        out.append(low | 0x80 if value else low)
        if not value:
            return bytes(out)


def aes_cbc(key, iv, data):
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return encryptor.update(data + b'\x00' * (-len(data) % 16)) + encryptor.finalize()


def derive(password, salt):
    """The key and the 12-byte check value: one PBKDF2 chain read at n and n + 32 iterations."""
    count = 1 << KDF_LOG2
    block = hmac.new(password, salt + b'\x00\x00\x00\x01', hashlib.sha256).digest()
    chain = bytearray(block)
    taken = {}
    for iteration in range(1, count + 33):
        if iteration in (count, count + 32):
            taken[iteration] = bytes(chain)
        block = hmac.new(password, block, hashlib.sha256).digest()
        chain = bytearray(a ^ b for a, b in zip(chain, block))
    check = bytearray(8)
    for index, byte in enumerate(taken[count + 32]):
        check[index % 8] ^= byte
    return taken[count], bytes(check) + hashlib.sha256(check).digest()[:4]


class Writer:
    def __init__(self):
        self.parts = [SIGNATURE]
        self.header_key = None

    def block(self, kind, body, extra=b'', data=b''):
        fields = vint(kind) + vint((0x01 if extra else 0) | (0x02 if data else 0))
        if extra:
            fields += vint(len(extra))
        if data:
            fields += vint(len(data))
        fields += body + extra
        header = vint(len(fields)) + fields
        header = struct.pack('<I', zlib.crc32(header)) + header
        if self.header_key is not None:
            iv = os.urandom(16)
            header = iv + aes_cbc(self.header_key, iv, header)
        self.parts.append(header + data)


def main(out, password, *specs):
    writer = Writer()
    secret = password.encode()
    if specs and specs[0] == '--encrypt-names':
        specs = specs[1:]
        salt = os.urandom(16)
        key, check = derive(secret, salt)
        writer.block(HEAD_CRYPT, vint(0) + vint(0x01) + bytes([KDF_LOG2]) + salt + check)
        writer.header_key = key
    writer.block(HEAD_MAIN, vint(0))
    for spec in specs:
        name, _, text = spec.partition('=')
        content = text.encode()
        extra, data = b'', content
        if secret:
            salt, iv = os.urandom(16), os.urandom(16)
            key, check = derive(secret, salt)
            record = vint(0) + vint(0x01) + bytes([KDF_LOG2]) + salt + iv + check
            extra = vint(len(record) + 1) + vint(0x01) + record
            data = aes_cbc(key, iv, content)
        encoded = name.encode()
        # Flags: a CRC32 follows; attributes 0644; method "store"; host Unix.
        body = vint(0x04) + vint(len(content)) + vint(0o644) + struct.pack('<I', zlib.crc32(content))
        body += vint(0) + vint(1) + vint(len(encoded)) + encoded
        writer.block(HEAD_FILE, body, extra, data)
    writer.block(HEAD_END, vint(0))
    with open(out, 'wb') as handle:
        handle.write(b''.join(writer.parts))


if __name__ == '__main__':
    main(*sys.argv[1:])
