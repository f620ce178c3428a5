// Life cycle of the OpenCL object: device selection, context, queue, device limits and release.
#include "rotate_crop/opencl.h"

#include <new>

#include "gpu/opencl/opencl_log.h"
#include "rotate_crop/allocator.h"
#include "rotate_crop/opencl_loader.h"

namespace QoC {
namespace {

constexpr cl_uint kPrintfBufferSize = 0x10000000;

void CL_CALLBACK PrintfCallback(const char* buffer, size_t length, size_t /*final*/, void* /*user*/)
{
    // "%d" expects an int, so the size_t length has to be narrowed; the text itself is printed up
    // to its terminating null.
    Logger::I(CL_LOG_TAG, "output length: %d\noutput data: \n%s", static_cast<int>(length), buffer);
}

// Passes sizeof(T) as the size of the result, so T must be the type OpenCL defines for the queried
// property, such as cl_uint for the compute units or size_t for the work-group size. When it
// returns false, `out` must not be relied on.
template <typename T>
bool QueryDeviceScalar(OpenCLLoader& cl, cl_device_id device, cl_device_info name, T& out)
{
    cl_int err = cl.clGetDeviceInfo(device, name, sizeof(T), &out, nullptr);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clGetDeviceInfo: %s", "Init", ClErrText(err));
        return false;
    }
    return true;
}

}  // namespace

OpenCL::OpenCL() = default;

OpenCL::~OpenCL() { Release(); }

// Ownership passes to `loader` before the load is tried, so a loader that fails to load is still
// deleted by this object and the caller must not delete it. `failureFormat` needs exactly one
// "%s", which receives "Init".
bool OpenCL::LoadAdoptedLoader(OpenCLLoader* adopted, const char* failureFormat)
{
    loader.reset(adopted);
    if (!loader->Load()) {
        CL_LOGE(failureFormat, "Init");
        return false;
    }
    return true;
}

// Asks for the platform count first and then for the ids. The first platform that yields a GPU
// wins, and its id goes back through `chosen` because the context and the extension lookup must
// use the same platform as the device.
bool OpenCL::SelectGpuDevice(cl_platform_id& chosen, bool withCode)
{
    cl_uint count = 0;
    cl_int err = loader->clGetPlatformIDs(0, nullptr, &count);
    if (err != CL_SUCCESS || count == 0) {
        CL_LOGE("%s, clGetPlatformIDs: %s", "Init", ClErrText(err));
        return false;
    }
    std::unique_ptr<cl_platform_id[]> ids(new (std::nothrow) cl_platform_id[count]());
    if (!ids) {
        CL_LOGE("%s: failed to alloc platformIDs", "Init");
        return false;
    }
    err = loader->clGetPlatformIDs(count, ids.get(), nullptr);
    if (err != CL_SUCCESS) {
        if (withCode) {
            CL_LOGE("%s, clGetPlatformIDs: %s. %d", "Init", ClErrText(err), err);
        } else {
            CL_LOGE("%s, clGetPlatformIDs: %s", "Init", ClErrText(err));
        }
        return false;
    }
    for (cl_uint p = 0; p < count; ++p) {
        cl_uint n = 0;
        err = loader->clGetDeviceIDs(ids[p], CL_DEVICE_TYPE_GPU, 0, nullptr, &n);
        // An error on one platform does not end the search. With a CPU-only platform at index 0
        // and a GPU platform at index 1, the first reports no device and the second is chosen.
        if (err != CL_SUCCESS || n == 0) {
            continue;
        }
        cl_device_id dev = nullptr;
        err = loader->clGetDeviceIDs(ids[p], CL_DEVICE_TYPE_GPU, 1, &dev, nullptr);
        if (err != CL_SUCCESS) {
            continue;
        }
        // The handle keeps a function pointer from the loader's table as its release function, so
        // the loader has to stay loaded until the handle is reset. The same holds for the context,
        // queue, program and kernel handles.
        device = MakeClHandle(dev, loader->clReleaseDevice);
        chosen = ids[p];
        return true;
    }
    // A platform that answers with no device and no error still means no device was found.
    CL_LOGE("%s, clGetDeviceIDs: %s", "Init", ClErrText(err == CL_SUCCESS ? CL_DEVICE_NOT_FOUND : err));
    return false;
}

