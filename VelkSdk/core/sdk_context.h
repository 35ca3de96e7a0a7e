#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace velksdk {

enum VelkSdkType : int32_t {
  kCloudPhonePaas = 0,
  kCloudStream = 1,
};

// The settings that the client's initialisation fixes for the whole library.
class SdkContext {
 public:
  static SdkContext& GetInstance();

  SdkContext(const SdkContext&) = delete;
  SdkContext& operator=(const SdkContext&) = delete;

  void Initialize(VelkSdkType sdkType, bool streamOpt, bool hardwareDecode,
                  const std::string& productId);
  void Reset();

  void SetSdkType(VelkSdkType sdkType);
  VelkSdkType GetSdkType() const;
  bool IsCloudStream() const;
  bool IsCloudPhonePaas() const;
  bool IsInitialized() const;
  bool EnableStreamOpt() const;
  bool EnableHardwareDecode() const;
  void SetAppId(const std::string& appId);
  std::string GetAppId() const;
  std::string GetProductId() const;
  void SetAccessAddressOverride(const std::string& address);
  std::string GetAccessAddressOverride() const;

  // No Direct3D 11 on this platform.
  bool InitializeSharedD3D11Device();
  void* GetSharedD3D11Device() const;

 private:
  SdkContext() = default;
  ~SdkContext();

  mutable std::mutex mutex_;
  VelkSdkType sdk_type_ = kCloudPhonePaas;
  bool initialized_ = false;
  bool stream_opt_ = false;
  bool hardware_decode_ = false;
  std::string app_id_;
  std::string product_id_;
  std::string access_address_override_;
};

// "https://host:port//" -> "host:port": drops one http(s) prefix and the trailing slashes.
std::string NormalizeAccessAddress(const std::string& address);

// VELK_ACCESS_EDGE_ADDRESS, normalised ("" when unset). A test switch that sends
// every access request elsewhere: the first call that finds it set says so loudly.
std::string AccessEdgeAddressFromEnvironment();

}  // namespace velksdk
