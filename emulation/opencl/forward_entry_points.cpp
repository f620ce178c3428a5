// Entry points the driver passes to the machine's OpenCL unchanged.
#include "real_opencl.h"

// Each use defines one exported C function that passes its arguments on and returns the machine's
// result as it comes. For example, the clFlush entry becomes a function whose body is a call of
// RC_REAL(clFlush) with q. RC_REAL stands inside the body, so the name is looked up on that
// function's first call and the address is kept in a static for later ones. The argument list must
// repeat the parameter names in the same order: two swapped arguments of the same type would still
// compile.
#define RC_FORWARD(ret, name, params, args) \
    RC_EMU_EXPORT ret CL_API_CALL name params { return RC_REAL(name) args; }

RC_FORWARD(cl_program, clCreateProgramWithSource,
           (cl_context c, cl_uint n, const char** s, const size_t* l, cl_int* e), (c, n, s, l, e))
RC_FORWARD(cl_int, clGetProgramBuildInfo,
           (cl_program p, cl_device_id d, cl_program_build_info i, size_t s, void* v, size_t* r), (p, d, i, s, v, r))
RC_FORWARD(cl_int, clCreateKernelsInProgram, (cl_program p, cl_uint n, cl_kernel* k, cl_uint* r), (p, n, k, r))
RC_FORWARD(cl_kernel, clCreateKernel, (cl_program p, const char* n, cl_int* e), (p, n, e))
RC_FORWARD(cl_mem, clCreateSubBuffer,
           (cl_mem b, cl_mem_flags f, cl_buffer_create_type t, const void* i, cl_int* e), (b, f, t, i, e))
RC_FORWARD(cl_int, clSetKernelArg, (cl_kernel k, cl_uint i, size_t s, const void* v), (k, i, s, v))
RC_FORWARD(cl_int, clFlush, (cl_command_queue q), (q))
RC_FORWARD(cl_int, clFinish, (cl_command_queue q), (q))
RC_FORWARD(cl_int, clWaitForEvents, (cl_uint n, const cl_event* e), (n, e))
RC_FORWARD(cl_int, clGetEventProfilingInfo, (cl_event e, cl_profiling_info i, size_t s, void* v, size_t* r),
           (e, i, s, v, r))
RC_FORWARD(cl_int, clEnqueueReadBuffer,
           (cl_command_queue q, cl_mem b, cl_bool k, size_t o, size_t s, void* p, cl_uint n, const cl_event* w,
            cl_event* e),
           (q, b, k, o, s, p, n, w, e))
RC_FORWARD(cl_int, clEnqueueWriteBuffer,
           (cl_command_queue q, cl_mem b, cl_bool k, size_t o, size_t s, const void* p, cl_uint n, const cl_event* w,
            cl_event* e),
           (q, b, k, o, s, p, n, w, e))
RC_FORWARD(cl_mem, clCreateImage,
           (cl_context c, cl_mem_flags f, const cl_image_format* i, const cl_image_desc* d, void* h, cl_int* e),
           (c, f, i, d, h, e))

RC_FORWARD(cl_int, clReleaseEvent, (cl_event x), (x))
RC_FORWARD(cl_int, clReleaseMemObject, (cl_mem x), (x))
RC_FORWARD(cl_int, clReleaseKernel, (cl_kernel x), (x))
RC_FORWARD(cl_int, clReleaseProgram, (cl_program x), (x))
RC_FORWARD(cl_int, clReleaseCommandQueue, (cl_command_queue x), (x))
RC_FORWARD(cl_int, clReleaseContext, (cl_context x), (x))
RC_FORWARD(cl_int, clReleaseDevice, (cl_device_id x), (x))
RC_FORWARD(cl_int, clRetainMemObject, (cl_mem x), (x))
RC_FORWARD(cl_int, clRetainContext, (cl_context x), (x))
RC_FORWARD(cl_int, clRetainCommandQueue, (cl_command_queue x), (x))

RC_FORWARD(cl_int, clGetMemObjectInfo, (cl_mem m, cl_mem_info i, size_t s, void* v, size_t* r), (m, i, s, v, r))
RC_FORWARD(cl_int, clGetContextInfo, (cl_context c, cl_context_info i, size_t s, void* v, size_t* r),
           (c, i, s, v, r))
RC_FORWARD(cl_int, clGetCommandQueueInfo, (cl_command_queue q, cl_command_queue_info i, size_t s, void* v, size_t* r),
           (q, i, s, v, r))
RC_FORWARD(cl_int, clGetKernelInfo, (cl_kernel k, cl_kernel_info i, size_t s, void* v, size_t* r), (k, i, s, v, r))
RC_FORWARD(cl_int, clGetKernelArgInfo, (cl_kernel k, cl_uint a, cl_kernel_arg_info i, size_t s, void* v, size_t* r),
           (k, a, i, s, v, r))