bool OpenCL::ReadDeviceLimits()
{
    OpenCLLoader& cl = *loader;
    cl_device_id dev = device.get();
    if (!QueryDeviceScalar(cl, dev, CL_DEVICE_LOCAL_MEM_SIZE, localMemSize)) {
        return false;
    }
    CL_LOG_PREFIXED(V, "localMemSize:%zu", static_cast<size_t>(localMemSize));
    // The counts are read into cl_uint locals, since the query must be given that exact size, and
    // are copied to the members once the queries have succeeded.
    cl_uint units = 0;
    cl_uint dims = 0;
    if (!QueryDeviceScalar(cl, dev, CL_DEVICE_MAX_COMPUTE_UNITS, units) ||
        !QueryDeviceScalar(cl, dev, CL_DEVICE_MAX_WORK_GROUP_SIZE, maxWorkGroupSize) ||
        !QueryDeviceScalar(cl, dev, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, dims)) {
        return false;
    }
    maxComputeUnits = units;
    maxWorkItemDimensions = dims;
    // The dimension count sizes the array below, so it has to be known and nonzero first. With 3
    // dimensions and an 8-byte size_t, the last query fills 24 bytes.
    if (dims == 0) {
        CL_LOGE("%s, clGetDeviceInfo: %s", "Init", ClErrText(CL_INVALID_VALUE));
        return false;
    }
    maxWorkItemSizes.reset(new (std::nothrow) size_t[dims]());
    if (!maxWorkItemSizes) {
        CL_LOGE("%s: failed to alloc maxWorkItemSizes", "Init");
        return false;
    }
    cl_int err = cl.clGetDeviceInfo(dev, CL_DEVICE_MAX_WORK_ITEM_SIZES, dims * sizeof(size_t),
                                    maxWorkItemSizes.get(), nullptr);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clGetDeviceInfo: %s", "Init", ClErrText(err));
        return false;
    }
    return true;
}

bool OpenCL::CreateQueue(bool withProfiling, bool preferQpx)
{
    profiling = withProfiling;
    // OpenCL reads this list as name and value pairs up to a closing 0. Without profiling the
    // value is 0 too, which asks for a plain in-order queue.
    const cl_queue_properties properties[] = {CL_QUEUE_PROPERTIES,
                                              withProfiling ? cl_queue_properties{CL_QUEUE_PROFILING_ENABLE} : 0, 0};
    auto create = loader->clCreateCommandQueueWithProperties;
    // The performance library's function takes the same arguments, so it can replace the standard
    // one; when the library or its symbol is absent the standard one is used.
    if (preferQpx && loader->QpxClCreateCommandQueueWithProperties != nullptr) {
        create = loader->QpxClCreateCommandQueueWithProperties;
    }
    cl_device_id dev = device.get();
    cl_int err = CL_SUCCESS;
    cl_command_queue created = create(context.get(), dev, properties, &err);
    queue = MakeClHandle(created, loader->clReleaseCommandQueue);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clCreateCommandQueue: %s", "Init", ClErrText(err));
        return false;
    }
    return true;
}

// The && chain fixes the order: the device search calls through the loaded table, and the limits
// are read from the chosen device. A null loader is refused before `loader` is touched.
bool OpenCL::PrepareDevice(OpenCLLoader* adopted, const char* loadFailureFormat, bool withCode,
                           cl_platform_id& platform)
{
    if (adopted == nullptr) {
        CL_LOGE("The input loader is nullptr.");
        return false;
    }
    return LoadAdoptedLoader(adopted, loadFailureFormat) && SelectGpuDevice(platform, withCode) &&
           ReadDeviceLimits();
}

