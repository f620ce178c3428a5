/*
 * Turns frames into packed RGB pictures in memory, marks them up and saves them as PNG or JPEG.
 * ToRgb averages blocks of frame pixels, DrawRect needs the same step to land on the right place,
 * and SideBySide joins finished pictures. The writers let stb encode into a byte vector through
 * Gather, then Encoded hands the complete bytes to WriteWhole. After a failed write errno holds
 * the cause, or 0 when the encoder gave up.
 */
#include "png_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <stb/stb_image_write.h>

#include "bt601.h"

namespace rctool {

namespace {

void PixelRgb(const FrameView& f, int32_t x, int32_t y, uint8_t* rgb)
{
    const int luma = f.data[static_cast<int64_t>(y) * f.stride + x];
    const int32_t pairs = f.width / 2;
    if (!f.Yuv() || pairs == 0 || f.height < 2) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(luma);
        return;
    }
    // An odd last row or column has no chroma of its own and borrows the nearest: in a frame 5
    // wide, x = 4 gives pair 2, held to 1.
    const int32_t cy = std::min(y / 2, f.height / 2 - 1);
    const int32_t pair = std::min(x / 2, pairs - 1);
    const uint8_t* uv = f.data + f.Layout().ChromaOffset() + static_cast<int64_t>(cy) * f.stride + 2 * pair;
    YuvToRgb(luma, uv[0], uv[1], rgb);
}

}  // namespace

RgbPicture ToRgb(const FrameView& f, int32_t step)
{
    RgbPicture pic;
    // A frame smaller than step still gives one pixel; 65 wide at step 4 gives 16 columns, and the
    // last frame column is left out.
    pic.width = std::max(1, f.width / step);
    pic.height = std::max(1, f.height / step);
    pic.pixels.assign(pic.Offset(0, pic.height), 0);
    for (int32_t oy = 0; oy < pic.height; ++oy) {
        for (int32_t ox = 0; ox < pic.width; ++ox) {
            int sum[3] = {0, 0, 0};
            int count = 0;
            for (int32_t y = oy * step; y < std::min(f.height, (oy + 1) * step); ++y) {
                for (int32_t x = ox * step; x < std::min(f.width, (ox + 1) * step); ++x) {
                    uint8_t rgb[3];
                    PixelRgb(f, x, y, rgb);
                    sum[0] += rgb[0];
                    sum[1] += rgb[1];
                    sum[2] += rgb[2];
                    ++count;
                }
            }
            uint8_t* out = &pic.pixels[pic.Offset(ox, oy)];
            for (int c = 0; c < 3; ++c) {
                // Adding count / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
                out[c] = static_cast<uint8_t>(count > 0 ? (sum[c] + count / 2) / count : 0);
            }
        }
    }
    return pic;
}

void DrawRect(RgbPicture* pic, const TagRect& rect, int32_t step)
{
    const int32_t left = rect.left / step;
    const int32_t top = rect.top / step;
    // The last covered pixel is scaled, not the width: left 100 and width 200 at step 4 span
    // columns 25 to 74.
    const int32_t right = (rect.left + rect.width - 1) / step;
    const int32_t bottom = (rect.top + rect.height - 1) / step;
    const int32_t thick = std::max(1, std::min(pic->width, pic->height) / 200);
    for (int32_t y = std::max(0, top); y <= std::min(bottom, pic->height - 1); ++y) {
        for (int32_t x = std::max(0, left); x <= std::min(right, pic->width - 1); ++x) {
            const bool edge = x - left < thick || right - x < thick || y - top < thick || bottom - y < thick;
            if (edge) {
                uint8_t* p = &pic->pixels[pic->Offset(x, y)];
                p[0] = 255;
                p[1] = 0;
                p[2] = 0;
            }
        }
    }
}

RgbPicture SideBySide(const std::vector<RgbPicture>& pictures)
{
    const int32_t gap = 8;
    RgbPicture out;
    for (const RgbPicture& p : pictures) {
        // Widths 100 and 50 give 100 + 8 + 50 = 158, and the copy loop below then starts the
        // second picture at x0 = 108.
        out.width += p.width + (out.width > 0 ? gap : 0);
        out.height = std::max(out.height, p.height);
    }
    out.pixels.assign(out.Offset(0, out.height), 255);
    int32_t x0 = 0;
    for (const RgbPicture& p : pictures) {
        for (int32_t y = 0; y < p.height; ++y) {
            std::copy_n(&p.pixels[p.Offset(0, y)], p.Offset(p.width, 0), &out.pixels[out.Offset(x0, y)]);
        }
        x0 += p.width + gap;
    }
    return out;
}

namespace {

// stb's encoders hand over their output in pieces; it is gathered in memory and written in one checked go,
// since stb's own file writers ignore write errors (a full disk would give a cut picture and success).
void Gather(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* piece = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), piece, piece + size);
}

// False, with errno saying why, when the file cannot be written whole; a file cut short is removed.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which can change errno; fclose also flushes what fwrite left buffered,
    // so a full disk may show only there.
    int why = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) {
        return true;
    }
    why = written ? errno : why;
    std::remove(path.c_str());
    // std::remove may set errno itself, so the cause is put back after it.
    errno = why;
    return false;
}

bool Encoded(int status, const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (status == 0) {
        // Clears a stale errno, so that a failed encode is not taken for a file error.
        errno = 0;
        return false;
    }
    return WriteWhole(path, bytes);
}

}  // namespace

bool WritePng(const std::string& path, const RgbPicture& picture)
{
    stbi_write_png_compression_level = 9;
    std::vector<uint8_t> bytes;
    // Encoded takes bytes by reference and so sees what the encoder, run as its first argument,
    // has gathered.
    return Encoded(stbi_write_png_to_func(Gather, &bytes, picture.width, picture.height, 3, picture.pixels.data(),
                                          picture.width * 3),
                   path, bytes);
}

bool WriteJpeg(const std::string& path, const RgbPicture& picture)
{
    std::vector<uint8_t> bytes;
    return Encoded(stbi_write_jpg_to_func(Gather, &bytes, picture.width, picture.height, 3, picture.pixels.data(), 92),
                   path, bytes);
}

}  // namespace rctool
