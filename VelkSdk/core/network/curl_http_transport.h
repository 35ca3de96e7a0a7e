#pragma once

#include <mutex>
#include <string>

#include "core/network/i_http_transport.h"

namespace velksdk {

// One exchange per call over libcurl, certificate and host name always
// verified. A failed transfer leaves a one-line diagnosis and the trace of
// libcurl's latest messages in the log.
class CurlHttpTransport : public IHttpTransport {
 public:
  static constexpr int kMaxRedirects = 5;

  CurlHttpTransport();

  HttpResp Execute(const std::string& url, const std::string& body, bool isPost,
                   const std::map<std::string, std::string>& headers, int timeoutMs,
                   HttpRequestHandle* handle) override;

  // Meant to be set before requests run.
  void SetGzipEnabled(bool enabled) { gzip_ = enabled; }
  void SetCaInfo(const std::string& caFile);

 private:
  std::string CaInfo() const;

  bool gzip_ = true;
  mutable std::mutex ca_mutex_;
  std::string ca_info_;
};

}  // namespace velksdk
