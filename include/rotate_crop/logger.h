// Process-wide logger of the support library: five levels, a level mask, and one current printer.
#ifndef ROTATE_CROP_LOGGER_H
#define ROTATE_CROP_LOGGER_H

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "rotate_crop/export.h"

namespace QoC {

// One instance of T per process, built on first use from the arguments of that first call.
template <typename T>
class Singleton {
public:
    template <typename... Args>
    static T& Get(Args&&... args)
    {
        static T instance(std::forward<Args>(args)...);
        return instance;
    }
};

// "VaDezezar.": put in front of every caller's tag by the printers.
ROTATE_CROP_EXPORT extern const std::string g_logTagRoot;

class ROTATE_CROP_EXPORT Logger {
public:
    enum Level : int32_t {
        VERBOSE = 1,
        DEBUG = 2,
        INFO = 4,
        WARN = 8,
        ERROR = 16,
    };

    struct LoggerImpl;

    template <typename Tag>
    using EnableForString = std::enable_if_t<std::is_same_v<Tag, std::string>>;

    static void SetLevel(Level mask);
    static void InitSystemTiming();
    static void InitFileTiming(const std::string& path);
    static void InitConsoleTiming();
    static void Release();

    static void V(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void D(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void I(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void W(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void E(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

    // String forms: the tag by reference, the format by value, then the format's arguments.
    template <typename Tag, typename... Args, typename = EnableForString<Tag>>
    static void V(const Tag& tag, std::string format, Args... args) { Forward(VERBOSE, tag, format, args...); }
    template <typename Tag, typename... Args, typename = EnableForString<Tag>>
    static void D(const Tag& tag, std::string format, Args... args) { Forward(DEBUG, tag, format, args...); }
    template <typename Tag, typename... Args, typename = EnableForString<Tag>>
    static void I(const Tag& tag, std::string format, Args... args) { Forward(INFO, tag, format, args...); }
    template <typename Tag, typename... Args, typename = EnableForString<Tag>>
    static void W(const Tag& tag, std::string format, Args... args) { Forward(WARN, tag, format, args...); }
    template <typename Tag, typename... Args, typename = EnableForString<Tag>>
    static void E(const Tag& tag, std::string format, Args... args) { Forward(ERROR, tag, format, args...); }

    // The string forms pass their arguments on as C variable arguments, where only trivially copyable
    // values (numbers, pointers, c_str()) are safe.
    template <typename... Args>
    static void Forward(Level level, const std::string& tag, std::string& format, Args... args)
    {
        static_assert((std::is_trivially_copyable_v<Args> && ...), "pass strings to the logger as c_str()");
        PrintString(level, &tag, &format, args...);
    }

    // Shared body of the string forms (pointers, so that the variable arguments can follow them).
    static void PrintString(Level level, const std::string* tag, const std::string* format, ...);

    // Test hooks: the current mask and the number of printer set-ups held.
    static int32_t GetLevel();
    static int32_t GetRefCount();
};

class ROTATE_CROP_EXPORT ILogPrinter {
public:
    virtual ~ILogPrinter() = default;
    virtual void PrintStringLiteral(Logger::Level level, const char* levelText, const char* tag, const char* format,
                                    va_list args) = 0;
    virtual void PrintString(Logger::Level level, const std::string& levelText, const std::string& tag,
                             const std::string& format, va_list args) = 0;
};

class ROTATE_CROP_EXPORT ITimingLogPrinter : public ILogPrinter {
public:
    // Text a printer may put in front of each line; empty unless a timing printer says otherwise.
    virtual std::string NowToString() { return std::string(); }
};

// Writes to the system log (OH_LOG_Print), domain 0x2BA4, tag "VaDezezar." + the caller's tag.
class ROTATE_CROP_EXPORT OhosLogPrinter : public ITimingLogPrinter {
public:
    void PrintStringLiteral(Logger::Level level, const char* levelText, const char* tag, const char* format,
                            va_list args) override;
    void PrintString(Logger::Level level, const std::string& levelText, const std::string& tag,
                     const std::string& format, va_list args) override;
};

namespace Chrono {
// Local time as "YYYY-MM-DD HH:MM:SS.mmm" (23 characters).
ROTATE_CROP_EXPORT std::string NowToString();
}  // namespace Chrono

// A printer that stamps each line with the local time followed by one blank.
template <typename P>
class TimingLogPrinter : public P {
public:
    using P::P;
    std::string NowToString() override { return Chrono::NowToString() + " "; }
};

class ConsoleLogPrinter;
class FileLogPrinter;

class ROTATE_CROP_EXPORT LogPrinterFactory {
public:
    enum Type { SYSTEM = 0, FILE = 1, CONSOLE = 2 };
    template <Type T>
    struct Category {};

    static std::unique_ptr<ILogPrinter> Create(Category<SYSTEM>);
    static std::unique_ptr<ILogPrinter> Create(Category<FILE>, const std::string& path);
    static std::unique_ptr<ILogPrinter> Create(Category<CONSOLE>);
};

namespace StringFormat {
// The formatted text, or an empty string when it cannot be produced.
ROTATE_CROP_EXPORT std::string ToString(const std::string& format, va_list args);
}  // namespace StringFormat

namespace StringExt {
ROTATE_CROP_EXPORT bool StartsWith(const std::string& text, const std::string& prefix);
ROTATE_CROP_EXPORT bool EndsWith(const std::string& text, const std::string& suffix);
}  // namespace StringExt

}  // namespace QoC

#endif
