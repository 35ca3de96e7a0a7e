#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace corvane {

// Process-wide settings of the SDK that the request builders read. Written by
// the program (through the engine) before the sessions that read them start.
class ConfigUtil {
 public:
  static ConfigUtil* instance();

  void setSdkHost(std::string host) { sdkHost_ = std::move(host); }
  std::string getSdkHost() { return sdkHost_; }

  // Base address of the traffic-information host that takes the RTC monitor
  // reports (a setting, like the SDK host).
  void setMonitorHost(std::string host);
  std::string getMonitorHost() const;

  void setVornClientChannel(std::string channel);
  std::string vornClientChannel() const;

  // Whether the phone may switch on this computer's camera and microphone
  // (the user's setting; both allowed until the program says otherwise).
  void setPhoneCaptureAllowed(bool camera, bool microphone) {
    phoneCameraAllowed_ = camera;
    phoneMicrophoneAllowed_ = microphone;
  }
  bool phoneCameraAllowed() const { return phoneCameraAllowed_; }
  bool phoneMicrophoneAllowed() const { return phoneMicrophoneAllowed_; }

  void set_app_version_meta(std::string versionName, int versionCode);
  std::string get_version_name() const { return versionName_; }
  int get_version_code() const { return versionCode_; }

  void set_public_stream_report_enabled(bool enabled) { publicStreamReport_ = enabled; }
  bool is_public_stream_report_enabled() const { return publicStreamReport_; }

  void set_stream_type(int type) { streamType_.exchange(type); }
  int get_stream_type() const { return streamType_.load(); }

  void set_token_info(const std::string& first, const std::string& second);
  void get_token_info(std::string& first, std::string& second) const;

  // Extra trusted CA certificates (PEM file) for the SDK's HTTPS requests, on
  // top of the system store; empty means the system store alone.
  void setCaFile(std::string path);
  std::string caFile() const;

 private:
  ConfigUtil();

  std::string sdkHost_;
  mutable std::mutex monitorMutex_;
  std::string monitorHost_;
  mutable std::mutex channelMutex_;
  std::string vornClientChannel_;
  std::atomic<bool> phoneCameraAllowed_{true};
  std::atomic<bool> phoneMicrophoneAllowed_{true};
  std::atomic<int> streamType_{1};
  std::string tokenFirst_;
  std::string tokenSecond_;
  std::string versionName_ = "0.0.0";
  int versionCode_ = 0;
  bool publicStreamReport_ = false;
  mutable std::mutex caMutex_;
  std::string caFile_;
};

}  // namespace corvane
