// Program binaries leave the driver in its container and come back checked (see program_binary.h);
// building, gathering and loading binaries take the compiler cache's lock (see compiler_cache_lock.h).
#include <string>
#include <vector>

#include "compiler_cache_lock.h"
#include "info_answer.h"
#include "program_binary.h"
#include "real_opencl.h"

namespace {

// A text this driver reports for `device` (its own answers, switches included); empty when the query fails.
std::string DeviceText(cl_device_id device, cl_device_info param)
{
    std::string text;
    return emu::QueryText(clGetDeviceInfo, device, param, text) == CL_SUCCESS ? text : std::string();
}

// Both texts are queried afresh on each call. A container made under one reported driver version
// therefore fails the identity check under another. A failed query adds an empty text and still
// yields a hash.
uint64_t BuilderOf(cl_device_id device)
{
    return emu::BuilderIdentity(DeviceText(device, CL_DEVICE_NAME), DeviceText(device, CL_DRIVER_VERSION));
}

// The identity of each device of `program`, in the order of its binaries.
cl_int Builders(cl_program program, size_t count, std::vector<uint64_t>& builders)
{
    // The count must be the program's number of devices. The caller takes it from the result of
    // RealBinaries, so that identity i belongs to binary i.
    std::vector<cl_device_id> devices(count);
    cl_int err = RC_REAL(clGetProgramInfo)(program, CL_PROGRAM_DEVICES, devices.size() * sizeof(cl_device_id),
                                           devices.data(), nullptr);
    builders.clear();
    for (cl_device_id device : devices) {
        builders.push_back(BuilderOf(device));
    }
    return err;
}

// The machine's binaries of `program`, one per device.
cl_int RealBinaries(cl_program program, std::vector<std::vector<unsigned char>>& binaries)
{
    auto getInfo = RC_REAL(clGetProgramInfo);
    cl_uint devices = 0;
    cl_int err = getInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof(devices), &devices, nullptr);
    if (err != CL_SUCCESS) {
        return err;
    }
    // The sizes come first because CL_PROGRAM_BINARIES writes through pointers to buffers that
    // must already be large enough.
    std::vector<size_t> sizes(devices);
    err = getInfo(program, CL_PROGRAM_BINARY_SIZES, sizes.size() * sizeof(size_t), sizes.data(), nullptr);
    if (err != CL_SUCCESS) {
        return err;
    }
    binaries.assign(devices, {});
    // Each pointer refers to the storage of its own vector, so no vector may be resized between
    // here and the query that fills them.
    std::vector<unsigned char*> pointers(devices, nullptr);
    for (cl_uint i = 0; i < devices; ++i) {
        binaries[i].resize(sizes[i]);
        // A size of 0 means the device has no binary. The null pointer makes the query skip it,
        // while the empty vector keeps the later indices in step.
        pointers[i] = sizes[i] == 0 ? nullptr : binaries[i].data();
    }
    return getInfo(program, CL_PROGRAM_BINARIES, pointers.size() * sizeof(unsigned char*), pointers.data(), nullptr);
}

// Payloads of 0 and 1000 bytes are reported as 0 and 1032. Callers allocate by these numbers, and
// WrapBinary writes exactly that much, so both must follow the same header size.
cl_int AnswerBinarySizes(const std::vector<std::vector<unsigned char>>& binaries, size_t valueSize, void* value,
                         size_t* sizeRet)
{
    std::vector<size_t> sizes;
    for (const auto& binary : binaries) {
        sizes.push_back(emu::WrappedSize(binary.size()));
    }
    return emu::AnswerInfo(sizes.data(), sizes.size() * sizeof(size_t), valueSize, value, sizeRet);
}

// Fills each non-null destination (sized from the wrapped sizes) with its device's container.
cl_int AnswerBinaries(const std::vector<std::vector<unsigned char>>& binaries, const std::vector<uint64_t>& builders,
                      size_t valueSize, void* value, size_t* sizeRet)
{
    // The value of this query is an array of pointers, so its size counts pointers and not binary
    // bytes: two devices need 16 bytes where a pointer takes 8.
    const size_t needed = binaries.size() * sizeof(unsigned char*);
    if (value != nullptr) {
        if (valueSize < needed) {
            return CL_INVALID_VALUE;
        }
        auto* const* destinations = static_cast<unsigned char* const*>(value);
        for (size_t i = 0; i < binaries.size(); ++i) {
            // A null destination means the caller does not want that device's binary. An empty
            // binary has a reported size of 0, so its destination is left untouched.
            if (destinations[i] != nullptr && !binaries[i].empty()) {
                emu::WrapBinary(binaries[i].data(), binaries[i].size(), builders[i], destinations[i]);
            }
        }
    }
    if (sizeRet != nullptr) {
        *sizeRet = needed;
    }
    return CL_SUCCESS;
}

