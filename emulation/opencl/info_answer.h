// Answers of clGet*Info queries that the emulated driver gives itself, with the usual size rules.
#ifndef ROTATE_CROP_EMU_OPENCL_INFO_ANSWER_H
#define ROTATE_CROP_EMU_OPENCL_INFO_ANSWER_H

#include <cstring>
#include <string>
#include <vector>

#include "real_opencl.h"

namespace emu {

// Copies `size` bytes of `data` into `value` (when given; CL_INVALID_VALUE if it is too small) and
// reports the size through `sizeRet` (when given).
inline cl_int AnswerInfo(const void* data, size_t size, size_t valueSize, void* value, size_t* sizeRet)
{
    if (value != nullptr) {
        if (valueSize < size) {
            return CL_INVALID_VALUE;
        }
        std::memcpy(value, data, size);
    }
    if (sizeRet != nullptr) {
        *sizeRet = size;
    }
    return CL_SUCCESS;
}

inline cl_int AnswerInfo(const std::string& text, size_t valueSize, void* value, size_t* sizeRet)
{
    return AnswerInfo(text.c_str(), text.size() + 1, valueSize, value, sizeRet);
}

// The answer of `fn` (a clGet*Info function) to a text query, or an error code.
template <typename Fn, typename Handle, typename Param>
cl_int QueryText(Fn fn, Handle handle, Param param, std::string& text)
{
    size_t size = 0;
    cl_int err = fn(handle, param, 0, nullptr, &size);
    if (err != CL_SUCCESS) {
        return err;
    }
    std::vector<char> buffer(size + 1, '\0');
    err = fn(handle, param, size, buffer.data(), nullptr);
    text = buffer.data();
    return err;
}

}  // namespace emu

#endif
