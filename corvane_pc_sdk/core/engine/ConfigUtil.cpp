/*
 * Holds the SDK's process-wide settings in one object built on first use. The constructor starts
 * from the built-in hosts and lets environment variables replace them; a later setter call
 * overrides both. The monitor host, the channel and the CA path each have their own mutex, while
 * the version and token fields have none and must be set before other threads read them.
 */
#include "core/engine/ConfigUtil.h"

#include <cstdlib>

namespace corvane {
namespace {
constexpr const char* kDefaultSdkHost = "https://sdk-api.orvocloud.com";
// One environment override for the host, so test rigs point the library at a
// local service without code of their own in it.
constexpr const char* kSdkHostVariable = "CORVANE_SDK_HOST";
constexpr const char* kDefaultMonitorHost = "https://traffic-info.orvocloud.com";
constexpr const char* kMonitorHostVariable = "CORVANE_MONITOR_HOST";
}  // namespace

ConfigUtil* ConfigUtil::instance() {
  static ConfigUtil* config = new ConfigUtil();  // lives for the process
  return config;
}

ConfigUtil::ConfigUtil() : sdkHost_(kDefaultSdkHost), monitorHost_(kDefaultMonitorHost) {
  const char* host = std::getenv(kSdkHostVariable);
  // An empty variable counts as unset, so CORVANE_SDK_HOST= keeps the default host instead of
  // blanking it.
  if (host && *host) sdkHost_ = host;
  const char* monitor = std::getenv(kMonitorHostVariable);
  if (monitor && *monitor) monitorHost_ = monitor;
}

void ConfigUtil::setMonitorHost(std::string host) {
  std::lock_guard<std::mutex> lock(monitorMutex_);
  monitorHost_ = std::move(host);
}

std::string ConfigUtil::getMonitorHost() const {
  std::lock_guard<std::mutex> lock(monitorMutex_);
  // The copy is made while the lock is still held, so a later setMonitorHost cannot change the
  // string the caller got.
  return monitorHost_;
}

void ConfigUtil::setVornClientChannel(std::string channel) {
  std::lock_guard<std::mutex> lock(channelMutex_);
  vornClientChannel_ = std::move(channel);
}

std::string ConfigUtil::vornClientChannel() const {
  std::lock_guard<std::mutex> lock(channelMutex_);
  return vornClientChannel_;
}

void ConfigUtil::set_app_version_meta(std::string versionName, int versionCode) {
  versionName_ = std::move(versionName);
  versionCode_ = versionCode;
}

void ConfigUtil::set_token_info(const std::string& first, const std::string& second) {
  tokenFirst_ = first;
  tokenSecond_ = second;
}

void ConfigUtil::get_token_info(std::string& first, std::string& second) const {
  first = tokenFirst_;
  second = tokenSecond_;
}

void ConfigUtil::setCaFile(std::string path) {
  std::lock_guard<std::mutex> lock(caMutex_);
  caFile_ = std::move(path);
}

std::string ConfigUtil::caFile() const {
  std::lock_guard<std::mutex> lock(caMutex_);
  return caFile_;
}

}  // namespace corvane
