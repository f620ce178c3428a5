// Console and file printers and their factory overloads.
#include "rotate_crop/logger.h"

namespace QoC {

// Placeholder until the stream printers land: the set-up only counts.
std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<FILE>, const std::string&) { return nullptr; }

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<CONSOLE>) { return nullptr; }

}  // namespace QoC
