"""The fixed-seed 32-bit xorshift generator of the fixture scripts (TIFF and
JPEG), our own so that the pictures they draw never change with Python."""


class XorShift:
    def __init__(self, seed):
        self.s = seed

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s
