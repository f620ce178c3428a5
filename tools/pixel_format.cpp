/*
 * Converts between raw pixel layouts and full-range working frames, and maps format and range
 * names to their enums. RawLayout describes a raw frame's size and what makes it unusable;
 * RawToWorking relies on Problem() having come back empty. Both conversions bring chroma to or
 * from interleaved order and run the samples through shared 256-entry range tables, built once on
 * first use.
 */
#include "pixel_format.h"

#include <array>
#include <cmath>

#include "file_extension.h"

namespace rctool {

namespace {

struct Name {
    const char* name;
    PixFmt fmt;
};
// Order matters: PixFmtName returns the first match, so yuv420p has to stand before its alias
// i420.
constexpr Name kNames[] = {{"nv12", PixFmt::kNv12}, {"nv21", PixFmt::kNv21}, {"yuv420p", PixFmt::kYuv420p},
                           {"i420", PixFmt::kYuv420p}, {"gray", PixFmt::kGray}};

using Table = std::array<uint8_t, 256>;

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v)))); }

// Sample maps between the ranges: luma 16..235 and chroma 16..240 (centred on 128) against 0..255.
Table MakeTable(bool chroma, bool toFull)
{
    // Limited luma spans 235 - 16 = 219 steps and chroma 240 - 16 = 224. Chroma scales around 128,
    // so neutral colour stays 128 both ways.
    const double span = chroma ? 224.0 : 219.0;
    const double centre = chroma ? 128.0 : 16.0;
    const double fullCentre = chroma ? 128.0 : 0.0;
    Table t{};
    for (int v = 0; v < 256; ++v) {
        // Towards full range, luma 16 becomes 0 and 235 becomes 255; values outside that span are
        // clamped. The other way, 0 becomes 16 and 255 becomes 235.
        t[static_cast<size_t>(v)] = toFull ? Clamp((v - centre) * 255.0 / span + fullCentre)
                                           : Clamp((v - fullCentre) * span / 255.0 + centre);
    }
    return t;
}

const Table& RangeTable(bool chroma, bool toFull)
{
    static const Table tables[4] = {MakeTable(false, false), MakeTable(false, true), MakeTable(true, false),
                                    MakeTable(true, true)};
    // The index must follow the order of the initializers: chroma adds 2 and toFull adds 1, so
    // chroma towards full range is table 3.
    return tables[(chroma ? 2 : 0) + (toFull ? 1 : 0)];
}

// Applies the range map to a run of samples in place (nothing for full range).
void MapRange(uint8_t* p, size_t n, bool chroma, bool toFull, Range range)
{
    if (range != Range::kLimited) {
        return;
    }
    const Table& t = RangeTable(chroma, toFull);
    for (size_t i = 0; i < n; ++i) {
        p[i] = t[p[i]];
    }
}

}  // namespace

bool ParsePixFmt(const std::string& name, PixFmt* out)
{
    for (const Name& n : kNames) {
        if (name == n.name) {
            *out = n.fmt;
            return true;
        }
    }
    return false;
}

const char* PixFmtName(PixFmt fmt)
{
    for (const Name& n : kNames) {
        if (fmt == n.fmt) {
            return n.name;
        }
    }
    return "none";
}

const char* PixFmtChoices() { return "nv12, nv21, yuv420p or gray"; }

PixFmt PixFmtOfExtension(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    PixFmt fmt = PixFmt::kNone;
    // These two are accepted as extensions only; ParsePixFmt does not know them as names.
    if (ext == ".y8" || ext == ".grey") {
        return PixFmt::kGray;
    }
    // The size test comes first because substr(1) throws on an empty string.
    return ext.size() > 1 && ParsePixFmt(ext.substr(1), &fmt) ? fmt : PixFmt::kNone;
}

bool ParseRange(const std::string& name, Range* out)
{
    if (name == "full" || name == "limited") {
        *out = name == "full" ? Range::kFull : Range::kLimited;
        return true;
    }
    return false;
}

// An unset range is reported as full.
const char* RangeName(Range range) { return range == Range::kLimited ? "limited" : "full"; }

// For yuv420p the stride is ignored, since Problem() allows only packed rows.
int64_t RawLayout::Bytes() const
{
    if (fmt == PixFmt::kYuv420p) {
        // Planar 4:2:0 of an even size holds as many bytes as packed NV12 of that size.
        return rc::FrameLayout::Packed(width, height, FrameFormat::kNv12).Bytes();
    }
    return rc::FrameLayout{width, height, stride, fmt == PixFmt::kGray ? FrameFormat::kLuma : FrameFormat::kNv12}
        .Bytes();
}

std::string RawLayout::Problem() const
{
    // Each 2x2 block shares one U and one V sample, and the conversion takes each plane as a
    // quarter of the luma size.
    if (fmt == PixFmt::kYuv420p && (width % 2 != 0 || height % 2 != 0)) {
        return "a yuv420p frame has an even width and height";
    }
    if (fmt == PixFmt::kYuv420p && stride != width) {
        return "a yuv420p frame has packed rows (no --stride)";
    }
    // An odd width would leave a chroma byte without a partner to swap with.
    if (fmt == PixFmt::kNv21 && width % 2 != 0) {
        return "an nv21 frame has an even width";
    }
    return std::string();
}

