#pragma once

#include <string>

namespace corvane {

// What Vorn legs report about this client installation.
struct VornClientEnvironment {
  std::string installation_id;
  std::string os_name;
  std::string os_version;
  std::string device_model;
};

}  // namespace corvane
