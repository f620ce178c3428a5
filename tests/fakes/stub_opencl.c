/* A test-only "libOpenCL.so" that exports the loader's entry points by name and does nothing else: every
 * call fails. Building it with RC_FAKE_OMIT_<name> defined leaves <name> out, for the loader's
 * missing-symbol path. */
#define RC_FAKE_EXPORT __attribute__((visibility("default")))
#define RC_FAKE_ENTRY(name) RC_FAKE_EXPORT int name(void) { return -59; /* CL_INVALID_OPERATION */ }

RC_FAKE_ENTRY(clGetPlatformIDs)
RC_FAKE_ENTRY(clGetPlatformInfo)
RC_FAKE_ENTRY(clGetDeviceIDs)
RC_FAKE_ENTRY(clGetDeviceInfo)
RC_FAKE_ENTRY(clCreateContext)
RC_FAKE_ENTRY(clCreateCommandQueueWithProperties)
RC_FAKE_ENTRY(clGetExtensionFunctionAddressForPlatform)
RC_FAKE_ENTRY(clCreateProgramWithSource)
RC_FAKE_ENTRY(clCreateProgramWithBinary)
RC_FAKE_ENTRY(clBuildProgram)
RC_FAKE_ENTRY(clGetProgramBuildInfo)
RC_FAKE_ENTRY(clCreateKernelsInProgram)
RC_FAKE_ENTRY(clCreateKernel)
RC_FAKE_ENTRY(clCreateSubBuffer)
RC_FAKE_ENTRY(clCreateBuffer)
RC_FAKE_ENTRY(clGetProgramInfo)
RC_FAKE_ENTRY(clSetKernelArg)
RC_FAKE_ENTRY(clEnqueueNDRangeKernel)
#ifndef RC_FAKE_OMIT_clFlush
RC_FAKE_ENTRY(clFlush)
#endif
RC_FAKE_ENTRY(clWaitForEvents)
RC_FAKE_ENTRY(clGetEventProfilingInfo)
RC_FAKE_ENTRY(clFinish)
RC_FAKE_ENTRY(clReleaseEvent)
RC_FAKE_ENTRY(clReleaseMemObject)
RC_FAKE_ENTRY(clReleaseKernel)
RC_FAKE_ENTRY(clReleaseProgram)
RC_FAKE_ENTRY(clReleaseCommandQueue)
RC_FAKE_ENTRY(clReleaseContext)
RC_FAKE_ENTRY(clReleaseDevice)
RC_FAKE_ENTRY(clEnqueueReadBuffer)
#ifndef RC_FAKE_OMIT_clCreateImage
RC_FAKE_ENTRY(clCreateImage)
#endif
