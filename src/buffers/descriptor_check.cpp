#include "buffers/descriptor_check.h"

#include <sys/stat.h>
#include <unistd.h>

namespace rc {

namespace {

// Bytes of the file behind fd, or -1 when fd is not open. A DMA buffer reports its size through fstat on
// current kernels and through seeking to its end on all of them; the seek goes back to the start, the
// only other position a DMA buffer has.
int64_t FileBytes(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    if (S_ISREG(st.st_mode) || st.st_size > 0) {
        return static_cast<int64_t>(st.st_size);
    }
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end >= 0) {
        (void)lseek(fd, 0, SEEK_SET);
    }
    return static_cast<int64_t>(end);
}

}  // namespace

const char* BufferMismatch(vxa_ibuf* desc, const void* addr, int64_t bytes)
{
    if (desc == nullptr || desc->getAddr == nullptr || desc->getSize == nullptr) {
        return "the descriptor lacks its address or size";
    }
    if (desc->getAddr(desc) != addr) {
        return "the descriptor's buffer starts elsewhere";
    }
    if (static_cast<int64_t>(desc->getSize(desc)) < bytes) {
        return "the descriptor's buffer is shorter";
    }
    return nullptr;
}

const char* ImportSlotsMissing(vxa_ibuf* desc)
{
    if (desc->getShareFD == nullptr) {
        return "the descriptor lacks its DMA-buffer fd";
    }
    if (desc->getShareFD(desc) <= 0) {
        return nullptr;  // not importable: the import reports it
    }
    if (desc->getTotalSize == nullptr || desc->getOffset == nullptr || desc->getSize == nullptr) {
        return "the descriptor lacks its DMA buffer's size or offset";
    }
    if (desc->getOffset(desc) != 0 && desc->getBufferId == nullptr) {
        return "the descriptor lacks the id of its DMA buffer";
    }
    return nullptr;
}

const char* DmaBufferMismatch(vxa_ibuf* desc)
{
    // The stages keep the frame's caches coherent through the descriptor.
    if (desc->invalidateCache == nullptr || desc->flushCache == nullptr) {
        return "the descriptor lacks its cache maintenance";
    }
    if (const char* why = ImportSlotsMissing(desc); why != nullptr) {
        return why;
    }
    return DmaBufferSizeMismatch(desc);
}

const char* DmaBufferSizeMismatch(vxa_ibuf* desc)
{
    if (desc->getShareFD == nullptr || desc->getTotalSize == nullptr || desc->getOffset == nullptr ||
        desc->getSize == nullptr) {
        return nullptr;  // the import reports what is missing
    }
    const int fd = desc->getShareFD(desc);
    if (fd <= 0) {
        return nullptr;  // not importable: the import reports it
    }
    const int64_t fileBytes = FileBytes(fd);
    if (fileBytes < 0) {
        return "the descriptor's DMA-buffer fd is not open";
    }
    const int64_t total = desc->getTotalSize(desc);
    if (fileBytes != total) {
        return "the descriptor's DMA-buffer fd names a buffer of another size";
    }
    if (static_cast<int64_t>(desc->getOffset(desc)) + desc->getSize(desc) > total) {
        return "the descriptor's piece reaches past its DMA buffer";
    }
    return nullptr;
}

}  // namespace rc
