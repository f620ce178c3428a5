/* A minimal camera-pipeline host of the rotate-crop library, in plain C.
 *
 * It does what a pipeline does around the component: take the host allocator, allocate a DMA buffer for
 * one NV12 frame and fill it, describe it in the 124-byte parameter record, and run
 * InitRotateComponent -> AlgoRotateCrop -> DestoryRotateComponent, checking every return code.
 *
 *   rotate_crop_host KERNEL_DIR/ [WIDTH HEIGHT ANGLE]
 *   rotate_crop_host                 (built with -DKERNEL_DIR="<dir>/": that directory)
 *
 * KERNEL_DIR/ (with its trailing slash) holds rotate_crop.bin, the kernel program built for this device.
 * On a development machine the allocator is the emulated one (libvxa_dmabuf) and ROTATE_CROP_ROOT names
 * the emulated device root (share/rotate_crop/root of the install tree). */
#define _POSIX_C_SOURCE 200809L /* access() */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "rotate_crop/rotate_crop.h"
#include "vxa_dmabuf/vxa_dmabuf.h"

/* What a pipeline does about each code the entry points return. */
static const char* CodeAdvice(int32_t code)
{
    switch (code) {
        case 0: return "success";
        case -995: return "invalid parameter: check the record size, the frame size and geometry";
        case -994: return "GPU not available: check the kernel directory and the device's OpenCL driver";
        case -990: return "GPU run failed: cache maintenance, kernel run or completion; the frame may be partial";
        case -989: return "an internal bounds-checked copy failed";
        case -1000: return "out of memory for the working frame; the frame is untouched";
        default: return "unknown code";
    }
}

/* InitRotateComponent's -994 says no more than "no GPU" (the library's log, which a pipeline may have
 * switched off, says which step failed): look where the library looks, and say what is missing. */
static void ExplainNoGpu(const char* kernelDir)
{
    const char* root = getenv("ROTATE_CROP_ROOT");
    char path[4200];
    int found = 0;
    if (root == NULL || root[0] == '\0') {
        fprintf(stderr, "  the device root is unset: set ROTATE_CROP_ROOT to share/rotate_crop/root of the install tree\n");
        root = "";
        found = 1;
    }
    snprintf(path, sizeof(path), "%s/vendor/lib64/libOpenCL.so", root);
    if (access(path, R_OK) != 0) {
        fprintf(stderr, "  no OpenCL driver at %s\n", path);
        found = 1;
    }
    size_t length = strlen(kernelDir);
    if (length == 0 || kernelDir[length - 1] != '/') {
        fprintf(stderr, "  the kernel directory \"%s\" does not end with '/': the library looks for %srotate_crop.bin\n",
                kernelDir, kernelDir);
        found = 1;
    }
    snprintf(path, sizeof(path), "%srotate_crop.bin", kernelDir);
    if (access(path, R_OK) != 0) {
        fprintf(stderr, "  no program binary at %s (make it with rotate-crop-binary)\n", path);
    } else if (!found) {
        fprintf(stderr, "  the OpenCL driver refused %s (built for another device, or damaged) or has no GPU "
                        "device: remake it with rotate-crop-binary\n", path);
    }
}

/* The whole argument as a number, or 0: "abc" or "64x" must not run as 0 or 64. */
static int ParseInt(const char* text, int32_t* out)
{
    char* end = NULL;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
        return 0;
    }
    *out = (int32_t)v;
    return 1;
}

static int ParseDegrees(const char* text, double* out)
{
    char* end = NULL;
    *out = strtod(text, &end);
    return end != text && *end == '\0';
}

static int Check(const char* step, int32_t code)
{
    if (code != 0) {
        fprintf(stderr, "rotate_crop_host: %s returned %d (%s)\n", step, (int)code, CodeAdvice(code));
        return 0;
    }
    printf("rotate_crop_host: %s: ok\n", step);
    return 1;
}

/* A test picture: a luma ramp crossed by dark bars, and a neutral chroma plane with a colour ramp. */
static void FillFrame(uint8_t* frame, int32_t width, int32_t height, int32_t stride)
{
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int bar = (x / 32 + y / 32) % 4 == 0;
            frame[(size_t)y * stride + x] = bar ? 16 : (uint8_t)(64 + (x + y) * 160 / (width + height));
        }
    }
    uint8_t* chroma = frame + (size_t)stride * height;
    for (int32_t y = 0; y < height / 2; ++y) {
        for (int32_t x = 0; x + 1 < width; x += 2) {
            chroma[(size_t)y * stride + x] = (uint8_t)(96 + x * 64 / width);
            chroma[(size_t)y * stride + x + 1] = 128;
        }
    }
}

