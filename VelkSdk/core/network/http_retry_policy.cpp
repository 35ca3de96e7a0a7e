/*
 * Decides whether a reply deserves another attempt, by its status first and by its error text when
 * the status is outside 200-299 and 400-599.
 */
#include "core/network/http_retry_policy.h"

namespace velksdk {

bool HttpRetryPolicy::ShouldRetry(const HttpResp& reply, int attempt, int maxRetries) {
  if (attempt >= maxRetries) return false;
  int status = reply.status_code;
  if (status >= 200 && status <= 299) return false;
  if (status >= 400 && status <= 499) return status == 429;
  if (status >= 500 && status <= 599) return true;
  // The search is case-sensitive, hence the several spellings.
  static const char* const kWords[] = {"timeout",    "Timeout",    "TIMEOUT", "connection",
                                       "Connection", "CONNECTION", "resolve", "Resolve"};
  for (const char* word : kWords) {
    if (reply.error.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace velksdk
