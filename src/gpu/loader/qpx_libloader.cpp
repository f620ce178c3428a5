/*
 * Shares one dlopen handle across the process by counting references. The first Load opens the
 * library and looks up one function, later ones just raise the count, and the UnLoad that gives
 * back the last reference closes it. Each successful Load therefore needs its own UnLoad, and both
 * run under the mutex.
 */
#include "rotate_crop/qpx_libloader.h"

#include <dlfcn.h>

#include "gpu/loader/library_names.h"
#include "log/log_prefix.h"

namespace {

const char* DlError()
{
    // dlerror returns null when no error is pending, and a null must not reach the "%s" of the log
    // calls.
    const char* text = dlerror();
    return text == nullptr ? "" : text;
}

}  // namespace

// The logger is built first, so that it outlives this instance, whose destructor may still log at exit.
QpxLibLoader::QpxLibLoader() { (void)QoC::Logger::GetLevel(); }

QpxLibLoader& QpxLibLoader::GetInstance()
{
    static QpxLibLoader instance;
    return instance;
}

bool QpxLibLoader::Load()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (refCount >= 1) {
        ++refCount;
        return true;
    }
    handle = dlopen(QoC::QpxLibraryPath().c_str(), RTLD_LAZY);
    if (handle == nullptr) {
        RC_LOGE("dlopen is failed. dlerror:%s", DlError());
        return false;
    }
    const char* const symbol = "QpxClCreateCommandQueueWithProperties";
    createCommandQueue = reinterpret_cast<decltype(createCommandQueue)>(dlsym(handle, symbol));
    // A missing symbol is logged but does not fail the load: the library stays open and counted,
    // and users of createCommandQueue must check it for null.
    if (createCommandQueue == nullptr) {
        RC_LOGE("dlsym %s is failed. dlerror:%s", symbol, DlError());
    }
    ++refCount;
    return true;
}

bool QpxLibLoader::UnLoad()
{
    std::lock_guard<std::mutex> lock(mutex);
    return UnLoadLocked();
}

bool QpxLibLoader::UnLoadLocked()
{
    if (refCount <= 0) {
        return true;
    }
    // With two holders the count goes from 2 to 1 and the library stays open; the next call goes
    // on to close it.
    if (refCount > 1) {
        --refCount;
        return true;
    }
    createCommandQueue = nullptr;
    if (handle != nullptr) {
        if (dlclose(handle) != 0) {
            RC_LOGE("dlclose is failed. dlerror:%s", DlError());
            // Leaving before the count and handle are cleared lets a later call try the close
            // again.
            return false;
        }
        handle = nullptr;
    }
    refCount = 0;
    return true;
}

QpxLibLoader::~QpxLibLoader()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (refCount >= 1) {
        RC_LOGE("The resource is not released and is about to be forcibly released!");
        // Forcing the count to 1 makes UnLoadLocked close the library at once; with 3 left it
        // would merely drop to 2. The locked variant is used because this thread already holds the
        // mutex, which is not recursive.
        refCount = 1;
        UnLoadLocked();
    }
}