static size_t CountChanged(const uint8_t* a, const uint8_t* b, size_t size)
{
    size_t changed = 0;
    for (size_t i = 0; i < size; ++i) {
        changed += a[i] != b[i];
    }
    return changed;
}

int main(int argc, char** argv)
{
#ifdef KERNEL_DIR
    /* Built with the kernel directory of the install (RotateCrop_KERNEL_DIR): the argument may be left out. */
    const char* kernelDir = argc >= 2 ? argv[1] : KERNEL_DIR;
    const int shortForm = argc <= 2;
#else
    const char* kernelDir = argc >= 2 ? argv[1] : "";
    const int shortForm = argc == 2;
#endif
    if (!shortForm && argc != 5) {
        fprintf(stderr, "usage: %s KERNEL_DIR/ [WIDTH HEIGHT ANGLE]\n", argv[0]);
        return 2;
    }
    /* The component appends "rotate_crop.bin" to the directory as it stands: it must end with '/'. */
    int32_t width = 640;
    int32_t height = 480;
    double angle = 5.0;
    if (argc == 5 && !(ParseInt(argv[2], &width) && ParseInt(argv[3], &height) && ParseDegrees(argv[4], &angle))) {
        fprintf(stderr, "rotate_crop_host: WIDTH and HEIGHT are whole numbers, ANGLE a number of degrees\n");
        return 2;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || height % 2 != 0) {
        fprintf(stderr, "rotate_crop_host: bad frame size %dx%d\n", (int)width, (int)height);
        return 2;
    }
    const int32_t stride = (width + 63) / 64 * 64;
    const int32_t frameSize = stride * height * 3 / 2;

    /* The frame lives in a DMA buffer of the host allocator, as a camera buffer does. */
    vxa_algo_mem_allocator_t* allocator = vxa_dmabuf_allocator();
    vxa_mem_attr_t attr = {{0, 1}};
    uint8_t* frame = allocator->alloc(frameSize, "rotate_crop_host", &attr);
    vxa_ibuf* ibuf = frame != NULL ? allocator->getIbuf(frame) : NULL;
    uint8_t* before = malloc((size_t)frameSize);
    if (frame == NULL || ibuf == NULL || before == NULL) {
        fprintf(stderr, "rotate_crop_host: no buffer for a %d-byte frame\n", (int)frameSize);
        return 1;
    }
    FillFrame(frame, width, height, stride);
    memcpy(before, frame, (size_t)frameSize);
    if (!ibuf->flushCache(ibuf)) {
        fprintf(stderr, "rotate_crop_host: flushCache failed\n");
        return 1;
    }

    TagAlgoRotateCropInfo info;
    memset(&info, 0, sizeof(info));
    info.clFilePath = kernelDir;
    info.memAllocator = allocator;
    info.rotationA = angle;
    info.isYUV = 1;
    info.srcYuv = frame;
    info.ibufSrcYuv = ibuf;
    info.size = frameSize;
    info.width = width;
    info.height = height;
    info.stride = stride;

    const int32_t initCode = InitRotateComponent(&info, sizeof(info));
    int ok = Check("InitRotateComponent", initCode);
    if (initCode == -994) {
        ExplainNoGpu(kernelDir);
    }
    if (ok) {
        ok = Check("AlgoRotateCrop", AlgoRotateCrop(&info, sizeof(info)));
        /* Init and Destory are paired: the reference is dropped whatever the frame's result. */
        ok = Check("DestoryRotateComponent", DestoryRotateComponent(&info, sizeof(info))) && ok;
    }
    /* The GPU wrote the frame: the CPU's view of it is refreshed before it is read. */
    if (ok && !ibuf->invalidateCache(ibuf)) {
        fprintf(stderr, "rotate_crop_host: invalidateCache failed\n");
        ok = 0;
    }
    if (ok) {
        size_t changed = CountChanged(before, frame, (size_t)frameSize);
        printf("rotate_crop_host: %dx%d NV12 frame rotated by %.2f degrees, %zu of %d bytes changed\n", (int)width,
               (int)height, angle, changed, (int)frameSize);
        if (angle != 0.0 && changed == 0) {
            fprintf(stderr, "rotate_crop_host: the frame did not change\n");
            ok = 0;
        }
    }
    free(before);
    allocator->free(frame, "rotate_crop_host", NULL);
    return ok ? 0 : 1;
}
