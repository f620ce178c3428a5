// The logger front end: level mask, current printer and its set-up count, all under one mutex.
#include "rotate_crop/logger.h"

#include <atomic>
#include <new>

#include "rotate_crop/log_printers.h"

namespace QoC {

const std::string g_logTagRoot = "VaDezezar.";

struct Logger::LoggerImpl {
    // Read and written without the mutex, hence atomic; relaxed order is enough for a mask.
    std::atomic<int32_t> level{DEBUG | INFO | WARN | ERROR};
    std::unique_ptr<ILogPrinter> printer;
    std::mutex mutex;
    int32_t refCount = 0;

    ~LoggerImpl()
    {
        std::lock_guard<std::mutex> lock(mutex);
        printer.reset();
        refCount = 0;
    }

    // Called with the mutex held: the printer to use, creating the system printer when there is none.
    ILogPrinter* CurrentPrinter()
    {
        if (!printer) {
            printer = LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::SYSTEM>());
            if (!printer) {
                return nullptr;
            }
            refCount = 1;
        }
        return printer.get();
    }

    // Counts one set-up. Only the first set-up while nothing is held chooses the printer, so the printer
    // is built only then: a set-up that is merely counted must not open (and so cut) a log file.
    template <typename Build>
    void Offer(Build build)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (refCount++ != 0) {
            return;
        }
        std::unique_ptr<ILogPrinter> candidate = build();
        if (candidate) {
            printer = std::move(candidate);
        }
    }

    // Gives back one set-up; the last one destroys the printer. An unmatched call leaves the count at
    // zero, so that the next set-up still chooses its printer.
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (refCount > 0) {
            --refCount;
        }
        if (refCount == 0) {
            printer.reset();
        }
    }
};

namespace {

Logger::LoggerImpl& Impl() { return Singleton<Logger::LoggerImpl>::Get(); }

const char* LevelText(Logger::Level level)
{
    switch (level) {
        case Logger::VERBOSE: return "V ";
        case Logger::DEBUG: return "D ";
        case Logger::INFO: return "I ";
        case Logger::WARN: return "W ";
        case Logger::ERROR: return "E ";
    }
    return "? ";
}

// Hands the current printer to print when level passes the mask; the line is built under the mutex.
template <typename Print>
void WithPrinter(Logger::Level level, Print print)
{
    Logger::LoggerImpl& impl = Impl();
    if ((impl.level.load(std::memory_order_relaxed) & level) == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(impl.mutex);
    ILogPrinter* printer = impl.CurrentPrinter();
    if (printer == nullptr) {
        return;
    }
    try {
        print(*printer);
    } catch (...) {
        // Logging never changes the outcome of the caller: a line that cannot be built is lost.
    }
}

void PrintLiteral(Logger::Level level, const char* tag, const char* format, va_list args)
{
    WithPrinter(level, [&](ILogPrinter& printer) {
        printer.PrintStringLiteral(level, LevelText(level), tag, format, args);
    });
}

}  // namespace

#define ROTATE_CROP_LOGGER_LEVEL_FUNCTION(NAME, LEVEL)      \
    void Logger::NAME(const char* tag, const char* format, ...) \
    {                                                       \
        va_list args;                                       \
        va_start(args, format);                             \
        PrintLiteral(LEVEL, tag, format, args);             \
        va_end(args);                                       \
    }

ROTATE_CROP_LOGGER_LEVEL_FUNCTION(V, VERBOSE)
ROTATE_CROP_LOGGER_LEVEL_FUNCTION(D, DEBUG)
ROTATE_CROP_LOGGER_LEVEL_FUNCTION(I, INFO)
ROTATE_CROP_LOGGER_LEVEL_FUNCTION(W, WARN)
ROTATE_CROP_LOGGER_LEVEL_FUNCTION(E, ERROR)
#undef ROTATE_CROP_LOGGER_LEVEL_FUNCTION

void Logger::PrintString(Level level, const std::string* tag, const std::string* format, ...)
{
    if (tag == nullptr || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    WithPrinter(level, [&](ILogPrinter& printer) {
        printer.PrintString(level, std::string(LevelText(level)), *tag, *format, args);
    });
    va_end(args);
}

void Logger::SetLevel(Level mask) { Impl().level.store(mask, std::memory_order_relaxed); }

int32_t Logger::GetLevel() { return Impl().level.load(std::memory_order_relaxed); }

int32_t Logger::GetRefCount()
{
    LoggerImpl& impl = Impl();
    std::lock_guard<std::mutex> lock(impl.mutex);
    return impl.refCount;
}

void Logger::InitSystemTiming()
{
    Impl().Offer([] { return LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::SYSTEM>()); });
}

void Logger::InitFileTiming(const std::string& path)
{
    Impl().Offer(
        [&path] { return LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::FILE>(), path); });
}

void Logger::InitConsoleTiming()
{
    Impl().Offer([] { return LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::CONSOLE>()); });
}

void Logger::Release() { Impl().Release(); }

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<SYSTEM>)
{
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<OhosLogPrinter>());
}

}  // namespace QoC
