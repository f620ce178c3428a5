// The GPU runtime object: one device with its context and in-order queue, the programs built from
// program files, a cache of kernel objects, the memory-object allocator and the tuned local sizes.
#ifndef ROTATE_CROP_OPENCL_H
#define ROTATE_CROP_OPENCL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rotate_crop/cl_handle.h"
#include "rotate_crop/export.h"

typedef struct vxa_ibuf vxa_ibuf;
typedef struct vxa_algo_mem_allocator vxa_algo_mem_allocator_t;
class VXMat;

namespace QoC {

class OpenCLLoader;
class Allocator;

// Text of an OpenCL error code; "Unknown error code" for codes outside the table.
ROTATE_CROP_EXPORT std::string OpenCLErrToString(int32_t code);

class ROTATE_CROP_EXPORT OpenCL {
public:
    // Work sizes of one kernel call. The arrays are owned by the record and freed with it.
    struct WorkGroup {
        size_t workDim = 0;
        size_t mainDim = 0;  // hint for GetLocalWorkSizes; Call does not read it
        std::unique_ptr<size_t[]> globalWorkOffset;  // null: no offset
        std::unique_ptr<size_t[]> globalWorkSizes;
        std::unique_ptr<size_t[]> localWorkSizes;  // null: OpenCL chooses
    };

    enum ArgType : int32_t {
        ARG_MEM_PTR = 1,    // host data pointer (or a VXMat) as a memory object
        ARG_MEM_IBUF = 2,   // host buffer descriptor as a memory object
        ARG_INT = 3,        // 4 bytes
        ARG_SCALAR4 = 4,    // 4 bytes
        ARG_SCALAR8 = 5,    // 8 bytes
        ARG_FLOAT = 6,      // 4 bytes
        ARG_SCALAR2 = 7,    // 2 bytes
        ARG_SCALAR8_B = 8,  // 8 bytes
        ARG_IMAGE = 9,      // image made by the allocator from a buffer
    };

    // The 8 value bytes of an argument; scalars are stored from the first byte.
    union ArgValue {
        unsigned char* ptr;  // ARG_MEM_PTR data, ARG_IMAGE host pointer
        vxa_ibuf* ibuf;      // ARG_MEM_IBUF
        int32_t i32;
        uint32_t u32;
        int16_t i16;
        float f32;
        int64_t i64;
        double f64;
        unsigned char bytes[8];
    };

    struct MemArg {
        int64_t size;  // only the low 32 bits are passed on
        cl_mem_flags flags;
        bool importBuffer;
        VXMat* mat;  // ARG_MEM_PTR only; may be null
    };

    struct ImageArg {
        cl_mem inputBuf;
        cl_image_format imageFormat;
        int32_t imageType;
        int32_t imageWidth;
        int32_t imageHeight;
        int32_t imageRowPitch;
        cl_mem_flags imageFlags;
        size_t imageArraySize;
    };

    struct Arg {
        ArgType type = static_cast<ArgType>(0);
        ArgValue value{};
        union {
            MemArg mem{};
            ImageArg image;
        };
    };

    OpenCL();
    virtual ~OpenCL();
    OpenCL(const OpenCL&) = delete;
    OpenCL& operator=(const OpenCL&) = delete;

    // Life cycle and programs.
    virtual bool Init(OpenCLLoader* loader, bool profiling);
    bool SetAllocator(Allocator* allocator, vxa_algo_mem_allocator_t* memAllocator);
    void SetSyncEnabled(bool enabled);
    bool BuildCLFile(const std::string& path);
    bool BuildSource(const std::string& path);
    bool BuildBinary(const std::string& path);
    virtual bool BuildProgram(cl_program program);
    bool SaveBinary(const std::string& sourcePath, const std::string& binaryPath) const;
    cl_kernel GetKernelByName(cl_program program, std::string name, int32_t& status);
    cl_context GetContext() const;
    cl_command_queue GetQueueGPU() const;
    cl_program GetProgram() const;
    void Release();

    // Kernel dispatch and work-group sizing.
    // Safe from several threads at once: memory objects go to the calling thread's batch (given back by
    // its own Finish), and each kernel object is locked only while its arguments are set and it is enqueued.
    bool Call(const std::string& kernelName, WorkGroup& workGroup, Arg* args, uint64_t argCount);
    bool GetLocalWorkSizeFromMap(const std::string& kernelName, const WorkGroup& workGroup, size_t* localOut,
                                 size_t* globalOut) const;
    virtual bool GetLocalWorkSizes(const size_t* globalWorkSizes, size_t* localWorkSizes, size_t workDim,
                                   size_t mainDim) const;
    virtual bool CheckLocalWorkSizes(const size_t* globalWorkSizes, const size_t* localWorkSizes,
                                     size_t workDim) const;
    virtual std::vector<size_t> GetAvailableLocalWorkSizes(const size_t* globalWorkSizes, size_t workDim) const;
    static std::vector<size_t> GetFactors(uint64_t n, uint64_t limit);
    // Lowers `local` (workDim entries, each dividing its global size) until every dimension is within
    // itemLimits and all of them together within groupLimit: each over-large dimension to the largest divisor
    // of its global size within its limit, then the largest dimension, over and over, to its global size's
    // next smaller divisor (so that no dimension is given up for another). Sizes within the limits stay.
    // True when anything was lowered.
    static bool FitLocalWorkSizes(const size_t* globalWorkSizes, size_t* local, size_t workDim,
                                  const size_t* itemLimits, size_t groupLimit);
    std::vector<std::vector<size_t>> GetAllFactors(const size_t* globalWorkSizes, size_t workDim) const;
    virtual void Profiling(const std::string& kernelName, const WorkGroup& workGroup, const size_t* global,
                           const size_t* local, cl_event event);
    bool InsertOpenCLProfiling2DInfo(std::string kernelName, const std::vector<int>& sizes);
    size_t GetMaxWorkItemSizes(size_t dim) const;
    uint64_t GetKernelDuration() const;
    bool IsKernelLocalMemSizeValid(uint64_t bytes) const;

