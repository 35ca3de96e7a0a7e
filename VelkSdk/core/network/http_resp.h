#pragma once

#include <map>
#include <string>

namespace velksdk {

// Reply of a request and of one transport exchange. Failures are data:
// status_code 0 and an error text.
struct HttpResp {
  int status_code = 0;
  std::string body;
  std::map<std::string, std::string> headers;
  std::string error;
  std::string error_detail;
};

}  // namespace velksdk
