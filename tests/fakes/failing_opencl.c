/* A test-only "libOpenCL.so" over the emulated vendor driver, for the paths where a working driver fails one
 * call. It is linked against the driver, so every entry point the loader looks up and this library does not
 * define resolves to the driver's. The entry points below forward to the driver unless named in the
 * environment variable ROTATE_CROP_FAKE_FAIL, a comma-separated list read on every call; there they fail as
 * a device driver would. "clEnqueueNDRangeKernel=<name>" fails only the launches of kernel <name>;
 * "clImportMemoryARM" fails the import extension's function, "clImportMemoryARM=memory" fails it for want of host
 * memory. */
#define _GNU_SOURCE
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>
#include <CL/cl_ext.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#define RC_FAKE_EXPORT __attribute__((visibility("default")))

/* True when the list names entry (alone, or as entry=detail with detail equal to the given one). */
static int Failing(const char* entry, const char* detail)
{
    const char* list = getenv("ROTATE_CROP_FAKE_FAIL");
    size_t length = strlen(entry);
    for (const char* p = list; p != NULL && *p != '\0';) {
        const char* end = strchr(p, ',');
        size_t item = end != NULL ? (size_t)(end - p) : strlen(p);
        if (item >= length && strncmp(p, entry, length) == 0) {
            if (item == length) {
                return 1;
            }
            if (p[length] == '=' && detail != NULL && item - length - 1 == strlen(detail) &&
                strncmp(p + length + 1, detail, item - length - 1) == 0) {
                return 1;
            }
        }
        p = end != NULL ? end + 1 : p + item;
    }
    return 0;
}

static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

/* The kernel's name, asked of the machine's OpenCL (the emulated driver does not pass this query on). */
static void KernelName(cl_kernel kernel, char* name, size_t size)
{
    static __typeof__(&clGetKernelInfo) info;
    if (info == NULL) {
        void* machine = dlopen("libOpenCL.so.1", RTLD_LAZY | RTLD_LOCAL);
        info = machine != NULL ? (__typeof__(&clGetKernelInfo))dlsym(machine, "clGetKernelInfo") : NULL;
    }
    if (info != NULL) {
        info(kernel, CL_KERNEL_FUNCTION_NAME, size - 1, name, NULL);
    }
}

static cl_mem FailedObject(cl_int* errcode)
{
    if (errcode != NULL) {
        *errcode = CL_OUT_OF_RESOURCES;
    }
    return NULL;
}

RC_FAKE_EXPORT cl_int clBuildProgram(cl_program program, cl_uint count, const cl_device_id* devices,
                                     const char* options, void(CL_CALLBACK* notify)(cl_program, void*), void* data)
{
    if (Failing("clBuildProgram", NULL)) {
        return CL_BUILD_PROGRAM_FAILURE;
    }
    return ((__typeof__(&clBuildProgram))Next("clBuildProgram"))(program, count, devices, options, notify, data);
}

RC_FAKE_EXPORT cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dims,
                                             const size_t* offset, const size_t* global, const size_t* local,
                                             cl_uint waits, const cl_event* waitList, cl_event* event)
{
    char name[128] = "";
    KernelName(kernel, name, sizeof(name));
    if (Failing("clEnqueueNDRangeKernel", name)) {
        return CL_OUT_OF_RESOURCES;
    }
    return ((__typeof__(&clEnqueueNDRangeKernel))Next("clEnqueueNDRangeKernel"))(queue, kernel, dims, offset, global,
                                                                               local, waits, waitList, event);
}

RC_FAKE_EXPORT cl_int clFinish(cl_command_queue queue)
{
    /* The queue is drained either way, as a driver that reports a failed command still completes the rest. */
    cl_int err = ((__typeof__(&clFinish))Next("clFinish"))(queue);
    return Failing("clFinish", NULL) ? CL_OUT_OF_RESOURCES : err;
}

RC_FAKE_EXPORT cl_mem clCreateSubBuffer(cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type type,
                                        const void* info, cl_int* errcode)
{
    if (Failing("clCreateSubBuffer", NULL)) {
        return FailedObject(errcode);
    }
    return ((__typeof__(&clCreateSubBuffer))Next("clCreateSubBuffer"))(buffer, flags, type, info, errcode);
}

typedef cl_mem(CL_API_CALL* ImportFn)(cl_context, cl_mem_flags, const cl_import_properties_arm*, void*, size_t,
                                      cl_int*);
static ImportFn g_realImport;

static cl_mem CL_API_CALL FailingImport(cl_context context, cl_mem_flags flags,
                                        const cl_import_properties_arm* properties, void* memory, size_t size,
                                        cl_int* errcode)
{
    if (Failing("clImportMemoryARM", NULL)) {
        return FailedObject(errcode);
    }
    if (Failing("clImportMemoryARM", "memory")) {
        if (errcode != NULL) {
            *errcode = CL_OUT_OF_HOST_MEMORY;
        }
        return NULL;
    }
    return g_realImport(context, flags, properties, memory, size, errcode);
}

RC_FAKE_EXPORT void* clGetExtensionFunctionAddressForPlatform(cl_platform_id platform, const char* name)
{
    void* fn = ((__typeof__(&clGetExtensionFunctionAddressForPlatform))Next(
        "clGetExtensionFunctionAddressForPlatform"))(platform, name);
    if (fn == NULL || name == NULL || strcmp(name, "clImportMemoryARM") != 0) {
        return fn;
    }
    g_realImport = (ImportFn)fn;
    return (void*)&FailingImport;
}
