#pragma once

#include "corvane/PhoneClient.h"

namespace corvane {

// What createPhoneClient hands out until the phone client exists: an object
// the program can own and delete, with no session behind it.
class PendingPhoneClient : public PhoneClient {};

}  // namespace corvane
