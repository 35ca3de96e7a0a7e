#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "core/network/i_json_parser.h"

namespace velksdk {

struct UploadResult {
  int code = -100;
  std::string message;
  Json::Value file_status;
};

// Sends local files to a cloud phone in one multipart POST, each with the path
// the phone stores it under; blocks the calling thread.
class FileUploader {
 public:
  // (local path, remote path)
  using FileList = std::vector<std::pair<std::string, std::string>>;
  // (bytes to upload in total, bytes uploaded so far)
  using ProgressCallback = std::function<void(double, double)>;

  static constexpr int kDefaultTimeoutSeconds = 600;

  explicit FileUploader(std::shared_ptr<IJsonParser> parser);

  UploadResult UploadFiles(const std::string& url, const std::string& token, const FileList& files,
                           ProgressCallback progress);

  static bool IsFileReadable(const std::string& path);
  static std::string GetFileName(const std::string& path);

  void SetTimeoutSeconds(int seconds) { timeout_seconds_ = seconds; }
  // CA bundle for the server certificate check; "" uses the system's store.
  void SetCaInfo(const std::string& caFile) { ca_info_ = caFile; }

 private:
  void ReadReply(const std::string& reply, UploadResult& result);

  std::shared_ptr<IJsonParser> parser_;
  int timeout_seconds_ = kDefaultTimeoutSeconds;
  std::string ca_info_;
};

}  // namespace velksdk
