// Programs from ".cl" source or ".bin" device binaries, program binaries written back, and the kernel cache.
#include <fstream>
#include <iterator>
#include <new>

#include "gpu/opencl/opencl_log.h"
#include "rotate_crop/logger.h"
#include "rotate_crop/opencl.h"
#include "rotate_crop/opencl_loader.h"

namespace QoC {
namespace {

// Lets the device compiler assume finite arithmetic and reorder operations, so kernels must not
// depend on NaN, infinity or exact IEEE rounding.
constexpr const char* kBuildOptions = "-cl-fast-relaxed-math";

// Releases the kernels clCreateKernelsInProgram made, once the binary no longer needs them.
struct KernelArray {
    // The array is zeroed, so the destructor can tell slots that were never filled. Allocation may
    // fail without throwing, so `kernels` must be checked before use.
    KernelArray(cl_uint n, ClReleaseFn<cl_kernel> release) : kernels(new (std::nothrow) cl_kernel[n]()), count(n),
                                                             releaseFn(release) {}
    ~KernelArray()
    {
        for (cl_uint i = 0; kernels && i < count; ++i) {
            if (kernels[i] != nullptr) {
                releaseFn(kernels[i]);
            }
        }
    }
    std::unique_ptr<cl_kernel[]> kernels;
    cl_uint count;
    // Comes from the loader's table, so the array must be destroyed while that loader is still
    // loaded.
    ClReleaseFn<cl_kernel> releaseFn;
};

// The program of path, built by the builder its extension names.
bool BuildByExtension(OpenCL& cl, const std::string& path)
{
    if (StringExt::EndsWith(path, ".cl")) {
        if (!cl.BuildSource(path)) {
            CL_LOGE("%s: failed to build opencl kernel from source", "BuildCLFile");
            return false;
        }
    } else if (StringExt::EndsWith(path, ".bin")) {
        if (!cl.BuildBinary(path)) {
            CL_LOGE("%s: failed to build opencl kernel from binary", "BuildCLFile");
            return false;
        }
    } else {
        CL_LOGE("%s: invalid opencl file %s", "BuildCLFile", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool OpenCL::BuildCLFile(const std::string& path)
{
    if (path.empty()) {
        CL_LOGE("%s: opencl file path is null", "BuildCLFile");
        return false;
    }
    std::lock_guard<std::mutex> lock(initMutex);
    if (builtFiles.count(path) != 0) {
        return true;
    }
    // Only a path that built is remembered: a later call for a path that failed fails again (or builds),
    // rather than reporting a program that does not exist.
    if (!BuildByExtension(*this, path)) {
        return false;
    }
    builtFiles.insert(path);
    programPath = path;
    return true;
}

bool OpenCL::BuildSource(const std::string& path)
{
    if (path.empty()) {
        CL_LOGE("%s, file path is empty", "BuildSource");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        CL_LOGE("%s, failed to open file: %s", "BuildSource", path.c_str());
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // emplace does not replace an existing entry. Without the erase, a leftover program would stay
    // in the map and the new handle would be released while the raw `program` is still in use
    // below.
    programs.erase(path);
    // No lengths are passed to OpenCL, so the source is read up to its first null character, which
    // c_str() supplies at the end.
    const char* source = text.c_str();
    cl_int err = CL_SUCCESS;
    // Before a successful Init there is no context to build for.
    cl_program program = context ? loader->clCreateProgramWithSource(context.get(), 1, &source, nullptr, &err)
                                 : (err = CL_INVALID_CONTEXT, nullptr);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clCreateProgramWithSource: %s", "BuildSource", ClErrText(err));
        return false;
    }
    programs.emplace(path, MakeClHandle(program, loader->clReleaseProgram));
    if (!BuildProgram(program)) {
        // A failed build leaves no program behind for this path.
        programs.erase(path);
        return false;
    }
    return true;
}

bool OpenCL::BuildBinary(const std::string& path)
{
    if (path.empty()) {
        CL_LOGE("%s, file path is empty", "BuildBinary");
        return false;
    }
    // Opening at the end makes tellg return the file size. A failed tellg gives -1 and an empty
    // file 0, and the check for less than 1 catches both.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        CL_LOGE("%s, failed to open file: %s", "BuildBinary", path.c_str());
        return false;
    }
    long long pos = static_cast<long long>(in.tellg());
    if (pos < 1) {
        CL_LOGE("%s: failed to seek, pos = %lld", "BuildBinary", pos);
        return false;
    }
    in.seekg(0);
    size_t length = static_cast<size_t>(pos);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[length]());
    if (!buffer) {
        CL_LOGE("%s: failed to alloc bufferBin", "BuildBinary");
        return false;
    }
    in.read(reinterpret_cast<char*>(buffer.get()), static_cast<std::streamsize>(length));
    programs.erase(path);
    // The program is made for a single device, so the device, length, binary and status are each
    // passed as an array of one element.
    const unsigned char* binary = buffer.get();
    cl_device_id dev = device.get();
    cl_int binaryStatus = CL_SUCCESS;
    cl_int err = CL_SUCCESS;
    cl_program program =
        context ? loader->clCreateProgramWithBinary(context.get(), 1, &dev, &length, &binary, &binaryStatus, &err)
                : (err = CL_INVALID_CONTEXT, nullptr);
    // OpenCL can report a bad binary through binaryStatus, apart from `err`. Owning the handle
    // before the check means it is released on that path as well.
    ClHandle<cl_program> owned = MakeClHandle(program, loader->clReleaseProgram);
    if (err != CL_SUCCESS || binaryStatus != CL_SUCCESS) {
        CL_LOGE("%s, clCreateProgramWithBinary: %s", "BuildBinary", ClErrText(err));
        return false;
    }
    programs.emplace(path, std::move(owned));
    // A program created from a binary still has to be built before kernels can be made from it.
    if (!BuildProgram(program)) {
        programs.erase(path);
        return false;
    }
    return true;
}

// No callback is given, so clBuildProgram returns when the build is over. On failure the device's
// log is fetched in two calls, size and then text, and the result is false whether or not the log
// could be read.
bool OpenCL::BuildProgram(cl_program program)
{
    cl_device_id dev = device.get();
    cl_int err = loader->clBuildProgram(program, 1, &dev, kBuildOptions, nullptr, nullptr);
    if (err == CL_SUCCESS) {
        return true;
    }
    CL_LOGE("%s, clBuildProgram: %s", "BuildProgram", ClErrText(err));
    size_t logSize = 0;
    err = loader->clGetProgramBuildInfo(program, dev, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize);
    if (err != CL_SUCCESS || logSize == 0) {
        CL_LOGE("%s, clGetProgramBuildInfo: %s", "BuildProgram", ClErrText(err));
    }
    // One extra zeroed byte keeps the text terminated. With a log size of 0 this is a one-byte
    // buffer that prints as an empty string.
    std::unique_ptr<char[]> buildLog(new (std::nothrow) char[logSize + 1]());
    if (!buildLog) {
        CL_LOGE("%s: failed to alloc buildInfo", "BuildProgram");
        return false;
    }
    err = loader->clGetProgramBuildInfo(program, dev, CL_PROGRAM_BUILD_LOG, logSize, buildLog.get(), nullptr);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clGetProgramBuildInfo: %s", "BuildProgram", ClErrText(err));
    }
    CL_LOGE("%s\n%s", "BuildProgram", buildLog.get());
    return false;
}

// Writes the device binary of a program built earlier, in the form BuildBinary reads. `sourcePath`
// must be the same string the program was built under, since it is the key in `programs`.
bool OpenCL::SaveBinary(const std::string& sourcePath, const std::string& binaryPath) const
{
    const char* op = "SaveBinary";
    if (sourcePath.empty()) {
        CL_LOGE("%s, source file path is empty", op);
        return false;
    }
    if (binaryPath.empty()) {
        CL_LOGE("%s, binary file path is empty", op);
        return false;
    }
    auto it = programs.find(sourcePath);
    if (it == programs.end()) {
        CL_LOGE("%s, program not found: %s", op, sourcePath.c_str());
        return false;
    }
    cl_program program = it->second.get();
    cl_uint n = 0;
    cl_int err = loader->clCreateKernelsInProgram(program, 0, nullptr, &n);
    if (err != CL_SUCCESS || n == 0) {
        CL_LOGE("%s, clCreateKernelsInProgram: %s", op, ClErrText(err));
        return false;
    }
    // Holds the kernels until the method returns, so they are still alive while the binary is
    // queried and are released on each exit path.
    KernelArray created(n, loader->clReleaseKernel);
    if (!created.kernels) {
        CL_LOGE("%s: failed to alloc kernelFuncs", op);
        return false;
    }
    err = loader->clCreateKernelsInProgram(program, n, created.kernels.get(), nullptr);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clCreateKernelsInProgram: %s", op, ClErrText(err));
        return false;
    }
    size_t size = 0;
    // OpenCL returns one size per device; the program has one device, so a single size_t is
    // enough.
    err = loader->clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr);
    if (err != CL_SUCCESS || size == 0) {
        CL_LOGE("%s, clGetProgramInfo: %s", op, ClErrText(err));
        return false;
    }
    std::unique_ptr<unsigned char[]> binary(new (std::nothrow) unsigned char[size]());
    if (!binary) {
        CL_LOGE("%s: failed to alloc programBinary", op);
        return false;
    }
    // This query does not fill a byte buffer directly: it takes an array of pointers, one per
    // device, and writes each binary to the memory its pointer names.
    unsigned char* binaries[1] = {binary.get()};
    err = loader->clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(binaries), binaries, nullptr);
    if (err != CL_SUCCESS) {
        CL_LOGE("%s, clGetProgramInfo: %s", op, ClErrText(err));
        return false;
    }
    std::ofstream out(binaryPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        CL_LOGE("%s, Failed to open file: %s", op, binaryPath.c_str());
        return false;
    }
    out.write(reinterpret_cast<const char*>(binary.get()), static_cast<std::streamsize>(size));
    // Closing flushes the buffered bytes, so testing the stream afterwards also catches errors
    // that write() alone would not show, such as a full disk.
    out.close();
    if (!out) {
        // A short write would leave a truncated binary that the driver may not survive loading.
        CL_LOGE("%s, Failed to open file: %s", op, binaryPath.c_str());
        return false;
    }
    return true;
}

// Kernels are cached by name alone, and `program` is used only when the name is not found.
// `status` is written only when creation is tried: an empty name or a cache hit leaves it as the
// caller set it, so the returned pointer is the reliable sign of success.
cl_kernel OpenCL::GetKernelByName(cl_program program, std::string name, int32_t& status)
{
    if (name.empty()) {
        CL_LOGE("kernelName is empty");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(kernelMutex);
    auto it = kernels.find(name);
    if (it != kernels.end()) {
        return it->second.get();
    }
    // This starting value is what gets reported when there is no loader to make the call.
    cl_int err = CL_INVALID_PROGRAM;
    cl_kernel kernel = loader ? loader->clCreateKernel(program, name.c_str(), &err) : nullptr;
    status = err;
    if (err != CL_SUCCESS) {
        CL_LOGE("Error: clCreateKernel %s status=%d", name.c_str(), err);
        return nullptr;
    }
    // The cache owns the kernel from here on and callers get a borrowed handle, which Release
    // invalidates. The name is moved, so it must not be used after this line.
    kernels.emplace(std::move(name), MakeClHandle(kernel, loader->clReleaseKernel));
    return kernel;
}

}  // namespace QoC
