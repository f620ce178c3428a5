// A program outside the project that uses the installed library: it links, loads and calls into it.
#include <cstdio>
#include <string>

#include "rotate_crop/logger.h"

int main()
{
    QoC::Logger::SetLevel(QoC::Logger::ERROR);
    if (QoC::Logger::GetLevel() != QoC::Logger::ERROR) {
        std::fprintf(stderr, "consumer: the level mask did not reach the library\n");
        return 1;
    }
    const std::string now = QoC::Chrono::NowToString();
    if (now.size() != 23) {
        std::fprintf(stderr, "consumer: unexpected time text \"%s\"\n", now.c_str());
        return 1;
    }
    std::printf("consumer: ok\n");
    return 0;
}
