// ---------------------------------------------------------------------------------------------------------
// Crop and rescale. Output (x, y) samples the rectangle at (x * scaleX, y * scaleY), bilinear between the two
// neighbouring rectangle samples, the far one clamped to the rectangle's last column (row). Source: the rotated
// frame packed at dstWidth bytes per row; destination: the caller's frame at dstStride bytes per row.
// For a rectangle inside the plane a work item does a group of eight columns of four rows
// (the last group of a row moved back to end at the row's end), so only some launch rows work and the others return
// at once; the working ones are spread evenly over the launch, as work-groups are handed out to the threads in runs
// of neighbouring rows. With G = ceil(dstW / 8) groups a row, a launch row of X items holds k = X / G row quads;
// launch rows y = 4km + f work, doing the k row quads from row 4km on: item x does group x mod G of the rows 4km +
// 4j to 4km + 4j + 3 (j = x div G) and, NV12, the four chroma pairs under those columns of chroma rows 2km + 2j
// and 2km + 2j + 1. The runtime hands the work-groups out in ranges from the start of the launch; with f = 0 the
// first range, taken by the first thread awake, held one working row more than the others, so f is k, or less
// where the last row quad's working row would lie past the launch. Four bytes of a row go out in one store. Eight
// columns and four rows an item measured fastest of the shapes tried (docs/kernel-measurements.md). Buffer
// offsets, never negative,
// are taken unsigned where a lane stores (its address then needs no sign extension) and signed where the lanes
// load together: the CPU's gather instruction takes 32-bit signed offsets, eight a time, unsigned ones as 64-bit
// offsets, four a time.
// ---------------------------------------------------------------------------------------------------------

typedef struct {
    int i0;   // first sample, absolute in the source plane
    int inc;  // the second sample is i0 + inc (0 or 1)
    float w;  // weight of the second
} Span;

// Any rectangle and scale. Positions are limited to the rectangle before the conversion, so it is defined
// whatever the scale. The second sample is the next one, clamped to the rectangle's last sample and into
// the plane.
RC_INLINE Span SpanAt(int j, float scale, int origin, int extent, int planeExtent)
{
    const float pos = (float)j * scale;
    const int t = (int)clamp(pos, 0.0f, (float)extent);
    const int raw = origin + min(t, extent - 1);
    Span sp;
    sp.w = pos - (float)t;
    sp.i0 = clamp(raw, 0, planeExtent - 1);
    sp.inc = t < extent - 1 && raw >= 0 && raw < planeExtent - 1 ? 1 : 0;
    return sp;
}

// A rectangle of two or more samples inside the plane, scale in [0, 1]: samples i0 and i0 + 1, both in the
// rectangle, and the weight w of the second. Past the last sample pos stops there, and the pair ends
// at it with weight 1: the same value as the last sample alone.
typedef struct {
    int i0;
    float w;
} Pair;

RC_INLINE Pair PairAt(int j, float scale, int origin, int extent)
{
    const float pos = fmin((float)j * scale, (float)(extent - 1));
    const int t = min((int)pos, extent - 2);
    Pair pr;
    pr.i0 = origin + t;
    pr.w = pos - (float)t;
    return pr;
}

// The rectangle lies inside the plane with at least minW x minH samples and both scales lie in [0, 1]:
// neighbouring output columns (rows) then lie at most one source sample apart, rounding aside. The scales are tested on the bits, so that no compiler assumption about NaN or infinity can let
// one through.
RC_INLINE bool PairsInside(int rw, int rh, int top, int left, int dstW, int dstH, float scaleX, float scaleY,
                           int minW, int minH)
{
    return top >= 0 && left >= 0 && rw >= minW && rh >= minH && rw <= dstW - left && rh <= dstH - top &&
           as_uint(scaleX) <= 0x3F800000u && as_uint(scaleY) <= 0x3F800000u;
}

// Rounded to nearest; weights in [0, 1] keep the bilinear value within [0, 255], so no clamp is needed.
RC_INLINE uint RoundBilinear(float v)
{
    return (uint)(int)(v + 0.5f);
}

