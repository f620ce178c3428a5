#include "dma_buf_mappings.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace emu {

namespace {

struct Mapping {
    void* address = nullptr;
    size_t length = 0;
    int users = 0;
};

using BufferKey = std::pair<dev_t, ino_t>;

std::mutex g_mappingMutex;
std::map<BufferKey, Mapping>& Mappings()
{
    static auto* mappings = new std::map<BufferKey, Mapping>();  // outlives objects released at exit
    return *mappings;
}

// Size of the DMA buffer behind fd, or -1 when fd is not usable.
off_t BufferLength(int fd, const struct stat& info)
{
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        return info.st_size;
    }
    return lseek(fd, 0, SEEK_END);
}

// Takes one use of the buffer's mapping, mapping it on the first use. Null with *err set on failure.
Mapping* AcquireMapping(int fd, size_t& size, BufferKey& key, cl_int* err)
{
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        *err = CL_INVALID_VALUE;
        return nullptr;
    }
    const off_t length = BufferLength(fd, info);
    if (length <= 0) {
        *err = CL_INVALID_VALUE;
        return nullptr;
    }
    if (size == CL_IMPORT_MEMORY_WHOLE_ALLOCATION_ARM) {
        size = static_cast<size_t>(length);
    }
    if (size == 0 || size > static_cast<size_t>(length)) {
        *err = CL_INVALID_BUFFER_SIZE;
        return nullptr;
    }
    key = BufferKey(info.st_dev, info.st_ino);
    Mapping& mapping = Mappings()[key];
    if (mapping.users == 0) {
        void* address = mmap(nullptr, static_cast<size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) {
            // As a driver reports it: no memory for the mapping is not a bad argument.
            *err = errno == ENOMEM ? CL_OUT_OF_HOST_MEMORY : CL_INVALID_VALUE;
            Mappings().erase(key);
            return nullptr;
        }
        mapping.address = address;
        mapping.length = static_cast<size_t>(length);
    } else if (size > mapping.length) {
        *err = CL_INVALID_BUFFER_SIZE;
        return nullptr;
    }
    ++mapping.users;
    return &mapping;
}

// The caller must hold g_mappingMutex. Giving back the last use unmaps the memory, so no OpenCL
// object may still rely on the address.
void ReleaseMappingLocked(const BufferKey& key)
{
    auto it = Mappings().find(key);
    if (it == Mappings().end() || --it->second.users > 0) {
        return;
    }
    munmap(it->second.address, it->second.length);
    Mappings().erase(it);
}

void CL_CALLBACK OnObjectReleased(cl_mem, void* userData)
{
    auto* key = static_cast<BufferKey*>(userData);
    {
        std::lock_guard<std::mutex> lock(g_mappingMutex);
        ReleaseMappingLocked(*key);
    }
    delete key;
}

cl_int Fail(cl_int* errcode, cl_int err)
{
    if (errcode != nullptr) {
        *errcode = err;
    }
    return err;
}

}  // namespace

cl_mem CreateDmaBufBuffer(cl_context context, cl_mem_flags flags, int fd, size_t size, cl_int* errcode)
{
    constexpr cl_mem_flags kHostPtrFlags = CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR;
    if ((flags & kHostPtrFlags) != 0) {
        Fail(errcode, CL_INVALID_VALUE);
        return nullptr;
    }
    auto* key = new (std::nothrow) BufferKey();
    if (key == nullptr) {
        Fail(errcode, CL_OUT_OF_HOST_MEMORY);
        return nullptr;
    }
    cl_int err = CL_SUCCESS;
    void* address = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mappingMutex);
        try {
            Mapping* mapping = AcquireMapping(fd, size, *key, &err);
            address = mapping == nullptr ? nullptr : mapping->address;
        } catch (const std::bad_alloc&) {
            err = CL_OUT_OF_HOST_MEMORY;
        }
    }
    if (address == nullptr) {
        delete key;
        Fail(errcode, err);
        return nullptr;
    }
    // Not under the lock: the machine's OpenCL may run release callbacks, which take it, on this thread.
    cl_mem mem = RC_REAL(clCreateBuffer)(context, flags | CL_MEM_USE_HOST_PTR, size, address, &err);
    if (mem != nullptr && err == CL_SUCCESS) {
        // From a successful registration on, the callback owns key and the mapping use. If
        // registration fails, the release below does not run the callback, and the code after it
        // returns the use and deletes key.
        err = RC_REAL(clSetMemObjectDestructorCallback)(mem, OnObjectReleased, key);
        if (err == CL_SUCCESS) {
            Fail(errcode, CL_SUCCESS);
            return mem;
        }
        RC_REAL(clReleaseMemObject)(mem);
    }
    {
        std::lock_guard<std::mutex> lock(g_mappingMutex);
        ReleaseMappingLocked(*key);
    }
    delete key;
    // A null object that came with no error code still has to be reported as a failure.
    Fail(errcode, err == CL_SUCCESS ? CL_OUT_OF_RESOURCES : err);
    return nullptr;
}

}  // namespace emu
