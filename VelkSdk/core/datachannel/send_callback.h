#pragma once

#include <string>

#include "core/connection/session_component_base.h"

namespace velksdk {

// The sender's view of one acknowledged message.
class SendCallback {
 public:
  virtual ~SendCallback() = default;
  // One answer of a message that expects two or more; false ends the wait.
  virtual bool OnPartialResponse(const std::string& request, const std::string& response,
                                 const std::string& instanceId, int received, int expected);
  virtual void OnResponse(const std::string& request, const std::string& response) = 0;
  virtual void OnTimeout(const std::string& request) = 0;
};

// Only logs; texts holding a key or a token by size.
class DefaultSendCallback : public SendCallback, public SessionComponentBase {
 public:
  explicit DefaultSendCallback(const std::string& sessionId);
  bool OnPartialResponse(const std::string& request, const std::string& response,
                         const std::string& instanceId, int received, int expected) override;
  void OnResponse(const std::string& request, const std::string& response) override;
  void OnTimeout(const std::string& request) override;
};

}  // namespace velksdk
