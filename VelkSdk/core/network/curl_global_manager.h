#pragma once

namespace velksdk {

// libcurl's process-wide set-up: once on first use, undone at process exit.
class CurlGlobalManager {
 public:
  static void Ensure();

 private:
  CurlGlobalManager();
  ~CurlGlobalManager();
};

}  // namespace velksdk
