// The CPU peers of the component on the same frame: OpenCV's two passes (rotate, then rescale the
// rectangle), OpenCV's one fused warp plus the copy back, and the memory floor of two passes.
#ifndef ROTATE_CROP_BENCH_CPU_PEERS_H
#define ROTATE_CROP_BENCH_CPU_PEERS_H

#include <opencv2/core.hpp>

#include "frame_shape.h"

namespace rcbench {

class CpuPeers {
public:
    CpuPeers(const FrameShape& shape, double angle);

    // warpAffine of luma and of the chroma pairs into working planes, then resize of the rectangle
    // straight back into the frame.
    void TwoPass(uint8_t* frame);
    // One warpAffine per plane with rotation, crop and rescale folded into one matrix, then the copy back on all
    // threads.
    void Fused(uint8_t* frame);
    // The frame copied out and back in, on all threads: what any two-pass method must move.
    void MemoryFloor(uint8_t* frame);

private:
    struct Plane {
        int32_t offset;  // bytes from the frame's start
        cv::Size size;   // samples (chroma: pairs)
        int type;
        cv::Scalar border;
        cv::Mat rotate;  // frame -> rotated, inverse map
        cv::Mat fused;   // output -> frame, inverse map
        cv::Rect crop;
        cv::Mat work;
    };
    Plane MakePlane(int32_t offset, cv::Size size, int type, cv::Scalar border, const TagRect& rect) const;
    cv::Mat View(uint8_t* frame, const Plane& plane) const;

    FrameShape shape_;
    Rotation rot_;
    std::vector<Plane> planes_;
    cv::Mat copy_;
};

}  // namespace rcbench

#endif