// Any rectangle: one tap at a time, every index clamped into the plane.
RC_INLINE uchar AnyResizeSample(__global const uchar* p, int row0, int row1, Span sx, float wy, int step, int comp)
{
    const int a = sx.i0 * step + comp;
    const int b = (sx.i0 + sx.inc) * step + comp;
    return (uchar)ToByte(Lerp2((float)p[row0 + a], (float)p[row0 + b], (float)p[row1 + a], (float)p[row1 + b], sx.w,
                               wy));
}

// Byte x of luma row y, any rectangle: AnyLumaValue gives it, AnyResizeLuma writes it.
RC_INLINE uchar AnyLumaValue(__global const uchar* restrict src, int rw, int rh, int top, int left, int dstW, int dstH,
                             float scaleX, float scaleY, int x, int y)
{
    const Span sy = SpanAt(y, scaleY, top, rh, dstH);
    const Span sx = SpanAt(x, scaleX, left, rw, dstW);
    return AnyResizeSample(src, sy.i0 * dstW, (sy.i0 + sy.inc) * dstW, sx, sy.w, 1, 0);
}

RC_INLINE void AnyResizeLuma(__global const uchar* restrict src, __global uchar* restrict dst, int rw, int rh,
                             int top, int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY, int x,
                             int y)
{
    dst[y * dstStride + x] = AnyLumaValue(src, rw, rh, top, left, dstW, dstH, scaleX, scaleY, x, y);
}

// Byte x of chroma row y, any rectangle: pair x / 2, component x % 2; needs dstW >= 2. An odd width's last
// byte belongs to no pair and is not written, like the padding: its item redoes the byte before.
RC_INLINE void AnyResizeChroma(__global const uchar* restrict chroma, __global uchar* restrict dst, int rw, int rh,
                               int top, int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY,
                               int x, int y)
{
    const int pairs = dstW / 2;
    x = min(x, 2 * pairs - 1);
    const Span sy = SpanAt(y, scaleY, top / 2, max(rh / 2, 1), dstH / 2);
    const Span sx = SpanAt(x >> 1, scaleX, left / 2, max(rw / 2, 1), pairs);
    dst[(dstH + y) * dstStride + x] = AnyResizeSample(chroma, sy.i0 * dstW, (sy.i0 + sy.inc) * dstW, sx, sy.w, 2,
                                                      x & 1);
}

RC_INLINE int ResizeArgsValid(int rw, int rh, int dstW, int dstH, int dstStride)
{
    return rw > 0 && rh > 0 && dstW > 0 && dstH > 0 && dstStride >= dstW;
}

#ifdef ROTATE_CROP_CPU_VECTORISER

// PairAt with its limit taken on the bits (the same value for positions >= 0), where spans found alike would
// be paired by the compiler into short vectors of its own: an item's second row beside its first, a block's
// second column beside its first, the second chroma pair beside the first.
RC_INLINE Pair RowPairAt(int j, float scale, int origin, int extent)
{
    const float pos = as_float(min(as_int((float)j * scale), as_int((float)(extent - 1))));
    const int t = min((int)pos, extent - 2);
    Pair pr;
    pr.i0 = origin + t;
    pr.w = pos - (float)t;
    return pr;
}

// Two neighbouring output rows y and y + 1 (y again past the last row): the first's source row (offset in),
// whether the second starts at the next source row (next; more than one only by rounding), the rows'
// weights, the first's output offset; and, the same for every row, the offsets of the rectangle's last
// source row and of the last output row, and the output pitch.
typedef struct {
    int in;
    int next;
    float w0;
    float w1;
    int out;
    int lastIn;
    int lastOut;
    int pitch;
} TwoRows;

// Rows y and y + 1 from their spans r0 and r1.
RC_INLINE TwoRows TwoRowsOf(Pair r0, Pair r1, int y, int top, int rh, int dstW, int dstH, int dstStride)
{
    TwoRows tr;
    tr.in = r0.i0 * dstW;
    tr.next = r1.i0 - r0.i0;
    tr.w0 = r0.w;
    tr.w1 = tr.next > 1 ? 1.0f : r1.w;
    tr.out = y * dstStride;
    tr.lastIn = (top + rh - 1) * dstW;
    tr.lastOut = (dstH - 1) * dstStride;
    tr.pitch = dstStride;
    return tr;
}

