// The component's entry points and the record check.
#include <cstdint>

#include "log/log_prefix.h"
#include "pipeline/frame_layout.h"
#include "rotate_crop/rotate_crop.h"
#include "rotate_crop/rotate_crop_pipeline.h"

namespace {

// Fields that cannot describe a frame are refused before their products are formed.
bool FrameFieldsValid(const TagAlgoRotateCropInfo& info)
{
    if (info.srcYuv == nullptr || info.ibufSrcYuv == nullptr) {
        RC_LOGE("RotateCrop frame is missing. srcYuv: %p, ibufSrcYuv: %p", static_cast<void*>(info.srcYuv),
                static_cast<void*>(info.ibufSrcYuv));
        return false;
    }
    if (info.width <= 0 || info.height <= 0 || info.stride < info.width) {
        RC_LOGE("RotateCrop invalid geometry. width: %d, height: %d, stride: %d", info.width, info.height,
                info.stride);
        return false;
    }
    const int64_t tripled = static_cast<int64_t>(info.stride) * info.height * (info.isYUV != 0 ? 3 : 1);
    if (rc::FrameBytes(info.stride, info.height, info.isYUV != 0) > INT32_MAX || tripled > INT32_MAX) {
        RC_LOGE("RotateCrop frame too large. stride: %d, height: %d", info.stride, info.height);
        return false;
    }
    return true;
}

}  // namespace

int32_t CheckArgParamSize(const TagAlgoRotateCropInfo* info)
{
    RC_LOGD("Enter %s", __FUNCTION__);
    if (!FrameFieldsValid(*info)) {
        return ROTATE_CROP_ERR_PARAM;
    }
    // Tripled before halving, as the frame size is counted for NV12; in 64 bits so nothing wraps.
    int64_t need = static_cast<int64_t>(info->stride) * info->height;
    if (info->isYUV != 0) {
        need = need * 3 / 2;
    }
    if (info->size >= need) {
        return ROTATE_CROP_OK;
    }
    RC_LOGE("RotateCrop initInfo size: %d less than totalSize: %d", info->size, static_cast<int32_t>(need));
    return ROTATE_CROP_ERR_PARAM;
}
