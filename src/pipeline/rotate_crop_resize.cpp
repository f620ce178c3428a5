// The rotation pipeline and the CPU crop-and-rescale. Bilinear in 32-bit float; the clamping and edge rules below are part of the
// routine's contract (the GPU kernel follows the same sampling in the interior).
#include <algorithm>
#include <cmath>

#include "log/log_prefix.h"
#include "pipeline/cpu_resize.h"
#include "pipeline/crop_plan.h"
#include "pipeline/phase_timer.h"
#include "pipeline/stage_chain.h"
#include "platform/dump_switch.h"
#include "platform/frame_layout.h"
#include "rotate_crop/bounds_checked.h"
#include "rotate_crop/mem_bridge.h"
#include "rotate_crop/rotate_crop_pipeline.h"
#include "rotate_crop/rotate_utils.h"

namespace {

struct Axis {
    int32_t index;    // clamped source index
    int32_t rawIndex; // trunc of the position, unclamped
    float weight;     // fraction of the unclamped position
};

Axis AxisAt(int32_t j, float scale, int32_t clampTo)
{
    const float pos = static_cast<float>(j) * scale;
    const auto raw = static_cast<int32_t>(pos);
    return Axis{std::min(clampTo, raw), raw, pos - static_cast<float>(raw)};
}

struct Plane {
    const uint8_t* base; // source rectangle's first sample
    int32_t pitch;       // source bytes per row
    uint8_t* dst;
    int32_t dstPitch;
    int32_t step;        // bytes from one sample to the next (1 luma, 2 chroma)
    int32_t channels;    // interleaved samples per step
    int32_t outCols;     // samples (or pairs) per output row
    int32_t outRows;
    int32_t lastCol;     // highest clamped column: rw - 2 (or rw/2 - 2 pairs)
    int32_t lastRow;     // highest clamped row
    float sx;
    float sy;
};

void ResizeRow(const Plane& pl, int32_t i)
{
    const Axis ay = AxisAt(i, pl.sy, pl.lastRow);
    const uint8_t* row = pl.base + static_cast<int64_t>(ay.index) * pl.pitch;
    uint8_t* out = pl.dst + static_cast<int64_t>(i) * pl.dstPitch;
    const int32_t last = std::max(pl.outCols - 1, 0);
    for (int32_t j = 0; j < last; ++j) {
        const Axis ax = AxisAt(j, pl.sx, pl.lastCol);
        const uint8_t* p = row + ax.index * pl.step;
        for (int32_t k = 0; k < pl.channels; ++k) {
            const float top = rc::Lerp(p[k], p[k + pl.step], ax.weight);
            const float bottom = rc::Lerp(p[pl.pitch + k], p[pl.pitch + k + pl.step], ax.weight);
            out[j * pl.step + k] = rc::StoreSample(rc::Lerp(top, bottom, ay.weight));
        }
    }
    // The last column interpolates vertically only, at its unclamped column.
    const uint8_t* p = row + AxisAt(last, pl.sx, 0).rawIndex * pl.step;
    for (int32_t k = 0; k < pl.channels; ++k) {
        out[last * pl.step + k] = rc::StoreSample(rc::Lerp(p[k], p[pl.pitch + k], ay.weight));
    }
}

// The last output row reads the rectangle's last row, horizontally only.
void ResizeLastRow(const Plane& pl, int32_t srcRow, int32_t outRow)
{
    const uint8_t* row = pl.base + static_cast<int64_t>(srcRow) * pl.pitch;
    uint8_t* out = pl.dst + static_cast<int64_t>(outRow) * pl.dstPitch;
    for (int32_t j = 0; j < pl.outCols; ++j) {
        const Axis ax = AxisAt(j, pl.sx, pl.lastCol);
        const uint8_t* p = row + ax.index * pl.step;
        for (int32_t k = 0; k < pl.channels; ++k) {
            out[j * pl.step + k] = rc::StoreSample(rc::Lerp(p[k], p[k + pl.step], ax.weight));
        }
    }
}

bool RectFitsSource(const TagRect& r, int32_t width, int32_t height, rc::FrameFormat format)
{
    // The interpolation reads two samples (chroma: two pairs) and, below the last row, two rows.
    const bool nv12 = format == rc::FrameFormat::kNv12;
    const int32_t minCols = nv12 ? 4 : 2;
    const int32_t minRows = nv12 && height > 3 ? 4 : 2;
    return r.left >= 0 && r.top >= 0 && r.width >= minCols && r.height >= minRows &&
           static_cast<int64_t>(r.left) + r.width <= width && static_cast<int64_t>(r.top) + r.height <= height;
}

// Whether the CPU routine can crop and rescale rect; otherwise false after an E line under caller's name.
bool CropInputValid(const char* caller, const uint8_t* dst, const uint8_t* src, bool isYUV, const TagRect& rect,
                    int32_t width, int32_t height, int32_t stride)
{
    if (width == 0 || height == 0) {
        RC_LOGE_AS(caller, "dstWidth or dstHeight is zero");
        return false;
    }
    if (dst == nullptr || src == nullptr || width < 0 || height < 0 || stride < width ||
        !RectFitsSource(rect, width, height, rc::FormatOf(isYUV))) {
        RC_LOGE_AS(caller, "invalid crop: dst %p, src %p, rect (%d, %d, %d, %d), width %d, height %d, stride %d",
                   static_cast<const void*>(dst), static_cast<const void*>(src), rect.left, rect.top, rect.width,
                   rect.height, width, height, stride);
        return false;
    }
    return true;
}

}  // namespace

