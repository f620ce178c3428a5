// A frame in a DMA buffer of its own, fenced in: the host's mapping has an inaccessible page before the
// frame and after the DMA buffer, and the bytes of the DMA buffer after the frame hold a known pattern. A
// read or write before the frame or past the DMA buffer faults; a write past the frame's end inside the
// buffer (by the CPU or through the driver's mapping) changes the pattern.
#ifndef ROTATE_CROP_TESTS_GPU_GUARDED_FRAME_H
#define ROTATE_CROP_TESTS_GPU_GUARDED_FRAME_H

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "rotate_crop/vxa_allocator.h"

namespace rctest {

class GuardedFrame {
public:
    static constexpr uint8_t kFence = 0xC3;

    explicit GuardedFrame(size_t frameBytes) : frameBytes_(frameBytes)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // At least one fence byte after the frame, whatever its size.
        bufferBytes_ = (frameBytes + 1 + page - 1) / page * page;
        fd_ = memfd_create("guarded-frame", MFD_CLOEXEC);
        if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(bufferBytes_)) != 0) {
            return;
        }
        reserved_ = bufferBytes_ + 2 * page;
        void* area = mmap(nullptr, reserved_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) {
            return;
        }
        area_ = static_cast<uint8_t*>(area);
        void* data = mmap(area_ + page, bufferBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd_, 0);
        data_ = data == MAP_FAILED ? nullptr : static_cast<uint8_t*>(data);
        if (data_ != nullptr) {
            std::memset(data_, kFence, bufferBytes_);
        }
        record_.self = this;
        record_.ibuf = vxa_ibuf{GetAddr, nullptr, GetSize, GetShareFD, Cache, Cache,
                                nullptr, nullptr, nullptr, GetOffset, GetTotalSize, GetBufferId};
        id_ = NextId();
    }
    ~GuardedFrame()
    {
        if (area_ != nullptr) {
            munmap(area_, reserved_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    GuardedFrame(const GuardedFrame&) = delete;
    GuardedFrame& operator=(const GuardedFrame&) = delete;

    uint8_t* Data() const { return data_; }
    // From now on the descriptor reports fd as its DMA-buffer number (0 or less: not importable).
    void ReportShareFd(int fd) { reportedFd_ = fd; }
    vxa_ibuf* Ibuf() { return &record_.ibuf; }
    // True while every byte after the frame still holds the fence pattern.
    bool FenceIntact() const
    {
        for (size_t i = frameBytes_; i < bufferBytes_; ++i) {
            if (data_[i] != kFence) {
                return false;
            }
        }
        return true;
    }

private:
    // The descriptor comes first, so a slot's self argument leads back to its frame.
    struct Record {
        vxa_ibuf ibuf;
        GuardedFrame* self;
    };
    static_assert(std::is_standard_layout_v<Record>, "the record must start with its descriptor");
    static GuardedFrame& Of(vxa_ibuf* ib) { return *reinterpret_cast<Record*>(ib)->self; }
    static void* GetAddr(vxa_ibuf* ib) { return Of(ib).data_; }
    static uint32_t GetSize(vxa_ibuf* ib) { return static_cast<uint32_t>(Of(ib).frameBytes_); }
    static int GetShareFD(vxa_ibuf* ib) { return Of(ib).reportedFd_ != kOwnFd ? Of(ib).reportedFd_ : Of(ib).fd_; }
    static bool Cache(vxa_ibuf*) { return true; }
    static uint32_t GetOffset(vxa_ibuf*) { return 0; }
    static uint32_t GetTotalSize(vxa_ibuf* ib) { return static_cast<uint32_t>(Of(ib).bufferBytes_); }
    static int GetBufferId(vxa_ibuf* ib) { return Of(ib).id_; }
    // Ids far from the emulated allocator's, which count up from 1.
    static int NextId()
    {
        static std::atomic<int> next{1 << 30};
        return next++;
    }

    static constexpr int kOwnFd = INT32_MIN;
    size_t frameBytes_;
    int reportedFd_ = kOwnFd;
    size_t bufferBytes_ = 0;
    size_t reserved_ = 0;
    int fd_ = -1;
    int id_ = 0;
    uint8_t* area_ = nullptr;
    uint8_t* data_ = nullptr;
    Record record_{};
};

}  // namespace rctest

#endif
