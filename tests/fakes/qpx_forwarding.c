/* A test-only "libqpx_be.so": QpxClCreateCommandQueueWithProperties counts its calls and forwards to
 * clCreateCommandQueueWithProperties of the "libOpenCL.so" that lies beside it. Built with
 * RC_FAKE_QPX_NO_SYMBOL it exports only the counter, for the missing-symbol path. */
#define _GNU_SOURCE
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#define RC_FAKE_EXPORT __attribute__((visibility("default")))

static int g_calls;

RC_FAKE_EXPORT int QpxFakeCallCount(void) { return g_calls; }

#ifndef RC_FAKE_QPX_NO_SYMBOL
typedef cl_command_queue (*CreateQueueFn)(cl_context, cl_device_id, const cl_queue_properties*, cl_int*);

/* clCreateCommandQueueWithProperties of the OpenCL library in this library's own directory. */
static CreateQueueFn SiblingCreateQueue(void)
{
    Dl_info self;
    if (dladdr((void*)&QpxFakeCallCount, &self) == 0 || self.dli_fname == NULL) {
        return NULL;
    }
    char path[4096];
    snprintf(path, sizeof(path), "%s", self.dli_fname);
    char* slash = strrchr(path, '/');
    if (slash == NULL) {
        return NULL;
    }
    snprintf(slash + 1, sizeof(path) - (size_t)(slash + 1 - path), "libOpenCL.so");
    void* lib = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (lib == NULL) {
        lib = dlopen(path, RTLD_LAZY);
    }
    return lib == NULL ? NULL : (CreateQueueFn)dlsym(lib, "clCreateCommandQueueWithProperties");
}

RC_FAKE_EXPORT cl_command_queue QpxClCreateCommandQueueWithProperties(cl_context context, cl_device_id device,
                                                                      const cl_queue_properties* properties,
                                                                      cl_int* errcode)
{
    ++g_calls;
    CreateQueueFn create = SiblingCreateQueue();
    if (create == NULL) {
        if (errcode != NULL) {
            *errcode = CL_INVALID_OPERATION;
        }
        return NULL;
    }
    return create(context, device, properties, errcode);
}
#endif
