/*
 * Adapts libcurl's C callbacks to C++ containers and keeps exceptions from passing into C code.
 */
#include "core/network/curl_callbacks.h"

#include <map>
#include <string>

#include "core/network/header_parser.h"

namespace velksdk {

size_t CurlCallbacks::WriteToString(char* data, size_t size, size_t count, void* body) {
  size_t bytes = size * count;
  try {
    static_cast<std::string*>(body)->append(data, bytes);
  } catch (...) {
    return 0;
  }
  return bytes;
}

size_t CurlCallbacks::StoreHeader(char* data, size_t size, size_t count, void* headers) {
  size_t bytes = size * count;
  try {
    HeaderParser::Store(data, bytes, *static_cast<std::map<std::string, std::string>*>(headers));
  } catch (...) {
  }
  // Returns the full count even when storing failed, since a smaller one would abort the transfer.
  return bytes;
}

}  // namespace velksdk
