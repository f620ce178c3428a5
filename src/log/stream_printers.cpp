// Console and file printers and their factory overloads.
#include "rotate_crop/log_printers.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <new>

#include "log/log_line.h"

namespace QoC {

std::string FormatLogLine(const std::string& prefix, long pid, long tid, const char* levelText, const char* tag,
                          const std::string& message)
{
    // Large enough for two 64-bit numbers: at most 20 characters each, two spaces and the
    // terminating zero make 43. Ids 1234 and 5678 give "  1234   5678 ".
    char ids[48];
    int length = snprintf(ids, sizeof(ids), "%6ld %6ld ", pid, tid);
    std::string line = prefix;
    line.append(ids, length > 0 ? static_cast<size_t>(length) : 0);
    line.append(levelText != nullptr ? levelText : "");
    line.append(g_logTagRoot);
    line.append(tag != nullptr ? tag : "");
    line.append(": ");
    line.append(message);
    line.push_back('\n');
    return line;
}

// Both print methods end here. A file that could not be opened has its fail state set, so its
// lines are dropped silently.
void OStreamLogPrinter::WriteLine(const char* levelText, const char* tag, const std::string& format, va_list args)
{
    if (stream == nullptr || stream->fail()) {  // fail() covers the bad state too
        return;
    }
    std::string prefix = NowToString();
    long pid = static_cast<long>(getpid());
    long tid = static_cast<long>(gettid());
    std::string message = StringFormat::ToString(format, args);
    std::string line = FormatLogLine(prefix, pid, tid, levelText, tag, message);
    // The whole line goes out in one write and is flushed at once, so it does not sit in the
    // stream's buffer if the process ends abruptly.
    stream->write(line.data(), static_cast<std::streamsize>(line.size()));
    stream->flush();
}

void OStreamLogPrinter::PrintStringLiteral(Logger::Level, const char* levelText, const char* tag, const char* format,
                                           va_list args)
{
    // A std::string must not be built from a null pointer, so a null format becomes an empty
    // message; the line with time, ids and tag is still written.
    WriteLine(levelText, tag, format != nullptr ? std::string(format) : std::string(), args);
}

void OStreamLogPrinter::PrintString(Logger::Level, const std::string& levelText, const std::string& tag,
                                    const std::string& format, va_list args)
{
    WriteLine(levelText.c_str(), tag.c_str(), format, args);
}

ConsoleLogPrinter::ConsoleLogPrinter() : OStreamLogPrinter(&std::cout) {}

// The base only keeps the address of file, which is opened once it has been built.
FileLogPrinter::FileLogPrinter(const std::string& path) : OStreamLogPrinter(&file)
{
    // Truncation discards what an earlier run left at this path, and binary mode keeps the newline
    // as a single byte. A failed open is not reported here.
    file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
}

// file is destroyed before the base part, so the base destructor must not use stream.
FileLogPrinter::~FileLogPrinter() { file.close(); }

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<FILE>, const std::string& path)
{
    // Null only when memory runs out; Logger then falls back to the system printer at the next
    // line that passes the mask. A path that cannot be opened still yields a printer.
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<FileLogPrinter>(path));
}

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<CONSOLE>)
{
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<ConsoleLogPrinter>());
}

}  // namespace QoC
