#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "log/log_format.h"

namespace {

int Format(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = QoC::FormatBounded(buffer, size, format, args);
    va_end(args);
    return result;
}

// The logger's formatting is the library's own engine: its size letters work and a text that does not
// fit in size - 1 characters is refused rather than cut.
TEST(BoundsCheckedLogFormat, UsesTheBoundsCheckedEngine)
{
    char buffer[1024];
    EXPECT_EQ(Format(buffer, sizeof(buffer), "%I64d|%s", -(1LL << 40), nullptr), 21);
    EXPECT_STREQ(buffer, "-1099511627776|(null)");

    const std::string fits(1023, 'a');
    EXPECT_EQ(Format(buffer, sizeof(buffer), "%s", fits.c_str()), 1023);
    EXPECT_EQ(std::string(buffer), fits);
    EXPECT_EQ(Format(buffer, sizeof(buffer), "%s", (fits + "b").c_str()), -1);
    EXPECT_EQ(Format(buffer, sizeof(buffer), "%n", nullptr), -1);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