// 0 for a span weight (never negative), from its sign: a link the compiler cannot see is 0, which chains a block
// or pair to the one before so that it cannot pair the two into a short vector.
RC_INLINE int WeightLink(float w)
{
    return (int)(as_uint(w) >> 31);
}

// a + (b - a) * w, as the two steps of Lerp2 compute it.
RC_INLINE float RowLerp(float a, float b, float w)
{
    return fma(b - a, w, a);
}

// Columns x and x + 1 of the two row pairs r and s, a row's two bytes in one value. Needs rw >= 4 and the scales
// of PairsInside: one four-byte load at base (the first column's first sample, moved back to stay inside the
// rectangle) holds both columns' taps, and three source rows hold a pair's taps: its second row starts at its first
// one's first source row or at the next. The second pair starts `shift` (0 to 2) source rows after the first, on
// one of the first pair's three rows, so it reads two more: five source rows for four output rows. Each source row
// is interpolated across once per column and the rows then down, the same sums as Lerp2's. (Should rounding ever
// put a row two rows on, its position lies within a rounding error of that row, and the next row at weight 1 is the
// same value.) Neighbouring taps are picked out by different instructions, and the second column by another
// PairAt: alike, the compiler would pair them into short vectors of its own. The columns start `link` (0,
// WeightLink) further on, chained to the block before.
typedef struct {
    uint row0;
    uint row1;
    uint row2;
    uint row3;
    int link;
} LumaBlock;

RC_INLINE LumaBlock BlockLuma(__global const uchar* restrict src, int rw, int left, int dstW, float scaleX, TwoRows r,
                              TwoRows s, int shift, int x, int link)
{
    const Pair s0 = PairAt(x + link, scaleX, left, rw);
    const Pair s1 = RowPairAt(x + 1 + link, scaleX, left, rw);
    const int base = min(s0.i0, left + rw - 4);
    const int d0i = s0.i0 - base;
    const int d1i = s1.i0 - base;
    const int at = base + r.in;
    const uint q0 = LoadBytes4(src + at);
    const uint q1 = LoadBytes4(src + (at + dstW));
    const uint q2 = LoadBytes4(src + (base + min(r.in + 2 * dstW, r.lastIn)));
    const float a0 = RowLerp((float)(int)LowByte(q0, d0i), (float)(int)HighByte(q0, d0i + 1), s0.w);
    const float a1 = RowLerp((float)(int)HighByte(q1, d0i), (float)(int)LowByte(q1, d0i + 1), s0.w);
    const float a2 = RowLerp((float)LowByte(q2, d0i), (float)HighByte(q2, d0i + 1), s0.w);
    const float b0 = RowLerp((float)HighByte(q0, d1i), (float)LowByte(q0, d1i + 1), s1.w);
    const float b1 = RowLerp((float)LowByte(q1, d1i), (float)HighByte(q1, d1i + 1), s1.w);
    const float b2 = RowLerp((float)(int)HighByte(q2, d1i), (float)(int)LowByte(q2, d1i + 1), s1.w);
    const uint v00 = RoundBilinear(RowLerp(a0, a1, r.w0));
    const uint v01 = RoundBilinear(RowLerp(b0, b1, r.w0));
    const bool on = r.next != 0;
    const uint v10 = RoundBilinear(RowLerp(on ? a1 : a0, on ? a2 : a1, r.w1));
    const uint v11 = RoundBilinear(RowLerp(on ? b1 : b0, on ? b2 : b1, r.w1));
    // The second pair of rows starts at one of the three source rows already read.
    const float c0 = shift == 0 ? a0 : shift == 1 ? a1 : a2;
    const float d0 = shift == 0 ? b0 : shift == 1 ? b1 : b2;
    const uint q3 = LoadBytes4(src + (base + (s.in + dstW)));
    const uint q4 = LoadBytes4(src + (base + min(s.in + 2 * dstW, s.lastIn)));
    const float c1 = RowLerp((float)(int)LowByte(q3, d0i), (float)HighByte(q3, d0i + 1), s0.w);
    const float c2 = RowLerp((float)HighByte(q4, d0i), (float)(int)LowByte(q4, d0i + 1), s0.w);
    const float d1 = RowLerp((float)(int)HighByte(q3, d1i), (float)LowByte(q3, d1i + 1), s1.w);
    const float d2 = RowLerp((float)LowByte(q4, d1i), (float)(int)HighByte(q4, d1i + 1), s1.w);
    const uint v20 = RoundBilinear(RowLerp(c0, c1, s.w0));
    const uint v21 = RoundBilinear(RowLerp(d0, d1, s.w0));
    const bool on2 = s.next != 0;
    const uint v30 = RoundBilinear(RowLerp(on2 ? c1 : c0, on2 ? c2 : c1, s.w1));
    const uint v31 = RoundBilinear(RowLerp(on2 ? d1 : d0, on2 ? d2 : d1, s.w1));
    LumaBlock block;
    block.row0 = v00 | v01 << 8;
    block.row1 = v10 | v11 << 8;
    block.row2 = v20 | v21 << 8;
    block.row3 = v30 | v31 << 8;
    block.link = WeightLink(s1.w);
    return block;
}

