/*
 * Opens a shared library with dlopen, looks up its symbols and closes it when the owning object
 * goes away. Lookups yield null until Init has succeeded. DynamicLibraryGetSymbolAddress tallies
 * hits and misses, so a caller can resolve a long list of names and judge the result once at the
 * end.
 */
#include "rotate_crop/dynamic_library.h"

#include <dlfcn.h>

#include <new>

#include "rotate_crop/logger.h"

namespace QoC {

namespace {
const char* const kTag = "ROTATECROP_AP";
}

UnixDynamicLibrary::UnixDynamicLibrary() : handle(nullptr, dlclose) {}

bool UnixDynamicLibrary::Init(const std::string& directory, const std::string& name)
{
    // An empty directory leaves a bare name for dlopen to search for. "/vendor/lib64/" with
    // "libOpenCL.so" gives "/vendor/lib64//libOpenCL.so", where the doubled slash counts as one.
    const std::string path = directory.empty() ? name : directory + "/" + name;
    handle.reset(dlopen(path.c_str(), RTLD_LAZY));
    if (handle == nullptr) {
        Logger::E(kTag, "failed to open library: %s", path.c_str());
    }
    return handle != nullptr;
}

void* UnixDynamicLibrary::GetSymbolAddress(const std::string& name)
{
    return handle == nullptr ? nullptr : dlsym(handle.get(), name.c_str());
}

std::unique_ptr<DynamicLibrary> DynamicLibraryCreate()
{
    return std::unique_ptr<DynamicLibrary>(new (std::nothrow) UnixDynamicLibrary());
}

void* DynamicLibraryGetSymbolAddress(DynamicLibrary& library, const std::string& name,
                                     std::vector<std::string>& missing, size_t& count)
{
    void* address = library.GetSymbolAddress(name);
    if (address != nullptr) {
        ++count;
        return address;
    }
    missing.push_back(name);
    Logger::E(kTag, "failed to load symbol: %s", name.c_str());
    return nullptr;
}

}  // namespace QoC
