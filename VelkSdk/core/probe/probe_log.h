#pragma once

#include <string>

namespace velksdk::probe {

// The probe's lines under the tag "Probe": debug, info and warning only while
// the probe log switch is on, errors always.
struct ProbeLog {
  static void d(const std::string& message);
  static void i(const std::string& message);
  static void w(const std::string& message);
  static void e(const std::string& message);
};

}  // namespace velksdk::probe
