#pragma once

#include <string>

namespace velksdk {

class Base64Utils {
 public:
  // Standard alphabet, "=" padding, no line breaks.
  static std::string Base64Encode(const std::string& bytes);
  // Stops silently at the first "=" or character outside the alphabet.
  static std::string Base64Decode(const std::string& text);
};

}  // namespace velksdk
