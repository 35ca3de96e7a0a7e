/*
 * Defines the emulator pointer that the suite's set-up and tear-down manage.
 */
#include "ClientTest.h"

namespace corvane::fakes {
EmulatorRun* ClientTest::emulator_ = nullptr;
}