void CropAndResizeImageSingleU8(uint8_t* dst, const uint8_t* src, bool isYUV, const TagRect& rect, int32_t width,
                                int32_t height, int32_t stride)
{
    if (!CropInputValid(__FUNCTION__, dst, src, isYUV, rect, width, height, stride)) {
        return;
    }
    const float sx = static_cast<float>(rect.width) / static_cast<float>(width);
    const float sy = static_cast<float>(rect.height) / static_cast<float>(height);
    const Plane luma{src + static_cast<int64_t>(rect.top) * width + rect.left, width, dst, stride, 1, 1, width,
                     height, rect.width - 2, rect.height - 2, sx, sy};
    for (int32_t i = 0; i + 1 < height; ++i) {
        ResizeRow(luma, i);
    }
    ResizeLastRow(luma, rect.height - 1, height - 1);
    if (!isYUV) {
        return;
    }
    const rc::FrameLayout packed = rc::FrameLayout::Packed(width, height, rc::FrameFormat::kNv12);
    const rc::FrameLayout out{width, height, stride, rc::FrameFormat::kNv12};
    const Plane chroma{src + packed.ChromaOffset() + static_cast<int64_t>(rect.top / 2) * width + rect.left, width,
                       dst + out.ChromaOffset(), stride, 2, 2, width / 2, height / 2,
                       rect.width / 2 - 2, rect.height / 2 - 2, sx, sy};
    if (height > 3) {
        for (int32_t i = 0; i + 1 < height / 2; ++i) {
            ResizeRow(chroma, i);
        }
    }
    if (width >= 2 && height / 2 >= 1) {
        ResizeLastRow(chroma, rect.height / 2 - 1, height / 2 - 1);
    }
}

namespace {

void LogRects(const rc::CropPlan& plan)
{
    RC_LOGD("MAX yuv out crop rect: top: %d, left: %d, width:%d, height:%d", plan.max.top, plan.max.left,
            plan.max.width, plan.max.height);
    RC_LOGD("MIN yuv out crop rect: top: %d, left: %d, width:%d, height:%d", plan.min.top, plan.min.left,
            plan.min.width, plan.min.height);
    if (!rc::SameRect(plan.used, plan.min)) {
        RC_LOGD("USED yuv out crop rect: top: %d, left: %d, width:%d, height:%d", plan.used.top, plan.used.left,
                plan.used.width, plan.used.height);
    }
}

}  // namespace