bool OpenCL::CreateContext(const cl_context_properties* properties)
{
    cl_device_id dev = device.get();
    cl_int err = CL_SUCCESS;
    cl_context created = loader->clCreateContext(properties, 1, &dev, nullptr, nullptr, &err);
    // Whatever was returned is put under ownership before the error check, so no path out of this
    // method has to release it by hand.
    context = MakeClHandle(created, loader->clReleaseContext);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clCreateContext: %s", "Init", ClErrText(err));
        return false;
    }
    return true;
}

// Runs under initMutex, which BuildCLFile and Release also take. Once it has succeeded, further
// calls return true without looking at their arguments, so the loader passed then stays with the
// caller. `initialized` is set last, after the extension lookup, so an earlier failure is not
// taken for a ready object.
bool OpenCL::Init(OpenCLLoader* adopted, bool withProfiling)
{
    std::lock_guard<std::mutex> lock(initMutex);
    if (initialized) {
        return true;
    }
    cl_platform_id platform = nullptr;
    if (!PrepareDevice(adopted, "%s, failed to load OpenCL library", true, platform)) {
        return false;
    }
    const cl_context_properties properties[] = {
        CL_CONTEXT_PLATFORM,      reinterpret_cast<cl_context_properties>(platform),
        CL_PRINTF_CALLBACK_ARM,   reinterpret_cast<cl_context_properties>(&PrintfCallback),
        CL_PRINTF_BUFFERSIZE_ARM, static_cast<cl_context_properties>(kPrintfBufferSize),
        0};
    if (!CreateContext(properties) || !CreateQueue(withProfiling, true)) {
        return false;
    }
    // This extension function belongs to a platform, so it can be looked up only now that one is
    // chosen; that is why the loader leaves its slot unresolved. Init treats it as required.
    void* import = loader->clGetExtensionFunctionAddressForPlatform(platform, "clImportMemoryARM");
    loader->clImportMemoryARM = reinterpret_cast<decltype(loader->clImportMemoryARM)>(import);
    if (import == nullptr) {
        CL_LOGE("failed to load symbol: %s", "clImportMemoryARM");
        return false;
    }
    initialized = true;
    return true;
}

bool OpenCL::SetAllocator(Allocator* candidate, vxa_algo_mem_allocator_t* memAllocator)
{
    if (candidate == nullptr) {
        CL_LOGE("%s, memAllocator is null", "SetAllocator");
        return false;
    }
    candidate->SetLoader(loader.get());
    if (!candidate->Init(memAllocator)) {
        CL_LOGE("%s, allocator->Init fail.", "SetAllocator");
        return false;
    }
    // The allocator already held is set up again, not taken a second time (which would destroy it).
    if (candidate != allocator.get()) {
        allocator.reset(candidate);
    }
    return true;
}

void OpenCL::SetSyncEnabled(bool enabled) { syncEnabled = enabled; }

cl_context OpenCL::GetContext() const { return context.get(); }

cl_command_queue OpenCL::GetQueueGPU() const { return queue.get(); }

cl_program OpenCL::GetProgram() const
{
    if (programs.empty()) {
        CL_LOGE("%s, program is empty.", "GetProgram");
        return nullptr;
    }
    // With several programs this is the one the container puts first, which need not be the latest
    // built. The map keeps ownership, so the result is valid until that program is erased or
    // Release runs.
    return programs.begin()->second.get();
}

void OpenCL::Release()
{
    std::lock_guard<std::mutex> lock(initMutex);
    builtFiles.clear();
    device.reset();
    context.reset();
    queue.reset();
    kernelCallMutexes.clear();
    kernelWorkGroupLimits.clear();
    loweredKernels.clear();
    kernels.clear();
    programs.clear();
    maxWorkItemSizes.reset();
    syncEnabled = false;
    allocator.reset();
    loader.reset();
    tunedLocalWorkSizes.clear();
    kernelDuration = 0;
    initialized = false;
}

}  // namespace QoC
