// The optional in-house performance library "libqpx_be.so", shared by reference count across loaders.
#ifndef ROTATE_CROP_QPX_LIBLOADER_H
#define ROTATE_CROP_QPX_LIBLOADER_H

#include <mutex>

#include "rotate_crop/export.h"
#include "rotate_crop/opencl_loader.h"

class ROTATE_CROP_EXPORT QpxLibLoader {
public:
    static QpxLibLoader& GetInstance();

    // Takes one reference, opening the library on the first; false when it cannot be opened.
    bool Load();
    // Drops one reference, closing the library on the last; false when closing fails.
    bool UnLoad();
    // True while a reference is held (read without the lock).
    bool GetLoadStatus() const { return refCount > 0; }

    // Its QpxClCreateCommandQueueWithProperties; null when not loaded or the symbol is missing.
    decltype(&::clCreateCommandQueueWithProperties) createCommandQueue = nullptr;

    QpxLibLoader(const QpxLibLoader&) = delete;
    QpxLibLoader& operator=(const QpxLibLoader&) = delete;

private:
    QpxLibLoader();
    ~QpxLibLoader();
    bool UnLoadLocked();

    std::mutex mutex;
    int refCount = 0;
    void* handle = nullptr;
};

#endif
