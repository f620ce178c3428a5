// A fixture for the logger's own tests: every case starts and ends in the logger's initial state (mask 30,
// no printer held), with the emulated system log captured.
#ifndef ROTATE_CROP_TESTS_FRESH_LOGGER_H
#define ROTATE_CROP_TESTS_FRESH_LOGGER_H

#include <gtest/gtest.h>

#include "rotate_crop/logger.h"
#include "support/test_env.h"

namespace rctest {

class FreshLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLogger(); }
    void TearDown() override { ResetLogger(); }
    static void ResetLogger()
    {
        while (QoC::Logger::GetRefCount() > 0) {
            QoC::Logger::Release();
        }
        QoC::Logger::SetLevel(static_cast<QoC::Logger::Level>(30));
    }
    LogCapture log;
};

}  // namespace rctest

#endif