// The angle is reduced to (-180, 180] first. Angles far from 0 (beyond about 30 degrees for 4:3), NaN and
// infinities leave no crop rectangle and are refused before any pixel is touched, as is a rectangle with no
// picture-only part. The identity rotation leaves the frame as it is.
int32_t RotateWarpLinearAlgo(double rotationA, int32_t isYUV, uint8_t* srcYuv, void* ibufSrcYuv, int32_t width,
                             int32_t height, int32_t stride, uint8_t* dataTmpBuf)
{
    static_cast<void>(srcYuv);
    RC_LOGD("%s() IN!\n", "RotateWarpLinearAlgo");
    rc::CropPlan plan{};
    const rc::CropPlanResult planned = rc::PlanCrop(rotationA, width, height, isYUV != 0, &plan);
    if (planned == rc::CropPlanResult::kNoMinRect) {
        RC_LOGE("rotation angle %f leaves no crop rectangle inside the %dx%d frame", rotationA, width, height);
        return ROTATE_CROP_ERR_PARAM;
    }
    if (planned == rc::CropPlanResult::kNoPictureRect) {
        RC_LOGE("rotation angle %f leaves no crop rectangle of picture only inside the %dx%d frame", rotationA,
                width, height);
        return ROTATE_CROP_ERR_PARAM;
    }
    if (plan.identity) {
        LogRects(plan);
        RC_LOGD("rotation by %f is the identity: the frame is left as it is", rotationA);
        return ROTATE_CROP_OK;
    }
    // The rotated frame is read on the CPU between the two stages only for its dump; otherwise the rotation
    // stays on the in-order queue and the crop-and-rescale's wait completes both kernels.
    const bool dumpRotated = rc::DumpsOn();
    rc::PendingStage rotation;
    const rc::PhaseTimer timer;
    int32_t ret = dumpRotated ? GetOutYuvGPU(ibufSrcYuv, width, height, stride, dataTmpBuf, plan.kernel.cosine,
                                             plan.kernel.sine, isYUV)
                              : rc::EnqueueRotationGPU(ibufSrcYuv, width, height, stride, dataTmpBuf,
                                                       plan.kernel.cosine, plan.kernel.sine, isYUV, rotation);
    RC_LOG_PHASE(timer, "__GetOutYuvGPU");
    if (ret != ROTATE_CROP_OK) {
        return ret;
    }
    if (dumpRotated) {
        DumpBufTofile(dataTmpBuf, isYUV != 0, width, height, width, "_GetOutYuvOutput");
    }
    LogRects(plan);
    ret = rc::CropAndResizeAfterGPU(ibufSrcYuv, dataTmpBuf, width, height, stride, plan.used, isYUV, rotation);
    if (ret != ROTATE_CROP_OK) {
        RC_LOGE("CropYUV failed,return %d", ret);
        return ret;
    }
    DumpBufTofile(dataTmpBuf, isYUV != 0, width, height, stride, "_CropYuvFinalOnput");
    return ROTATE_CROP_OK;
}

// The source is used as it is: it is copied into a packed working buffer, never cleared.
int32_t CropYuvFinal(uint8_t* dst, uint8_t* src, int32_t width, int32_t height, int32_t stride, TagRect rect,
                     int32_t isYUV)
{
    // A crop the routine would refuse is refused before anything is allocated or copied.
    if (!CropInputValid(__FUNCTION__, dst, src, isYUV != 0, rect, width, height, stride)) {
        return ROTATE_CROP_ERR_PARAM;
    }
    const auto bytes = static_cast<size_t>(rc::FrameLayout::Packed(width, height, rc::FormatOf(isYUV)).Bytes());
    auto* packed = static_cast<uint8_t*>(MallocAlign(bytes));
    if (packed == nullptr) {
        RC_LOGE("CropYuvFinal MALLOC noStrideBuffer failed!");
        return ROTATE_CROP_ERR_NO_MEMORY;
    }
    if (memcpy_s(packed, bytes, src, bytes) != 0) {
        RC_LOGE("cropYuvFinal memcpy_s noStrideBuffer failed!");
        FreeAlign(packed);
        return ROTATE_CROP_ERR_BOUNDS_CHECK;
    }
    const rc::PhaseTimer timer;
    DumpBufTofile(src, isYUV != 0, width, height, width, "_BeforeCropAndResizeImageSingleU8Input");
    CropAndResizeImageSingleU8(dst, packed, isYUV != 0, rect, width, height, stride);
    RC_LOG_PHASE(timer, "__CropAndResizeImageSingleU8");
    FreeAlign(packed);
    return ROTATE_CROP_OK;
}