    // Cache maintenance, completion and read-back.
    virtual bool Flush(const void* ptr) const;
    virtual bool Flush(vxa_ibuf& buffer) const;
    virtual bool Invalidate(const void* ptr) const;
    virtual bool Invalidate(vxa_ibuf& buffer) const;
    virtual bool Flush(VXMat& mat) const;
    virtual bool Invalidate(VXMat& mat) const;
    bool Finish();
    bool FinishAndInvalidate(const void* ptr);
    bool FinishAndInvalidate(vxa_ibuf& buffer);
    bool FinishAndInvalidate(VXMat& mat);
    bool FinishAndReadBuffer(void* dst, uint64_t size, cl_mem src);
    bool clEnqueueReadBuffer(cl_bool blocking, size_t offset, size_t size, void* ptr, cl_mem mem,
                             cl_uint numEvents, const cl_event* waitList, cl_event* event);

    // Memory objects owned by the caller, made and given back through the allocator.
    cl_mem GetMemObj(unsigned char* ptr, int size, cl_mem_flags flags, bool importBuffer);
    cl_mem GetMemObj(const vxa_ibuf* buffer, int size, cl_mem_flags flags);
    bool ReleaseMemObj(cl_mem mem);

protected:
    // Steps of Init shared with variants that select the device the same way.
    // The loader check, its adoption and Load, the device and its limits.
    bool PrepareDevice(OpenCLLoader* adopted, const char* loadFailureFormat, bool withCode,
                       cl_platform_id& platform);
    bool CreateContext(const cl_context_properties* properties);
    bool LoadAdoptedLoader(OpenCLLoader* adopted, const char* failureFormat);
    bool SelectGpuDevice(cl_platform_id& chosen, bool withCode);
    bool ReadDeviceLimits();
    bool CreateQueue(bool profiling, bool preferQpx);
    // One argument as clSetKernelArg takes it: a memory object's handle or a scalar's bytes.
    struct ArgBytes {
        size_t size = 0;
        unsigned char bytes[8] = {};
    };
    bool ResolveArg(uint32_t index, const Arg& arg, ArgBytes& out);
    // Sets the resolved arguments and enqueues the kernel under the kernel's own lock.
    cl_int SetArgsAndEnqueue(cl_kernel kernel, const ArgBytes* resolved, uint64_t argCount,
                             const WorkGroup& workGroup, const size_t* global, const size_t* local, cl_event* event);
    // The lock of one cached kernel object: its arguments are state until the kernel is enqueued.
    std::mutex& KernelCallMutex(cl_kernel kernel);
    cl_mem ArgMemObject(uint32_t index, const Arg& arg);
    cl_mem ArgImage(const Arg& arg);
    // Work items a work-group of `kernel` may hold: the device's limit, or the kernel's own when lower.
    size_t KernelWorkGroupLimit(cl_kernel kernel);
    // Fits the local sizes of a call to the device's and the kernel's limits (see FitLocalWorkSizes), with a
    // W line the first time a kernel's sizes had to be lowered.
    void FitLocalToKernel(const std::string& kernelName, cl_kernel kernel, const size_t* global, size_t* local,
                          size_t workDim);
    bool WaitAndReport(const std::string& kernelName, const WorkGroup& workGroup, const size_t* global,
                       const size_t* local, cl_event event);

    std::mutex initMutex;
    bool initialized = false;
    std::unique_ptr<OpenCLLoader> loader;
    std::unordered_set<std::string> builtFiles;
    ClHandle<cl_device_id> device{nullptr, nullptr};
    ClHandle<cl_context> context{nullptr, nullptr};
    ClHandle<cl_command_queue> queue{nullptr, nullptr};
    std::unordered_map<std::string, ClHandle<cl_program>> programs;
    bool profiling = false;
    size_t maxComputeUnits = 0;
    size_t maxWorkGroupSize = 0;
    size_t maxWorkItemDimensions = 0;
    std::unique_ptr<size_t[]> maxWorkItemSizes;
    std::unique_ptr<Allocator> allocator;
    bool syncEnabled = false;
    std::string programPath;
    std::atomic<uint64_t> kernelDuration{0};
    std::map<std::string, ClHandle<cl_kernel>> kernels;
    std::mutex kernelMutex;
    // One lock per cached kernel (guarded by kernelMutex), held from its first argument to its enqueue.
    std::map<cl_kernel, std::mutex> kernelCallMutexes;
    // Work-group limit of each cached kernel, and the names of kernels whose local sizes were lowered
    // (guarded by kernelMutex).
    std::map<cl_kernel, size_t> kernelWorkGroupLimits;
    std::set<std::string> loweredKernels;
    std::unordered_map<std::string, std::vector<size_t>> tunedLocalWorkSizes;
    cl_ulong localMemSize = 0;
};

}  // namespace QoC

#endif
