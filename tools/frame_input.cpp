/*
 * Makes whole frames from pictures or from the built-in chart. Each starts as a buffer filled by
 * EmptyFrame, with neutral chroma where the format has it; LoadPicture then fills luma and chroma
 * from decoded RGB, and MakeChart draws NV12 and converts. What the RGB fill loops do not reach,
 * such as an odd width's last chroma byte, keeps the starting value.
 */
#include "frame_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <stb/stb_image.h>

#include "bt601.h"
#include "file_extension.h"
#include "test_chart.h"

namespace rctool {

namespace {

// One RGB pixel of a packed picture, the coordinates clamped into it.
const uint8_t* PixelAt(const uint8_t* rgb, int32_t w, int32_t h, int32_t x, int32_t y)
{
    // Only the upper side is clamped; callers pass coordinates from 0 up.
    x = std::min(x, w - 1);
    y = std::min(y, h - 1);
    return rgb + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
}

void FillLuma(const uint8_t* rgb, Frame* f)
{
    for (int32_t y = 0; y < f->height; ++y) {
        for (int32_t x = 0; x < f->width; ++x) {
            const uint8_t* p = PixelAt(rgb, f->width, f->height, x, y);
            f->bytes[static_cast<size_t>(y) * static_cast<size_t>(f->stride) + static_cast<size_t>(x)] =
                ClampToByte(LumaOf(p[0], p[1], p[2]));
        }
    }
}

// Each chroma pair averages its 2x2 pixels; an odd width's last byte of a chroma row stays neutral.
void FillChroma(const uint8_t* rgb, Frame* f)
{
    uint8_t* chroma = f->bytes.data() + f->Layout().ChromaOffset();
    for (int32_t cy = 0; cy < f->height / 2; ++cy) {
        uint8_t* row = chroma + static_cast<int64_t>(cy) * f->stride;
        for (int32_t p = 0; p < f->width / 2; ++p) {
            double r = 0, g = 0, b = 0;
            // k = 0..3 visits (0,0), (1,0), (0,1), (1,1) of the block. Averaging in double before
            // the colour conversion avoids rounding each channel first.
            for (int32_t k = 0; k < 4; ++k) {
                const uint8_t* px = PixelAt(rgb, f->width, f->height, 2 * p + k % 2, 2 * cy + k / 2);
                r += px[0] / 4.0;
                g += px[1] / 4.0;
                b += px[2] / 4.0;
            }
            row[2 * p] = ClampToByte(BlueDiffOf(r, g, b));
            row[2 * p + 1] = ClampToByte(RedDiffOf(r, g, b));
        }
    }
}

Frame EmptyFrame(int32_t width, int32_t height, int32_t stride, FrameFormat format)
{
    Frame f;
    f.width = width;
    f.height = height;
    f.stride = stride;
    f.format = format;
    f.bytes.assign(static_cast<size_t>(f.Layout().Bytes()), f.Yuv() ? 128 : 0);
    return f;
}

}  // namespace

bool LoadPicture(const std::string& path, FrameFormat format, Frame* out, std::string* error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    // Asking for 3 channels gives tightly packed RGB whatever the file holds, which is the layout
    // PixelAt indexes; channels only receives the file's own count.
    uint8_t* rgb = stbi_load_from_file(file, &w, &h, &channels, 3);
    std::fclose(file);
    if (rgb == nullptr) {
        *error = path + " is not a picture this command reads (" + stbi_failure_reason() +
                 "); raw frames need the extension .nv12, .y8, .yuv or .raw and --size WxH";
        return false;
    }
    *out = EmptyFrame(w, h, w, format);
    FillLuma(rgb, out);
    if (out->Yuv()) {
        FillChroma(rgb, out);
    }
    stbi_image_free(rgb);
    return true;
}

// The format changes first so that Layout().Bytes() gives the new size. Luma leads in both
// formats, so resizing at the end is enough: at stride 8 and height 4, NV12's 48 bytes are cut to
// 32, and the way back adds 16 bytes of 128.
void ConvertFormat(Frame* frame, FrameFormat format)
{
    if (frame->format == format) {
        return;
    }
    frame->format = format;
    frame->bytes.resize(static_cast<size_t>(frame->Layout().Bytes()), 128);
}

Frame MakeChart(int32_t width, int32_t height, int32_t stride, FrameFormat format)
{
    Frame f = EmptyFrame(width, height, stride, FrameFormat::kNv12);
    DrawTestChart(f.bytes.data(), width, height, stride);
    ConvertFormat(&f, format);
    return f;
}

}  // namespace rctool