// Builds the frame in the raw data's own format first, reorders the chroma, maps the range, and
// only then adds or drops the chroma plane to suit `working`.
Frame RawToWorking(const uint8_t* raw, const RawLayout& layout, Range range, FrameFormat working)
{
    Frame f;
    f.width = layout.width;
    f.height = layout.height;
    f.stride = layout.fmt == PixFmt::kYuv420p ? layout.width : layout.stride;
    f.format = layout.fmt == PixFmt::kGray ? FrameFormat::kLuma : FrameFormat::kNv12;
    const auto lumaBytes = static_cast<size_t>(f.Layout().ChromaOffset());
    f.bytes.assign(static_cast<size_t>(f.Layout().Bytes()), 128);
    if (layout.fmt == PixFmt::kYuv420p) {
        std::copy(raw, raw + lumaBytes, f.bytes.begin());
        const size_t quarter = lumaBytes / 4;
        uint8_t* chroma = f.bytes.data() + lumaBytes;
        // Interleaves the two planes: for 4x2 pixels the 8 luma bytes are followed by U0 U1 V0 V1,
        // which become U0 V0 U1 V1.
        for (size_t i = 0; i < quarter; ++i) {
            chroma[2 * i] = raw[lumaBytes + i];
            chroma[2 * i + 1] = raw[lumaBytes + quarter + i];
        }
    } else {
        std::copy(raw, raw + f.bytes.size(), f.bytes.begin());
    }
    uint8_t* chroma = f.bytes.data() + lumaBytes;
    const size_t chromaBytes = f.bytes.size() - lumaBytes;
    if (layout.fmt == PixFmt::kNv21) {
        // Goes row by row and stops at the width, so only picture samples are swapped and padding
        // stays as it is.
        for (size_t row = 0; row < chromaBytes; row += static_cast<size_t>(f.stride)) {
            for (size_t x = 0; x + 1 < static_cast<size_t>(f.width); x += 2) {
                std::swap(chroma[row + x], chroma[row + x + 1]);
            }
        }
    }
    // Row padding is mapped too: it is never shown.
    MapRange(f.bytes.data(), lumaBytes, false, true, range);
    MapRange(chroma, chromaBytes, true, true, range);
    if (working == FrameFormat::kLuma) {
        f.format = FrameFormat::kLuma;
        f.bytes.resize(lumaBytes);
    } else if (f.format != working) {
        f.format = working;
        // Gray input asked for as NV12 gets a chroma plane of 128, which is neutral. It is added
        // after the range mapping and needs none.
        f.bytes.resize(static_cast<size_t>(f.Layout().Bytes()), 128);
    }
    return f;
}

// Packs the rows first, so everything after works on tight data of w bytes per row.
std::vector<uint8_t> WorkingToRaw(const FrameView& frame, PixFmt fmt, Range range)
{
    const auto w = static_cast<size_t>(frame.width);
    const auto h = static_cast<size_t>(frame.height);
    std::vector<uint8_t> out;
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = frame.data + y * static_cast<size_t>(frame.stride);
        out.insert(out.end(), row, row + w);
    }
    MapRange(out.data(), out.size(), false, false, range);
    if (fmt == PixFmt::kGray) {
        return out;
    }
    const size_t lumaBytes = out.size();
    const size_t chromaRows = h / 2;
    if (frame.Yuv()) {
        const uint8_t* chroma = frame.data + static_cast<size_t>(frame.Layout().ChromaOffset());
        for (size_t y = 0; y < chromaRows; ++y) {
            const uint8_t* row = chroma + y * static_cast<size_t>(frame.stride);
            out.insert(out.end(), row, row + w);
        }
    } else {
        // A luma-only frame still has to fill the chroma of a colour format, with neutral 128.
        out.resize(lumaBytes + chromaRows * w, 128);
    }
    // Taken only after the vector has reached its final size, since growing it may move the data.
    uint8_t* chroma = out.data() + lumaBytes;
    const size_t chromaBytes = out.size() - lumaBytes;
    MapRange(chroma, chromaBytes, true, false, range);
    if (fmt == PixFmt::kNv21) {
        for (size_t i = 0; i + 1 < chromaBytes; i += 2) {
            std::swap(chroma[i], chroma[i + 1]);
        }
    } else if (fmt == PixFmt::kYuv420p) {
        // Splitting the pairs needs a second buffer: done in place, writing U samples to the front
        // would overwrite V samples not yet read.
        std::vector<uint8_t> planes(chromaBytes);
        const size_t quarter = chromaBytes / 2;
        for (size_t i = 0; i < quarter; ++i) {
            planes[i] = chroma[2 * i];
            planes[quarter + i] = chroma[2 * i + 1];
        }
        std::copy(planes.begin(), planes.end(), chroma);
    }
    return out;
}

}  // namespace rctool
