#pragma once

#include "corvane/Export.h"

namespace corvane {

// The program's per-phone session object, made by CorvaneEngine::createPhoneClient
// and deleted by the caller. Its session operations come with the phone client.
class CORVANE_API PhoneClient {
 public:
  virtual ~PhoneClient() = default;
};

}  // namespace corvane