// Columns of a work item's group (a multiple of four), and its rows (four: two pairs of rows).
#define RESCALE_COLUMNS 8
#define RESCALE_ROWS 4

// The work split of the pairs (see the section's head): groups of RESCALE_COLUMNS columns, `perLaunchRow` row
// quads a launch row. Its divisions are done before any branch of the kernel, once for the work-group.
typedef struct {
    int groups;        // groups of a row (the last one moved back to end at the row's end)
    int perLaunchRow;  // row quads a working launch row does
    float perGroup;    // 1 / groups
    bool busy;         // whether launch row y works
    int firstRow;      // the first output row it does, when it works
} RescaleSplit;

RC_INLINE RescaleSplit RescaleSplitOf(int dstW, int dstH, int y)
{
    RescaleSplit sp;
    sp.groups = max((dstW + RESCALE_COLUMNS - 1) / RESCALE_COLUMNS, 1);
    sp.perLaunchRow = max((int)get_global_size(0) / sp.groups, 1);
    sp.perGroup = 1.0f / (float)sp.groups;
    const int spacing = RESCALE_ROWS * sp.perLaunchRow;
    // f of the section's head: k, or less, so that the last row quad's working row lies inside the launch.
    const int offset = min(sp.perLaunchRow, max(dstH - 1, 0) % spacing);
    sp.busy = (y + spacing - offset) % spacing == 0;
    sp.firstRow = y - offset;
    return sp;
}

// The item's place: its group's columns from x0 on and its row quad, whose first row is y0 (y0 + 1 to y0 + 3 the
// others, the last row again past the frame's end). Items past the launch row's quads redo its last group.
typedef struct {
    int x0;
    int pair;
    int y0;
} RescaleItem;

RC_INLINE RescaleItem RescaleItemOf(RescaleSplit sp, int dstW, int dstH)
{
    const int item = min((int)get_global_id(0), sp.perLaunchRow * sp.groups - 1);
    const int j = QuotientOf(item, sp.groups, sp.perGroup);
    RescaleItem it;
    it.x0 = min((item - j * sp.groups) * RESCALE_COLUMNS, dstW - RESCALE_COLUMNS);
    it.pair = j;
    it.y0 = min(sp.firstRow + RESCALE_ROWS * j, dstH - 1);
    return it;
}

