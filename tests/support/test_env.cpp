/*
 * Lets a test change process-wide state; destructors restore the environment and delete temporary
 * directories. LogCapture joins both: a TempDir supplies a private directory, and a ScopedEnv
 * points the log variable at a file in it, which each query reads afresh from disk. The descriptor
 * functions find an open file through /proc/self/fd and redirect its number. ScopedEnv objects
 * nested on one variable must end in reverse order, or an outer value is lost.
 */
#include "support/test_env.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rctest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    // The old value is copied before setenv, which may invalidate the pointer from getenv.
    // hadValue_ keeps a variable that was empty apart from one that was unset.
    const char* old = std::getenv(name);
    if (old != nullptr) {
        hadValue_ = true;
        oldValue_ = old;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv()
{
    if (hadValue_) {
        setenv(name_.c_str(), oldValue_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X in place, so it needs a writable buffer, which then holds the
    // real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "rctest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

LogCapture::LogCapture() : file_(dir_.File("hilog.txt")), env_("ROTATE_CROP_HILOG", file_.c_str()) {}

std::vector<std::string> LogCapture::Lines() const
{
    std::vector<std::string> lines;
    std::ifstream in(file_);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> LogCapture::Grep(const std::string& needle) const
{
    std::vector<std::string> hits;
    for (const std::string& line : Lines()) {
        if (line.find(needle) != std::string::npos) {
            hits.push_back(line);
        }
    }
    return hits;
}

void LogCapture::Clear() const { std::ofstream(file_, std::ios::trunc); }

int DescriptorOf(const std::string& path)
{
    std::error_code ignored;
    const std::filesystem::path wanted = std::filesystem::canonical(path, ignored);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        if (std::filesystem::read_symlink(entry.path(), ignored) == wanted) {
            return std::stoi(entry.path().filename().string());
        }
    }
    return -1;
}

int StealDescriptor(const std::string& path, const std::string& other)
{
    const int fd = DescriptorOf(path);
    const int replacement = open(other.c_str(), O_RDWR | O_CREAT, 0644);
    // dup2 closes fd and reuses its number in one step. The duplicate stays open after replacement
    // is closed, so no extra descriptor remains.
    const int stolen = fd >= 0 && replacement >= 0 ? dup2(replacement, fd) : -1;
    if (replacement >= 0) {
        close(replacement);
    }
    return stolen;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

}  // namespace rctest
