/*
 * Holds library-wide settings in one mutex-guarded singleton and derives an optional access
 * address from the environment. Initialize fills the settings and Reset puts them back to their
 * defaults. The string getters return copies made under the lock, so a caller can keep them while
 * another thread changes the settings. The address helpers are free functions that use no
 * SdkContext state.
 */
#include "core/sdk_context.h"

#include <atomic>
#include <cstdlib>

#include "logger/log_utils.h"

namespace velksdk {

namespace {
constexpr const char* kTag = "[SdkContext]";
}

SdkContext& SdkContext::GetInstance() {
  static SdkContext instance;
  return instance;
}

// Nothing is logged here: the logger may already be gone at process exit.
SdkContext::~SdkContext() = default;

// May run again with new values. The app id and the access address override are left as they are,
// so they can be set before or after this call; Reset clears them.
void SdkContext::Initialize(VelkSdkType sdkType, bool streamOpt, bool hardwareDecode,
                            const std::string& productId) {
  std::lock_guard<std::mutex> lock(mutex_);
  sdk_type_ = sdkType;
  stream_opt_ = streamOpt;
  hardware_decode_ = hardwareDecode;
  product_id_ = productId;
  initialized_ = true;
  LogUtils::i(kTag, "Initialize | sdkType:" + std::to_string(static_cast<int32_t>(sdkType)) +
                        " | streamOpt:" + (streamOpt ? "true" : "false") +
                        " | hardwareDecode:" + (hardwareDecode ? "true" : "false") +
                        " | productId:" + productId);
  // Announced at start-up, not first at the first access request.
  AccessEdgeAddressFromEnvironment();
}

void SdkContext::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  LogUtils::i(kTag, "Reset | clearing all context state");
  sdk_type_ = kCloudPhonePaas;
  initialized_ = false;
  stream_opt_ = false;
  hardware_decode_ = false;
  app_id_.clear();
  product_id_.clear();
  access_address_override_.clear();
  LogUtils::i(kTag, "Reset | completed");
}

void SdkContext::SetSdkType(VelkSdkType sdkType) {
  std::lock_guard<std::mutex> lock(mutex_);
  sdk_type_ = sdkType;
}

VelkSdkType SdkContext::GetSdkType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdk_type_;
}

bool SdkContext::IsCloudStream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdk_type_ == kCloudStream;
}

bool SdkContext::IsCloudPhonePaas() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdk_type_ == kCloudPhonePaas;
}

bool SdkContext::IsInitialized() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return initialized_;
}

bool SdkContext::EnableStreamOpt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stream_opt_;
}

bool SdkContext::EnableHardwareDecode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hardware_decode_;
}

void SdkContext::SetAppId(const std::string& appId) {
  std::lock_guard<std::mutex> lock(mutex_);
  app_id_ = appId;
}

std::string SdkContext::GetAppId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return app_id_;
}

std::string SdkContext::GetProductId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return product_id_;
}

void SdkContext::SetAccessAddressOverride(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  access_address_override_ = address;
}

std::string SdkContext::GetAccessAddressOverride() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return access_address_override_;
}

bool SdkContext::InitializeSharedD3D11Device() {
  std::lock_guard<std::mutex> lock(mutex_);
  LogUtils::w(kTag, "InitializeSharedD3D11Device | D3D11 not available on this platform");
  return false;
}

void* SdkContext::GetSharedD3D11Device() const { return nullptr; }

std::string NormalizeAccessAddress(const std::string& address) {
  std::string result = address;
  if (result.rfind("https://", 0) == 0) {
    result.erase(0, 8);
  } else if (result.rfind("http://", 0) == 0) {
    result.erase(0, 7);
  }
  while (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

// The variable is read afresh on each call. Initialize calls this with its mutex held, so an
// SdkContext getter must not be used here: the mutex is not recursive.
std::string AccessEdgeAddressFromEnvironment() {
  static std::atomic<bool> announced{false};
  const char* value = std::getenv("VELK_ACCESS_EDGE_ADDRESS");
  if (!value || !*value) return std::string();
  const std::string address = NormalizeAccessAddress(value);
  if (!address.empty() && !announced.exchange(true)) {
    LogUtils::w(kTag, "TEST SWITCH VELK_ACCESS_EDGE_ADDRESS is set: every access request goes to "
                      "https://" + address + " instead of the address the service gave");
  }
  return address;
}

}  // namespace velksdk