// Luma rows y0 to y0 + 3 of the item's group, two pairs of rows: blocks of two columns, each chained to the one
// before, and four bytes of a row in one store.
RC_INLINE void RescaleLumaItem(__global const uchar* restrict src, __global uchar* restrict dst, int rw, int rh,
                               int top, int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY,
                               RescaleItem it)
{
    const int y1 = min(it.y0 + 1, dstH - 1);
    const int y2 = min(it.y0 + 2, dstH - 1);
    const int y3 = min(it.y0 + 3, dstH - 1);
    const Pair p0 = PairAt(it.y0, scaleY, top, rh);
    const Pair p1 = RowPairAt(y1, scaleY, top, rh);
    const TwoRows r = TwoRowsOf(p0, p1, it.y0, top, rh, dstW, dstH, dstStride);
    // The second pair's first source row, at most two on from the first pair's (further only by rounding: its
    // position then lies within a rounding error of the row after, taken at weight 1).
    const Pair p2 = PairAt(y2 + WeightLink(p1.w), scaleY, top, rh);
    Pair q2;
    q2.i0 = min(p2.i0, p0.i0 + 2);
    q2.w = p2.i0 > p0.i0 + 2 ? 1.0f : p2.w;
    const TwoRows s = TwoRowsOf(q2, RowPairAt(y3 + WeightLink(p2.w), scaleY, top, rh), y2, top, rh, dstW, dstH,
                                dstStride);
    const int out1 = min(r.out + r.pitch, r.lastOut);
    const int out3 = min(s.out + s.pitch, s.lastOut);
    int link = 0;
#pragma unroll
    for (int k = 0; k < RESCALE_COLUMNS; k += 4) {
        const LumaBlock a = BlockLuma(src, rw, left, dstW, scaleX, r, s, q2.i0 - p0.i0, it.x0 + k, link);
        const LumaBlock b = BlockLuma(src, rw, left, dstW, scaleX, r, s, q2.i0 - p0.i0, it.x0 + k + 2, a.link);
        link = b.link;
        StoreBytes4(dst + (uint)(r.out + it.x0 + k), a.row0 | b.row0 << 16);
        StoreBytes4(dst + (uint)(out1 + it.x0 + k), a.row1 | b.row1 << 16);
        StoreBytes4(dst + (uint)(s.out + it.x0 + k), a.row2 | b.row2 << 16);
        StoreBytes4(dst + (uint)(out3 + it.x0 + k), a.row3 | b.row3 << 16);
    }
}

// Both components of the chroma pairs sx of the two rows r (three source rows, as BlockLuma's), u in the low
// byte and v in the high one: one four-byte load a source row. The components are converted by different
// instructions: alike, the compiler would pair them into short vectors of its own.
typedef struct {
    uint row0;
    uint row1;
} ChromaRows;

RC_INLINE ChromaRows PairChromaRows(__global const uchar* restrict p, TwoRows r, int pitch, Pair sx)
{
    const int at = r.in + sx.i0 * 2;
    const uint q0 = LoadBytes4(p + at);
    const uint q1 = LoadBytes4(p + (at + pitch));
    const uint q2 = LoadBytes4(p + (sx.i0 * 2 + min(r.in + 2 * pitch, r.lastIn)));
    const float u0 = RowLerp((float)(int)(q0 & 255u), (float)(int)((q0 >> 16) & 255u), sx.w);
    const float u1 = RowLerp((float)(int)(q1 & 255u), (float)(int)((q1 >> 16) & 255u), sx.w);
    const float u2 = RowLerp((float)(q2 & 255u), (float)((q2 >> 16) & 255u), sx.w);
    const float v0 = RowLerp((float)((q0 >> 8) & 255u), (float)(q0 >> 24), sx.w);
    const float v1 = RowLerp((float)((q1 >> 8) & 255u), (float)(q1 >> 24), sx.w);
    const float v2 = RowLerp((float)(int)((q2 >> 8) & 255u), (float)(int)(q2 >> 24), sx.w);
    const bool on = r.next != 0;
    ChromaRows rows;
    rows.row0 = RoundBilinear(RowLerp(u0, u1, r.w0)) | RoundBilinear(RowLerp(v0, v1, r.w0)) << 8;
    rows.row1 = RoundBilinear(RowLerp(on ? u1 : u0, on ? u2 : u1, r.w1)) |
                RoundBilinear(RowLerp(on ? v1 : v0, on ? v2 : v1, r.w1)) << 8;
    return rows;
}

