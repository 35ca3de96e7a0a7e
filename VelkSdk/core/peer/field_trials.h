#pragma once

#include <string>

namespace velksdk {

// The process-wide field-trial string: "Name/Value/" entries back to back,
// set once by the first factory that builds its stack, then fixed.
class FieldTrials {
 public:
  // The first call decides; later calls change nothing. Returns the string.
  static const std::string& InitOnce(bool lite, const std::string& logTag);
  // The value of one trial, empty when it is not set.
  static std::string FindFullName(const std::string& name);
  static const std::string& Current();
  // Whether a factory has fixed the string already.
  static bool Initialized();
};

}  // namespace velksdk
