// Frames in host DMA buffers, a test picture, and double-precision references of the two pipeline passes.
#ifndef ROTATE_CROP_TESTS_GPU_COMPONENT_FIXTURE_H
#define ROTATE_CROP_TESTS_GPU_COMPONENT_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/frame_layout.h"
#include "rotate_crop/rotate_crop.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "rotate_crop/vxa_allocator.h"
#include "support/sample_index.h"
#include "support/test_env.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

namespace rctest {

using Bytes = std::vector<uint8_t>;

constexpr rc::FrameFormat kNv12 = rc::FrameFormat::kNv12;
constexpr rc::FrameFormat kLuma = rc::FrameFormat::kLuma;

// A test frame's layout, with its sizes as the test vectors count them.
struct FrameGeometry {
    int32_t width;
    int32_t height;
    int32_t stride;
    rc::FrameFormat format;
    rc::FrameLayout Layout() const { return rc::FrameLayout{width, height, stride, format}; }
    bool Yuv() const { return format == rc::FrameFormat::kNv12; }
    int32_t Rows() const { return rc::FrameRows(height, format); }
    size_t Bytes() const { return At(Rows(), stride); }
    // The DMA buffer the record check asks for (half a row more than Bytes() for some odd NV12 heights).
    size_t RecordBytes() const { return static_cast<size_t>(Layout().RecordBytes()); }
};

// A frame in a DMA buffer of the emulated host allocator, as a camera pipeline hands it over.
class HostFrame {
public:
    // bufferBytes, when larger, sizes the DMA buffer (the record check asks stride x height x 3 / 2 for NV12).
    explicit HostFrame(const FrameGeometry& g, size_t bufferBytes = 0)
        : g_(g), bytes_(std::max(g.Bytes(), bufferBytes)), allocator_(vxa_dmabuf_allocator())
    {
        const vxa_mem_attr_t attr{{0, 1}};
        data_ = static_cast<uint8_t*>(allocator_->alloc(static_cast<int32_t>(bytes_), "TEST", &attr));
        ibuf_ = data_ != nullptr ? allocator_->getIbuf(data_) : nullptr;
    }
    ~HostFrame()
    {
        if (data_ != nullptr) {
            allocator_->free(data_, "TEST", nullptr);
        }
    }
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    uint8_t* Data() const { return data_; }
    vxa_ibuf* Ibuf() const { return ibuf_; }
    const FrameGeometry& Geometry() const { return g_; }
    size_t BufferBytes() const { return bytes_; }
    void Fill(const Bytes& content) const { std::memcpy(data_, content.data(), g_.Bytes()); }
    Bytes Content() const { return Bytes(data_, data_ + g_.Bytes()); }

private:
    FrameGeometry g_;
    size_t bytes_;
    vxa_algo_mem_allocator_t* allocator_;
    uint8_t* data_ = nullptr;
    vxa_ibuf* ibuf_ = nullptr;
};

// The record a host fills for a frame of geometry g at data, described by ibuf.
inline TagAlgoRotateCropInfo RecordFor(uint8_t* data, vxa_ibuf* ibuf, const FrameGeometry& g,
                                       const std::string& kernelDir, double angle,
                                       vxa_algo_mem_allocator_t* allocator = vxa_dmabuf_allocator())
{
    TagAlgoRotateCropInfo info;
    std::memset(&info, 0x5C, sizeof(info));  // the reserved bytes may hold anything
    info.clFilePath = kernelDir.c_str();
    info.memAllocator = allocator;
    info.rotationA = angle;
    info.isYUV = rc::YuvFlag(g.format);
    info.srcYuv = data;
    info.ibufSrcYuv = ibuf;
    info.size = static_cast<int32_t>(g.Bytes());
    info.width = g.width;
    info.height = g.height;
    info.stride = g.stride;
    return info;
}

// The record a host fills for one frame.
inline TagAlgoRotateCropInfo RecordFor(const HostFrame& f, const std::string& kernelDir, double angle,
                                       vxa_algo_mem_allocator_t* allocator = vxa_dmabuf_allocator())
{
    TagAlgoRotateCropInfo info = RecordFor(f.Data(), f.Ibuf(), f.Geometry(), kernelDir, angle, allocator);
    info.size = static_cast<int32_t>(f.BufferBytes());
    return info;
}

// The kernel directory with its separator; the record points into this string.
inline const std::string& KernelDir()
{
    static const std::string dir = EnvOr("ROTATE_CROP_KERNEL_DIR", ".") + "/";
    return dir;
}

constexpr uint8_t kPadding = 0xA5;

// Lines, gradients and fine detail in luma, smooth colour in chroma; padding bytes hold kPadding.
inline Bytes TestPicture(const FrameGeometry& g)
{
    Bytes f(g.Bytes(), kPadding);
    for (int32_t y = 0; y < g.Rows(); ++y) {
        uint8_t* row = f.data() + At(y, g.stride);
        for (int32_t x = 0; x < g.width; ++x) {
            int v = 0;
            if (y < g.height) {
                v = (x / 3 + y / 2) % 256 + ((x / 40 + y / 40) % 2) * 60 + (x % 97 == 0 ? 90 : 0);
            } else {
                v = (x % 2 == 0) ? 40 + (x * 150) / g.width : 200 - ((y - g.height) * 150) / (g.height / 2 + 1);
            }
            row[x] = static_cast<uint8_t>(std::min(v, 255));
        }
    }
    return f;
}

// Bilinear sample of one plane channel in double precision; taps outside read `border`.
inline double SampleRef(const uint8_t* plane, int32_t pitch, int32_t w, int32_t h, int32_t step, double sx,
                        double sy, double border)
{
    const auto x0 = static_cast<int64_t>(std::floor(sx));
    const auto y0 = static_cast<int64_t>(std::floor(sy));
    auto tap = [&](int64_t x, int64_t y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? border : plane[y * pitch + x * step];
    };
    const double wx = sx - static_cast<double>(x0);
    const double wy = sy - static_cast<double>(y0);
    const double top = tap(x0, y0) * (1 - wx) + tap(x0 + 1, y0) * wx;
    const double bottom = tap(x0, y0 + 1) * (1 - wx) + tap(x0 + 1, y0 + 1) * wx;
    return top * (1 - wy) + bottom * wy;
}

inline bool InsidePlane(double sx, double sy, int32_t w, int32_t h)
{
    return sx >= 0.0 && sy >= 0.0 && sx <= w - 1 && sy <= h - 1;
}

// Output (x, y) of a plane turned about its centre samples the source at R(-phi) q: the kernel's convention.
struct SourcePos {
    double x;
    double y;
};
inline SourcePos RotatedSource(int32_t x, int32_t y, int32_t w, int32_t h, double c, double s)
{
    const double cx = (w - 1) * 0.5;
    const double cy = (h - 1) * 0.5;
    const double qx = x - cx;
    const double qy = y - cy;
    return SourcePos{c * qx + s * qy + cx, -s * qx + c * qy + cy};
}

// The whole frame rotated in double precision (border black luma, neutral chroma), packed at width.
inline Bytes RotateRef(const Bytes& src, const FrameGeometry& g, float c, float s)
{
    Bytes out(At(g.Rows(), g.width), 128);
    auto plane = [&](size_t srcBase, size_t outBase, int32_t pw, int32_t ph, int32_t step, double border) {
        for (int32_t y = 0; y < ph; ++y) {
            for (int32_t x = 0; x < pw; ++x) {
                const SourcePos p = RotatedSource(x, y, pw, ph, c, s);
                for (int32_t k = 0; k < step; ++k) {
                    const double v = SampleRef((src.data() + srcBase) + k, g.stride, pw, ph, step, p.x, p.y, border);
                    out[outBase + At(y, g.width, x * step + k)] =
                        static_cast<uint8_t>(std::lround(v));
                }
            }
        }
    };
    plane(0, 0, g.width, g.height, 1, 0.0);
    if (g.Yuv()) {
        plane(At(g.height, g.stride), At(g.height, g.width), g.width / 2,
              g.height / 2, 2, 128.0);
    }
    return out;
}

// True for the samples that the CPU crop-and-rescale's edge rule treats on its own (a clamped column or
// row, the last column, the last row).
inline bool CpuEdgeSample(int32_t j, float scale, int32_t clampTo, int32_t last)
{
    return j == last || static_cast<int32_t>(static_cast<float>(j) * scale) > clampTo;
}

// Largest difference between two frames at stride, outside the CPU edge samples of rect; padding must
// be kPadding in `got`.
inline int MaxDiffOutsideCpuEdges(const Bytes& got, const Bytes& want, const FrameGeometry& g, const TagRect& rect)
{
    const float sx = static_cast<float>(rect.width) / static_cast<float>(g.width);
    const float sy = static_cast<float>(rect.height) / static_cast<float>(g.height);
    int worst = 0;
    for (int32_t y = 0; y < g.Rows(); ++y) {
        const bool chroma = y >= g.height;
        const int32_t cy = chroma ? y - g.height : y;
        const bool edgeRow = chroma ? CpuEdgeSample(cy, sy, rect.height / 2 - 2, g.height / 2 - 1)
                                    : CpuEdgeSample(cy, sy, rect.height - 2, g.height - 1);
        for (int32_t x = 0; x < g.stride; ++x) {
            const size_t i = At(y, g.stride, x);
            if (x >= g.width) {
                if (got[i] != kPadding) {
                    ADD_FAILURE() << "padding byte changed at " << x << "," << y;
                    return 256;
                }
                continue;
            }
            const bool edgeCol = chroma ? CpuEdgeSample(x / 2, sx, rect.width / 2 - 2, g.width / 2 - 1)
                                        : CpuEdgeSample(x, sx, rect.width - 2, g.width - 1);
            if (!edgeRow && !edgeCol) {
                worst = std::max(worst, std::abs(got[i] - want[i]));
            }
        }
    }
    return worst;
}

// One full start, frame and stop of a small NV12 frame on the calling thread: what the OpenCL platform keeps
// for the process (compiled kernels, its compiler's set-up) is there afterwards. True when all three gave 0.
inline bool WarmUpComponent()
{
    const FrameGeometry g{64, 48, 64, rctest::kNv12};
    HostFrame frame(g);
    frame.Fill(TestPicture(g));
    const TagAlgoRotateCropInfo info = RecordFor(frame, KernelDir(), 5.0);
    TagAlgoRotateCropInfo stop{};
    return InitRotateComponent(&info, sizeof(info)) == 0 && AlgoRotateCrop(&info, sizeof(info)) == 0 &&
           DestoryRotateComponent(&stop, sizeof(stop)) == 0;
}

}  // namespace rctest

#endif