// The chroma pairs under the item's columns, of chroma rows firstRow / 2 + 2 pair and the next (the last chroma
// row again past the plane's end), two pairs in one store; each pair is chained to the one before by WeightLink,
// as the blocks are, and the second row's position to the first's. An odd width's last group, moved back to an
// odd column, takes the pairs that end before the row's last byte, which belongs to no pair and is not written.
RC_INLINE void RescaleChromaItem(__global const uchar* restrict chroma, __global uchar* restrict dst, int rw, int rh,
                                 int top, int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY,
                                 RescaleItem it, int firstRow)
{
    const int last = dstH / 2 - 1;
    const int cy = min((firstRow >> 1) + 2 * it.pair, last);
    const int cy1 = min(cy + 1, last);
    const Pair c0 = PairAt(cy, scaleY, top / 2, rh / 2);
    const TwoRows r = TwoRowsOf(c0, PairAt(cy1 + WeightLink(c0.w), scaleY, top / 2, rh / 2), dstH + cy, top / 2,
                                rh / 2, dstW, dstH, dstStride);
    const int out1 = r.out + (cy1 - cy) * dstStride;
    const int x0 = min(it.x0, (dstW & ~1) - RESCALE_COLUMNS);
    int link = 0;
#pragma unroll
    for (int k = 0; k < RESCALE_COLUMNS; k += 4) {
        const Pair p0 = PairAt(((x0 + k) >> 1) + link, scaleX, left / 2, rw / 2);
        const Pair p1 = RowPairAt(((x0 + k) >> 1) + 1 + WeightLink(p0.w), scaleX, left / 2, rw / 2);
        link = WeightLink(p1.w);
        const ChromaRows uv0 = PairChromaRows(chroma, r, dstW, p0);
        const ChromaRows uv1 = PairChromaRows(chroma, r, dstW, p1);
        StoreBytes4(dst + (uint)(r.out + x0 + k), uv0.row0 | uv1.row0 << 16);
        StoreBytes4(dst + (uint)(out1 + x0 + k), uv0.row1 | uv1.row1 << 16);
    }
}

// A rectangle inside the plane, at least a group wide (so that the last group, moved back, fits in the row), takes
// the pairs; anything else (a rectangle reaching outside, fewer samples, a scale the pairs do not take) the taps one
// at a time, one output row per launch row. Conditions that hold for a whole launch row, tested before anything else
// and returning, leave the vectorisation alone; the path choice comes first and the launch-row test after it (the
// two in one test are not lifted out of the work-item loop).
// Both formats' kernels are this body; yuv is a constant in each.
RC_INLINE void RescaleFrame(__global const uchar* restrict src, __global uchar* restrict dst, int rw, int rh, int top,
                            int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY, bool yuv)
{
    const int x = min((int)get_global_id(0), dstW - 1);
    const int y = get_global_id(1);
    const RescaleSplit sp = RescaleSplitOf(dstW, dstH, y);
    const bool valid = ResizeArgsValid(rw, rh, dstW, dstH, dstStride);
    if (!valid || !PairsInside(rw, rh, top, left, dstW, dstH, scaleX, scaleY, RESCALE_COLUMNS, yuv ? 4 : 2)) {
        if (valid && y < dstH) {
            AnyResizeLuma(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, x, y);
            if (yuv && y < dstH / 2 && dstW >= 2) {
                AnyResizeChroma(src + dstH * dstW, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY,
                                x, y);
            }
        }
        return;
    }
    if (!sp.busy || y >= dstH) {
        return;
    }
    const RescaleItem it = RescaleItemOf(sp, dstW, dstH);
    RescaleLumaItem(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, it);
    if (yuv) {
        RescaleChromaItem(src + dstH * dstW, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, it,
                          sp.firstRow);
    }
}

#else

// Byte x of luma row y and, on the chroma rows (y below dstH / 2), chroma pair x of chroma row y (both its
// bytes): items x below dstW / 2 do that pair too, so neighbouring items write neighbouring pairs and the
// items of a row that do chroma are one run. Items past the row return first. Both taps of a row come in one
// vector load, the two rows are interpolated down and then across. Tap addresses are clamped into the plane,
// so any rectangle is read safely; only a rectangle or frame of fewer than two samples a side (with chroma:
// chroma samples; for the luma plane alone, four) takes the taps one at a time, a byte an item.
// The pair of samples at position pos (j * scale) of a rectangle from origin, extent samples: like PairAt, with
// the weight capped at 1 instead of the position at the last sample, which gives the same pair and weight.
RC_INLINE Pair CappedPairAt(float pos, int origin, int extent)
{
    const int t = min((int)pos, extent - 2);
    Pair pr;
    pr.i0 = origin + t;
    pr.w = fmin(pos - (float)t, 1.0f);
    return pr;
}