// Stores the error code if the caller asked for it and returns the null program, so that a refusal
// is a single return statement.
cl_program Refuse(cl_int* errcode, cl_int err)
{
    if (errcode != nullptr) {
        *errcode = err;
    }
    return nullptr;
}

}  // namespace

RC_EMU_EXPORT cl_int CL_API_CALL clGetProgramInfo(cl_program program, cl_program_info param, size_t valueSize,
                                                  void* value, size_t* sizeRet)
{
    // Only these two answers are changed by the container, in size or in content; the other
    // queries are forwarded as they are.
    if (param != CL_PROGRAM_BINARY_SIZES && param != CL_PROGRAM_BINARIES) {
        return RC_REAL(clGetProgramInfo)(program, param, valueSize, value, sizeRet);
    }
    // Even a query for sizes gathers the binaries themselves, since AnswerBinarySizes works from
    // the gathered vectors.
    std::vector<std::vector<unsigned char>> binaries;
    cl_int err = CL_SUCCESS;
    {
        // The inner scope gives the lock back once the binaries are copied. The wrapping below
        // works on these local copies and does not need it.
        const emu::CompilerCacheLock lock;
        err = RealBinaries(program, binaries);
    }
    if (err != CL_SUCCESS) {
        return err;
    }
    if (param == CL_PROGRAM_BINARY_SIZES) {
        return AnswerBinarySizes(binaries, valueSize, value, sizeRet);
    }
    std::vector<uint64_t> builders;
    err = Builders(program, binaries.size(), builders);
    return err != CL_SUCCESS ? err : AnswerBinaries(binaries, builders, valueSize, value, sizeRet);
}

RC_EMU_EXPORT cl_program CL_API_CALL clCreateProgramWithBinary(cl_context context, cl_uint numDevices,
                                                               const cl_device_id* devices, const size_t* lengths,
                                                               const unsigned char** binaries, cl_int* status,
                                                               cl_int* errcode)
{
    if (numDevices == 0 || devices == nullptr) {
        return Refuse(errcode, CL_INVALID_VALUE);
    }
    if (lengths == nullptr || binaries == nullptr) {
        return Refuse(errcode, CL_INVALID_VALUE);
    }
    // The payload pointers will point into the caller's containers, just behind each header.
    // Nothing is copied here, so those buffers must stay unchanged until the forwarded call has
    // read them.
    std::vector<const unsigned char*> payloads(numDevices, nullptr);
    std::vector<size_t> payloadSizes(numDevices, 0);
    bool allValid = true;
    for (cl_uint i = 0; i < numDevices; ++i) {
        if (binaries[i] == nullptr || lengths[i] == 0) {
            return Refuse(errcode, CL_INVALID_VALUE);
        }
        // The length must be that of the whole container: 1032 bytes yield a payload size of 1000.
        payloads[i] = emu::UnwrapBinary(binaries[i], lengths[i], BuilderOf(devices[i]), &payloadSizes[i]);
        // An invalid container does not stop the loop, so the devices after it are still checked
        // and given a status. A null or zero-length entry does stop it, at once, with
        // CL_INVALID_VALUE.
        allValid = allValid && payloads[i] != nullptr;
        if (status != nullptr) {
            status[i] = payloads[i] != nullptr ? CL_SUCCESS : CL_INVALID_BINARY;
        }
    }
    if (!allValid) {
        return Refuse(errcode, CL_INVALID_BINARY);
    }
    // The lock is taken only after the checks, so a refused call never waits for it. The machine's
    // function gets the payload sizes, not the caller's container lengths, and sets status and
    // errcode itself.
    const emu::CompilerCacheLock lock;
    return RC_REAL(clCreateProgramWithBinary)(context, numDevices, devices, payloadSizes.data(), payloads.data(),
                                              status, errcode);
}

RC_EMU_EXPORT cl_int CL_API_CALL clBuildProgram(cl_program program, cl_uint numDevices, const cl_device_id* devices,
                                               const char* options, void(CL_CALLBACK* notify)(cl_program, void*),
                                               void* userData)
{
    const emu::CompilerCacheLock lock;
    return RC_REAL(clBuildProgram)(program, numDevices, devices, options, notify, userData);
}
