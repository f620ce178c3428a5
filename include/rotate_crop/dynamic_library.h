// Opening shared libraries at run time: an abstract library and its POSIX dynamic-loader implementation.
#ifndef ROTATE_CROP_DYNAMIC_LIBRARY_H
#define ROTATE_CROP_DYNAMIC_LIBRARY_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "rotate_crop/export.h"

namespace QoC {

class ROTATE_CROP_EXPORT DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;
    // Opens `name` in `directory` (the bare name through the system search path when `directory` is empty).
    virtual bool Init(const std::string& directory, const std::string& name) = 0;
    // Address of an exported symbol, or null.
    virtual void* GetSymbolAddress(const std::string& name) = 0;
};

class ROTATE_CROP_EXPORT UnixDynamicLibrary : public DynamicLibrary {
public:
    using CloseFn = int (*)(void*);

    UnixDynamicLibrary();
    ~UnixDynamicLibrary() override = default;
    UnixDynamicLibrary(const UnixDynamicLibrary&) = delete;
    UnixDynamicLibrary& operator=(const UnixDynamicLibrary&) = delete;

    bool Init(const std::string& directory, const std::string& name) override;
    void* GetSymbolAddress(const std::string& name) override;

private:
    // The dlopen handle owned together with the function that closes it (dlclose).
    std::unique_ptr<void, CloseFn> handle;
};

// A new, closed UnixDynamicLibrary; null when memory runs out.
ROTATE_CROP_EXPORT std::unique_ptr<DynamicLibrary> DynamicLibraryCreate();

// Resolves `name` in `library`: a hit increments `count`, a miss is appended to `missing` and logged.
ROTATE_CROP_EXPORT void* DynamicLibraryGetSymbolAddress(DynamicLibrary& library, const std::string& name,
                                                        std::vector<std::string>& missing, size_t& count);

}  // namespace QoC

#endif
