// The shared OpenCL instance with its reference count, and the reader of the tuned work-size file.
#include "rotate_crop/opencl_parallel_interface.h"

#include <pthread.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>

#include "gpu/shared/shared_instance.h"
#include "gpu/shared/tuned_work_sizes.h"
#include "log/log_prefix.h"
#include "rotate_crop/allocator.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"
#include "rotate_crop/system_properties.h"

namespace {

// Read without the lock by GetOpenCL, hence atomic.
std::atomic<QoC::OpenCL*> g_paral_openclObj{nullptr};
int32_t g_clCount = 0;
pthread_mutex_t sharedMutex = PTHREAD_MUTEX_INITIALIZER;
// The owning handle behind g_paral_openclObj. Frames take holds on it (AcquireOpenCL) under its own short
// lock, so that they neither wait for a start-up that builds an instance under sharedMutex nor lose the
// instance while their kernels run: the last hold, a frame's or the references', destroys it.
rc::SharedOpenCL g_sharedInstance;
std::mutex g_sharedInstanceMutex;

// Publishes instance (or none) for GetOpenCL and AcquireOpenCL; the previous one is handed back, so that
// the caller drops its hold outside the short lock.
rc::SharedOpenCL Publish(rc::SharedOpenCL instance)
{
    std::lock_guard<std::mutex> lock(g_sharedInstanceMutex);
    g_paral_openclObj.store(instance.get(), std::memory_order_release);
    g_sharedInstance.swap(instance);
    return instance;
}

// Holds sharedMutex for a scope, so the early returns in InitOpencl unlock it as well.
class SharedLock {
public:
    SharedLock() { pthread_mutex_lock(&sharedMutex); }
    ~SharedLock() { pthread_mutex_unlock(&sharedMutex); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
};

bool ProfilingRequested()
{
    // The result of GetDebugFlag is ignored: a read that leaves flag untouched means off, as does
    // every value other than 1.
    int32_t flag = 0;
    (void)GetDebugFlag(&flag, g_openclProfilerProp);
    return flag == 1;
}

// Builds a ready instance (loader, device, allocator, program, tuned sizes); null after the failure's line.
std::unique_ptr<QoC::OpenCL> BuildSharedInstance(vxa_algo_mem_allocator_t* memAllocator,
                                                 const std::string& programFile, const std::string& tunedFile)
{
    std::unique_ptr<QoC::OpenCLLoader> loader(new (std::nothrow) QoC::OpenCLLoader());
    if (!loader) {
        RC_LOGE("Create opencl->loader fail.");
        return nullptr;
    }
    if (!loader->Load()) {
        RC_LOGE("Load opencl.so fail.");
        return nullptr;
    }
    (void)loader->GetVendorName();
    std::unique_ptr<QoC::OpenCL> cl(new (std::nothrow) QoC::OpenCL());
    std::unique_ptr<QoC::VxAllocator> allocator(cl ? new (std::nothrow) QoC::VxAllocator() : nullptr);
    if (!cl) {
        RC_LOGE("Create opencl fail.");
        return nullptr;
    }
    if (!allocator) {
        RC_LOGE("Create allocator fail.");
        return nullptr;
    }
    bool profiling = ProfilingRequested();
    // The loader leaves this function's ownership with this call, whatever Init returns; loader is
    // null from here on.
    if (!cl->Init(loader.release(), profiling)) {
        RC_LOGE("cl->Init fail.");
        return nullptr;
    }
    // The allocator is passed as a plain pointer and let go only after success, so on failure it
    // is still deleted here.
    if (!cl->SetAllocator(allocator.get(), memAllocator)) {
        RC_LOGE("SetAllocator fail.");
        return nullptr;
    }
    (void)allocator.release();
    if (!cl->BuildCLFile(programFile)) {
        RC_LOGE("BuildCLFile fail.");
        return nullptr;
    }
    if (!ReadOptimizedLocalWorkSz(tunedFile, cl.get())) {
        RC_LOGW("ReadOptimizedLocalWorkSz is failed. Use default one, opencl kernels may run slowly.");
    }
    return cl;
}

// One line of the tuned file into cl's table; false after the line's warning.
bool ReadTunedLine(const std::string& line, const std::string& path, QoC::OpenCL* cl)
{
    std::vector<std::string> fields = QoC::SplitTunedLine(line);
    // "name,8 4" gives two fields and passes; "name,8,4" gives three and is rejected, so the sizes
    // must be separated by white space.
    if (fields.size() != 2) {
        RC_LOGW("config is invalid. file:%s", path.c_str());
        return false;
    }
    std::vector<int> sizes = QoC::ReadTunedSizes(fields[1]);
    // ReadTunedSizes stops after a fourth number, so "1 2 3 4 5" arrives as four sizes and is
    // rejected here, while "8 x" arrives as the single size 8.
    if (sizes.empty() || sizes.size() > 3) {
        RC_LOGW("invalid config file %s", path.c_str());
        return false;
    }
    RC_LOGV("kernelName:%s localWorkSz:%d %d", fields[0].c_str(), sizes[0], sizes.size() > 1 ? sizes[1] : 1);
    if (!cl->InsertOpenCLProfiling2DInfo(fields[0], sizes)) {
        RC_LOGW("InsertOpenCLProfiling2DInfo is failed. kernelName:%s", fields[0].c_str());
        return false;
    }
    return true;
}

}  // namespace

bool ReadOptimizedLocalWorkSz(const std::string& path, QoC::OpenCL* cl)
{
    std::ifstream in;
    // An empty path or a null cl leaves the stream closed, so both end in the same warning as a
    // file that cannot be opened.
    if (!path.empty() && cl != nullptr) {
        in.open(path);
    }
    if (!in.is_open()) {
        RC_LOGW("Warning: Open optimized config file is failed, opencl will run slowly.");
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && !ReadTunedLine(line, path, cl)) {
            return false;
        }
    }
    return true;
}

bool InitOpencl(vxa_algo_mem_allocator_t* memAllocator, const std::string& programFile, const std::string& tunedFile)
{
    if (memAllocator == nullptr) {
        RC_LOGE("memAllocator is nullptr.");
        return false;
    }
    int32_t count = 0;
    {
        SharedLock lock;
        if (g_clCount >= 1) {
            RC_LOGD("[InitOpencl] success. g_clCount: %d", g_clCount);
            ++g_clCount;
            return true;
        }
        std::unique_ptr<QoC::OpenCL> cl = BuildSharedInstance(memAllocator, programFile, tunedFile);
        if (!cl) {
            return false;
        }
        (void)Publish(rc::SharedOpenCL(cl.release()));
        count = ++g_clCount;
    }
    RC_LOGD("[InitOpencl] success. g_clCount: %d", count);
    return true;
}

// Takes no count, so the pointer may be used only while some InitOpencl call remains unmatched.
QoC::OpenCL* GetOpenCL() { return g_paral_openclObj.load(std::memory_order_acquire); }

rc::SharedOpenCL rc::AcquireOpenCL()
{
    std::lock_guard<std::mutex> lock(g_sharedInstanceMutex);
    return g_sharedInstance;
}

void DestroyOpencl()
{
    SharedLock lock;
    if (g_clCount > 0) {
        --g_clCount;
    }
    if (g_clCount == 0) {
        // Destroyed here unless a kernel call still holds it; then by that call's end.
        (void)Publish(nullptr);
    }
    RC_LOGD("[DestroyOpencl] g_clCount: %d, g_paral_openclObj addr: %p.", g_clCount,
            static_cast<void*>(g_paral_openclObj.load(std::memory_order_relaxed)));
}
