#pragma once

#include <cstddef>

namespace velksdk {

// libcurl write and header callbacks shared by the library's clients.
class CurlCallbacks {
 public:
  // Appends to the std::string given as user data; 0 (ends the transfer) when it cannot.
  static size_t WriteToString(char* data, size_t size, size_t count, void* body);
  // Stores one header line in the std::map<string, string> given as user data.
  static size_t StoreHeader(char* data, size_t size, size_t count, void* headers);
};

}  // namespace velksdk
