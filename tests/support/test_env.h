// Small fixtures shared by the tests: scoped environment variables, temporary directories, and a
// capture of the emulated system log.
#ifndef ROTATE_CROP_TESTS_TEST_ENV_H
#define ROTATE_CROP_TESTS_TEST_ENV_H

#include <string>
#include <vector>

namespace rctest {

// Sets (or with nullptr unsets) an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool hadValue_ = false;
    std::string oldValue_;
};

// A fresh directory under $TMPDIR, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A descriptor of this process open on path, or -1. With StealDescriptor, a test can make a descriptor that
// the code under test keeps open name another file, as when its owner's descriptor is closed and reused.
int DescriptorOf(const std::string& path);

// Points the descriptor open on path at other instead (the same number); returns that number, or -1.
int StealDescriptor(const std::string& path, const std::string& other);

// Points the emulated system log at a file of its own and reads back the lines written since.
class LogCapture {
public:
    LogCapture();
    std::vector<std::string> Lines() const;
    // Lines containing needle.
    std::vector<std::string> Grep(const std::string& needle) const;
    bool Contains(const std::string& needle) const { return !Grep(needle).empty(); }
    void Clear() const;

private:
    TempDir dir_;
    std::string file_;
    ScopedEnv env_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Environment variable set by the test runner, or the fallback.
std::string EnvOr(const char* name, const std::string& fallback);

}  // namespace rctest

#endif
