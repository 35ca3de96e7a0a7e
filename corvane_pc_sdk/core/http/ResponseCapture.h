#pragma once

#include "core/http/HttpHeaders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// Collects the body and the kept headers of one response as libcurl hands
// them over, and notes when the (final) header block ended.
class ResponseCapture {
 public:
  explicit ResponseCapture(unsigned long maxBodySize = 0) : maxBodySize_(maxBodySize) {}

  // False stops the transfer: the body would pass the maximum size.
  bool appendBody(const char* data, size_t length);
  // One header line as received, CR/LF included. nowNs stamps the end of the block.
  void headerLine(std::string_view line, int64_t nowNs);

  const std::string& body() const { return body_; }
  const HttpHeaders& headers() const { return headers_; }
  int64_t headersCompleteNs() const { return headersCompleteNs_; }

  // libcurl write and header functions; userdata is the ResponseCapture.
  static size_t onBody(char* data, size_t size, size_t count, void* userdata);
  static size_t onHeader(char* data, size_t size, size_t count, void* userdata);

 private:
  unsigned long maxBodySize_;
  std::string body_;
  HttpHeaders headers_;
  int64_t headersCompleteNs_ = 0;
};

}  // namespace corvane
