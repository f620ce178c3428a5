/*
 * Does the component's job on the CPU with OpenCV, writing each result back into the caller's
 * frame. The constructor prepares a Plane for luma and, on NV12, one for the chroma pairs, each
 * with its matrices and working image, so the timed calls find them ready. TwoPass and Fused share
 * those working images, so calls on one object must not overlap.
 */
#include "cpu_peers.h"

#include <opencv2/imgproc.hpp>

namespace rcbench {

namespace {

// dst -> src of a rotation about the plane's centre, as the rotation kernel samples: q' = R(-phi) q.
cv::Mat RotationMap(const Rotation& r, cv::Size size)
{
    const double cx = (size.width - 1) * 0.5;
    const double cy = (size.height - 1) * 0.5;
    // The offsets keep the centre fixed: putting in (cx, cy) makes the first row c cx + s cy + cx
    // - c cx - s cy = cx.
    return (cv::Mat_<double>(2, 3) << r.c, r.s, cx - r.c * cx - r.s * cy, -r.s, r.c, cy + r.s * cx - r.c * cy);
}

// dst -> src of the whole job: output (x, y) is rectangle point (left + x kx, top + y ky), rotated back.
cv::Mat FusedMap(const Rotation& r, cv::Size size, const cv::Rect& crop)
{
    const double cx = (size.width - 1) * 0.5;
    const double cy = (size.height - 1) * 0.5;
    const double kx = static_cast<double>(crop.width) / size.width;
    const double ky = static_cast<double>(crop.height) / size.height;
    // The crop's corner relative to the centre. Output (0, 0) lands on this corner rotated back;
    // each output step in x then moves kx rectangle samples.
    const double u = crop.x - cx;
    const double v = crop.y - cy;
    return (cv::Mat_<double>(2, 3) << r.c * kx, r.s * ky, r.c * u + r.s * v + cx, -r.s * kx, r.c * ky,
            -r.s * u + r.c * v + cy);
}

// Rows of `from` into `to` (same size and type), split over OpenCV's threads as its warp is.
void CopyRowsOnAllThreads(const cv::Mat& from, const cv::Mat& to)
{
    cv::parallel_for_(cv::Range(0, from.rows), [&](const cv::Range& r) {
        // This header shares the destination's memory; with equal size and type, copyTo fills it
        // without allocating.
        cv::Mat rows = to.rowRange(r.start, r.end);
        from.rowRange(r.start, r.end).copyTo(rows);
    });
}

}  // namespace

CpuPeers::CpuPeers(const FrameShape& shape, double angle) : shape_(shape), rot_(RotationFor(angle))
{
    const TagRect rect = CropRectFor(shape, angle);
    planes_.push_back(MakePlane(0, cv::Size(shape.width, shape.height), CV_8UC1, cv::Scalar(0), rect));
    if (shape.Yuv()) {
        // Chroma is halved both ways: a 1920x1080 frame has 960x540 pairs, starting stride * 1080
        // bytes in. The border 128, 128 is neutral colour, matching luma's black 0.
        const TagRect half{rect.left / 2, rect.top / 2, rect.width / 2, rect.height / 2};
        planes_.push_back(MakePlane(shape.stride * shape.height, cv::Size(shape.width / 2, shape.height / 2), CV_8UC2,
                                    cv::Scalar(128, 128), half));
    }
    copy_.create(shape.Rows(), shape.stride, CV_8UC1);
}

CpuPeers::Plane CpuPeers::MakePlane(int32_t offset, cv::Size size, int type, cv::Scalar border,
                                    const TagRect& rect) const
{
    Plane p;
    p.offset = offset;
    p.size = size;
    p.type = type;
    p.border = border;
    p.crop = cv::Rect(rect.left, rect.top, rect.width, rect.height);
    p.rotate = RotationMap(rot_, size);
    p.fused = FusedMap(rot_, size, p.crop);
    p.work.create(size, type);
    return p;
}

cv::Mat CpuPeers::View(uint8_t* frame, const Plane& plane) const
{
    // No pixels are copied. The byte stride serves both planes, as a chroma row of width / 2
    // two-byte pairs is as long as a luma row.
    return cv::Mat(plane.size, plane.type, frame + plane.offset, static_cast<size_t>(shape_.stride));
}

void CpuPeers::TwoPass(uint8_t* frame)
{
    for (Plane& p : planes_) {
        cv::Mat view = View(frame, p);
        // The matrix already maps output to source; without WARP_INVERSE_MAP OpenCV would invert
        // it first.
        cv::warpAffine(view, p.work, p.rotate, p.size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, p.border);
        // view already has the target size and type, so resize writes straight into the frame.
        cv::resize(p.work(p.crop), view, p.size, 0, 0, cv::INTER_LINEAR);
    }
}

void CpuPeers::Fused(uint8_t* frame)
{
    for (Plane& p : planes_) {
        cv::Mat view = View(frame, p);
        cv::warpAffine(view, p.work, p.fused, p.size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                       p.border);
        // warpAffine cannot work in place, hence the detour through work.
        CopyRowsOnAllThreads(p.work, view);
    }
}

void CpuPeers::MemoryFloor(uint8_t* frame)
{
    // Spans the full stride, so row padding is copied too.
    const cv::Mat whole(shape_.Rows(), shape_.stride, CV_8UC1, frame);
    CopyRowsOnAllThreads(whole, copy_);
    CopyRowsOnAllThreads(copy_, whole);
}

}  // namespace rcbench
