// The logger front end: level mask, current printer and its set-up count, all under one mutex.
#include "rotate_crop/logger.h"

#include <new>

namespace QoC {

const std::string g_logTagRoot = "VaDezezar.";

struct Logger::LoggerImpl {
    int32_t level = DEBUG | INFO | WARN | ERROR;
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
            printer.reset(new (std::nothrow) TimingLogPrinter<OhosLogPrinter>());
            if (!printer) {
                return nullptr;
            }
            refCount = 1;
        }
        return printer.get();
    }

    // Offers a newly built printer: only the first set-up while nothing is held chooses the printer.
    void Offer(std::unique_ptr<ILogPrinter> candidate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        int32_t previous = refCount++;
        if (previous == 0 && candidate) {
            printer = std::move(candidate);
        }
        lock.unlock();
        candidate.reset();  // an unused candidate is destroyed outside the lock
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

void PrintLiteral(Logger::Level level, const char* tag, const char* format, va_list args)
{
    Logger::LoggerImpl& impl = Impl();
    if ((impl.level & level) == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(impl.mutex);
    ILogPrinter* printer = impl.CurrentPrinter();
    if (printer != nullptr) {
        printer->PrintStringLiteral(level, LevelText(level), tag, format, args);
    }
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
    LoggerImpl& impl = Impl();
    if ((impl.level & level) == 0 || tag == nullptr || format == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(impl.mutex);
    ILogPrinter* printer = impl.CurrentPrinter();
    if (printer != nullptr) {
        va_list args;
        va_start(args, format);
        printer->PrintString(level, std::string(LevelText(level)), *tag, *format, args);
        va_end(args);
    }
}

void Logger::SetLevel(Level mask) { Impl().level = mask; }

int32_t Logger::GetLevel() { return Impl().level; }

int32_t Logger::GetRefCount()
{
    LoggerImpl& impl = Impl();
    std::lock_guard<std::mutex> lock(impl.mutex);
    return impl.refCount;
}

void Logger::InitSystemTiming()
{
    LoggerImpl& impl = Impl();
    impl.Offer(LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::SYSTEM>()));
}

void Logger::InitFileTiming(const std::string& path)
{
    LoggerImpl& impl = Impl();
    impl.Offer(LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::FILE>(), path));
}

void Logger::InitConsoleTiming()
{
    LoggerImpl& impl = Impl();
    impl.Offer(LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::CONSOLE>()));
}

void Logger::Release()
{
    LoggerImpl& impl = Impl();
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (--impl.refCount <= 0) {
        impl.printer.reset();
    }
}

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<SYSTEM>)
{
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<OhosLogPrinter>());
}

}  // namespace QoC
