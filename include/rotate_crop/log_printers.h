// Printers that write one self-contained text line per log call to a standard stream: the console
// (standard output) or a file. The logger installs their timed forms through InitConsoleTiming and
// InitFileTiming; they can also be built directly or through LogPrinterFactory.
#ifndef ROTATE_CROP_LOG_PRINTERS_H
#define ROTATE_CROP_LOG_PRINTERS_H

#include <fstream>
#include <ostream>
#include <string>

#include "rotate_crop/export.h"
#include "rotate_crop/logger.h"

namespace QoC {

// Line layout: NowToString(), pid and tid right-aligned in 6 columns each, the level text,
// "VaDezezar." + tag, ": ", the message and a newline; flushed at once. A stream in a failed or bad
// state is never written again.
class ROTATE_CROP_EXPORT OStreamLogPrinter : public ITimingLogPrinter {
public:
    explicit OStreamLogPrinter(std::ostream* out) : stream(out) {}
    void PrintStringLiteral(Logger::Level level, const char* levelText, const char* tag, const char* format,
                            va_list args) override;
    void PrintString(Logger::Level level, const std::string& levelText, const std::string& tag,
                     const std::string& format, va_list args) override;

protected:
    std::ostream* stream;  // not owned

private:
    __attribute__((visibility("hidden"))) void WriteLine(const char* levelText, const char* tag, const std::string& format, va_list args);
};

// Writes to standard output (std::cout).
class ROTATE_CROP_EXPORT ConsoleLogPrinter : public OStreamLogPrinter {
public:
    ConsoleLogPrinter();
};

// Writes to a file that it creates or cuts to length zero when built. A file that cannot be opened is
// not reported: every line to it is dropped.
class ROTATE_CROP_EXPORT FileLogPrinter : public OStreamLogPrinter {
public:
    explicit FileLogPrinter(const std::string& path);
    ~FileLogPrinter() override;
    FileLogPrinter(const FileLogPrinter&) = delete;
    FileLogPrinter& operator=(const FileLogPrinter&) = delete;

private:
    std::ofstream file;
};

}  // namespace QoC

#endif
