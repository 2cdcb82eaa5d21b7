#!/usr/bin/env python3
"""Draws the placeholder icons of the sample projects and writes them into every sample tree.

Each region set gets its own design; within a set all samples share the same two images, and the UI
samples carry byte copies of them under app/ui/images/. Run from anywhere; it rewrites the files in place.
"""
import math
import os
import struct
import zlib

SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "samples")
SAMPLE_NAMES = ["native-application-sample", "native-ui-application-sample",
                "docker-application-sample", "docker-ui-application-sample"]


def png(width, height, pixel):
    """Encodes an 8-bit RGBA image; pixel(x, y) returns an (r, g, b, a) tuple."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter type None: keeps the encoder trivial and the output stable
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def inside_rounded_square(u, v, radius):
    """u, v in [0, 1]: whether the point lies in a square with corners rounded by radius."""
    cx = min(max(u, radius), 1 - radius)
    cy = min(max(v, radius), 1 - radius)
    return (u - cx) ** 2 + (v - cy) ** 2 <= radius ** 2


def mainland(size):
    """A blue tile with a white open box: the package being made."""
    def pixel(x, y):
        u, v = (x + 0.5) / size, (y + 0.5) / size
        if not inside_rounded_square(u, v, 0.2):
            return (0, 0, 0, 0)
        box = 0.28 <= u <= 0.72 and 0.42 <= v <= 0.76
        lid = abs(v - 0.34 + 0.25 * abs(u - 0.5)) < 0.05 and 0.24 <= u <= 0.76
        if box or lid:
            return (255, 255, 255, 255)
        shade = int(40 * v)
        return (30, 90 + shade, 200 + shade // 2, 255)
    return pixel


def international(size):
    """A green disc crossed by a meridian and a parallel: the same package, for the world."""
    def pixel(x, y):
        u, v = (x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5
        r = math.hypot(u, v)
        if r > 0.46:
            return (0, 0, 0, 0)
        ring = r > 0.42
        meridian = abs(u) < 0.025 or abs(math.hypot(u * 2.2, v) - 0.44) < 0.025
        parallel = abs(v) < 0.025
        if ring or meridian or parallel:
            return (245, 250, 240, 255)
        return (40, 150 - int(60 * r), 90, 255)
    return pixel


def main():
    for region, design in (("Mainland", mainland), ("International", international)):
        small = png(64, 64, design(64))
        large = png(256, 256, design(256))
        for sample in SAMPLE_NAMES:
            root = os.path.join(SAMPLES, region, sample)
            targets = [("ICON.PNG", small), ("ICON_256.PNG", large)]
            if "-ui-" in sample:
                targets += [("app/ui/images/icon_64.png", small), ("app/ui/images/icon_256.png", large)]
            for relative, data in targets:
                path = os.path.join(root, relative)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as out:
                    out.write(data)


if __name__ == "__main__":
    main()
