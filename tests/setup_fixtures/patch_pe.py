#!/usr/bin/env python3
"""Makes the not-x64 and broken variants of a fixture PE image.

patch_pe.py machine  IN OUT   -> COFF Machine set to 0x014C (x86)
patch_pe.py pe32     IN OUT   -> optional header Magic set to 0x010B (PE32)
patch_pe.py truncate IN OUT   -> cut so that fewer than 264 bytes follow e_lfanew
"""
import struct
import sys


def main():
    mode, source, target = sys.argv[1:4]
    data = bytearray(open(source, "rb").read())
    lfanew = struct.unpack_from("<i", data, 60)[0]
    if mode == "machine":
        struct.pack_into("<H", data, lfanew + 4, 0x014C)
    elif mode == "pe32":
        struct.pack_into("<H", data, lfanew + 24, 0x010B)
    elif mode == "truncate":
        # Signature, Machine and Magic stay right; the optional header is cut short.
        data = data[: lfanew + 263]
    else:
        raise SystemExit("unknown mode " + mode)
    open(target, "wb").write(bytes(data))


if __name__ == "__main__":
    main()
