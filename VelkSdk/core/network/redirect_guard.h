#pragma once

#include <string>

namespace velksdk {

// Which redirects may be followed without handing credentials to somebody else.
class RedirectGuard {
 public:
  enum class Decision { kFollow, kFollowWithoutHeaders, kStop };

  // `bodyCarriesCredentials`: a POST whose body may hold a token;
  // `headersActive`: the caller's headers still go out.
  static Decision Decide(const std::string& from, const std::string& to,
                         bool bodyCarriesCredentials, bool headersActive);

  static bool SameOrigin(const std::string& a, const std::string& b);
  // "http" or "https" in lower case, "" for anything else or a bad URL.
  static std::string Scheme(const std::string& url);
};

}  // namespace velksdk
