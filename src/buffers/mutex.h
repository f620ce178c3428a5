// A non-recursive POSIX mutex owned by an object, and a scope guard for it.
#ifndef ROTATE_CROP_BUFFERS_MUTEX_H
#define ROTATE_CROP_BUFFERS_MUTEX_H

#include <pthread.h>

class Mutex {
public:
    Mutex() { pthread_mutex_init(&mutex_, nullptr); }
    virtual ~Mutex() { pthread_mutex_destroy(&mutex_); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { pthread_mutex_lock(&mutex_); }
    void Unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

// Holds the mutex for the lifetime of the guard.
class MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~MutexGuard() { mutex_.Unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& mutex_;
};

#endif
