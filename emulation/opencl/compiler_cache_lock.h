// The machine's OpenCL keeps compiled programs in a kernel cache on disk that every process shares: a
// program's entry is written while it is built or loaded from a binary, and read back when its binary is
// gathered. A binary gathered while another process writes the same entry is unreadable, and the
// machine's compiler aborts on it when it is loaded. The driver therefore does those three steps under
// one lock per cache, held across processes and threads.
#ifndef ROTATE_CROP_EMU_OPENCL_COMPILER_CACHE_LOCK_H
#define ROTATE_CROP_EMU_OPENCL_COMPILER_CACHE_LOCK_H

namespace emu {

class CompilerCacheLock {
public:
    // Blocks until this caller holds the cache's lock. Without a usable cache folder it holds nothing
    // and the step runs as it would have without the driver.
    CompilerCacheLock();
    ~CompilerCacheLock();
    CompilerCacheLock(const CompilerCacheLock&) = delete;
    CompilerCacheLock& operator=(const CompilerCacheLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace emu

#endif