RC_INLINE uchar PairLuma(__global const uchar* restrict src, int dstW, int dstH, Pair sx, Pair sy)
{
    const int at = clamp(sy.i0, 0, dstH - 2) * dstW + clamp(sx.i0, 0, dstW - 2);
    const float2 down = mix(convert_float2(vload2(0, src + at)), convert_float2(vload2(0, src + at + dstW)), sy.w);
    return convert_uchar_sat_rte(mix(down.x, down.y, sx.w));
}

// Chroma pairs sx and sx + 1 between chroma rows sy and sy + 1 of the plane that follows the dstH luma rows, both
// components: four bytes a row (u, v of the first pair, u, v of the second) hold all taps.
RC_INLINE uchar2 PairChroma(__global const uchar* restrict src, int dstW, int dstH, Pair sx, Pair sy)
{
    const int at = (clamp(sy.i0, 0, (dstH >> 1) - 2) + dstH) * dstW + clamp(sx.i0, 0, (dstW >> 1) - 2) * 2;
    const float4 down = mix(convert_float4(vload4(0, src + at)), convert_float4(vload4(0, src + at + dstW)), sy.w);
    return convert_uchar2_sat_rte(mix(down.s01, down.s23, sx.w));
}

RC_INLINE void RescaleFrame(__global const uchar* restrict src, __global uchar* restrict dst, int rw, int rh, int top,
                            int left, int dstW, int dstH, int dstStride, float scaleX, float scaleY, bool yuv)
{
    const int x = get_global_id(0);
    if (x >= dstW) {
        return;
    }
    const int y = get_global_id(1);
    // Two or more samples a side everywhere (chroma ones for NV12), rows that hold a row of the frame and lie
    // that far from its last one (the rows below take the taps one at a time): the pairs. One test for all.
    const int need = yuv ? 4 : 2;
    if ((min(min(rw, rh), min(dstW, dstH - y)) >= need) & (dstStride >= dstW)) {
        // Luma row y and chroma row y sample at the same row position, and luma byte x and chroma pair x at the
        // same column position, each in its own plane.
        const float posX = (float)x * scaleX;
        const float posY = (float)y * scaleY;
        dst[y * dstStride + x] = PairLuma(src, dstW, dstH, CappedPairAt(posX, left, rw), CappedPairAt(posY, top, rh));
        if (yuv && y < (dstH >> 1) && x < (dstW >> 1)) {
            vstore2(PairChroma(src, dstW, dstH, CappedPairAt(posX, left >> 1, rw >> 1),
                               CappedPairAt(posY, top >> 1, rh >> 1)),
                    0, dst + ((dstH + y) * dstStride + 2 * x));
        }
        return;
    }
    if (y < dstH && ResizeArgsValid(rw, rh, dstW, dstH, dstStride)) {
        // Stored through a volatile view: the compiler would otherwise merge this store with the pairs' one, and
        // every work item would pay for the merge.
        ((volatile __global uchar*)dst)[y * dstStride + x] =
            AnyLumaValue(src, rw, rh, top, left, dstW, dstH, scaleX, scaleY, x, y);
        // An odd width's last chroma byte belongs to no pair: not written.
        if (yuv && y < (dstH >> 1) && x < (dstW & ~1)) {
            AnyResizeChroma(src + dstH * dstW, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, x, y);
        }
    }
}

#endif

__kernel void ResizeImageSingleU8New(__global const uchar* restrict src, __global uchar* restrict dst, int rw,
                                     int rh, int top, int left, int dstW, int dstH, int dstStride, float scaleX,
                                     float scaleY)
{
    RescaleFrame(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, true);
}

__kernel void ResizeImageSingleU8NewWithoutuv(__global const uchar* restrict src, __global uchar* restrict dst,
                                              int rw, int rh, int top, int left, int dstW, int dstH, int dstStride,
                                              float scaleX, float scaleY)
{
    RescaleFrame(src, dst, rw, rh, top, left, dstW, dstH, dstStride, scaleX, scaleY, false);
}
