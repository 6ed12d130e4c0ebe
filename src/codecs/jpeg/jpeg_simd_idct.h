// The 8-point inverse transform of the integer IDCT on vectors of 32-bit
// lanes, for the kernel files of jpeg_simd.h only (each includes it inside
// its own anonymous namespace, so every instruction set gets its own copy).
//
// Ops supplies add, sub, mul (by a constant, low 32 bits of the product),
// shl13 and the vector type V. Wrapping 32-bit lanes give exactly the
// modulo-2^32 arithmetic of the scalar transform in jpeg_idct.cpp, so the
// results are the same for every input, extreme coefficients included.
// Not a header of its own: no include guard, no namespace.

template <class Ops>
inline void inverse8(const typename Ops::V in[8], typename Ops::V out[8]) {
    using V = typename Ops::V;
    // Even part.
    V z2 = in[2];
    V z3 = in[6];
    V z1 = Ops::mul(Ops::add(z2, z3), 4433);           // FIX_0_541196100
    V tmp2 = Ops::sub(z1, Ops::mul(z3, 15137));         // FIX_1_847759065
    V tmp3 = Ops::add(z1, Ops::mul(z2, 6270));          // FIX_0_765366865
    V tmp0 = Ops::shl13(Ops::add(in[0], in[4]));
    V tmp1 = Ops::shl13(Ops::sub(in[0], in[4]));
    const V tmp10 = Ops::add(tmp0, tmp3);
    const V tmp13 = Ops::sub(tmp0, tmp3);
    const V tmp11 = Ops::add(tmp1, tmp2);
    const V tmp12 = Ops::sub(tmp1, tmp2);

    // Odd part.
    tmp0 = in[7];
    tmp1 = in[5];
    tmp2 = in[3];
    tmp3 = in[1];
    z1 = Ops::add(tmp0, tmp3);
    z2 = Ops::add(tmp1, tmp2);
    z3 = Ops::add(tmp0, tmp2);
    V z4 = Ops::add(tmp1, tmp3);
    const V z5 = Ops::mul(Ops::add(z3, z4), 9633);      // FIX_1_175875602
    tmp0 = Ops::mul(tmp0, 2446);                        // FIX_0_298631336
    tmp1 = Ops::mul(tmp1, 16819);                       // FIX_2_053119869
    tmp2 = Ops::mul(tmp2, 25172);                       // FIX_3_072711026
    tmp3 = Ops::mul(tmp3, 12299);                       // FIX_1_501321110
    z1 = Ops::mul(z1, 7373);                            // FIX_0_899976223
    z2 = Ops::mul(z2, 20995);                           // FIX_2_562915447
    z3 = Ops::mul(z3, 16069);                           // FIX_1_961570560
    z4 = Ops::mul(z4, 3196);                            // FIX_0_390180644
    z3 = Ops::sub(z5, z3);
    z4 = Ops::sub(z5, z4);
    tmp0 = Ops::add(tmp0, Ops::sub(z3, z1));
    tmp1 = Ops::add(tmp1, Ops::sub(z4, z2));
    tmp2 = Ops::add(tmp2, Ops::sub(z3, z2));
    tmp3 = Ops::add(tmp3, Ops::sub(z4, z1));

    out[0] = Ops::add(tmp10, tmp3);
    out[7] = Ops::sub(tmp10, tmp3);
    out[1] = Ops::add(tmp11, tmp2);
    out[6] = Ops::sub(tmp11, tmp2);
    out[2] = Ops::add(tmp12, tmp1);
    out[5] = Ops::sub(tmp12, tmp1);
    out[3] = Ops::add(tmp13, tmp0);
    out[4] = Ops::sub(tmp13, tmp0);
}
