#pragma once

#include <string>

namespace velksdk {

// Identity of a session component: its session id and the tag
// "[<session id>|<component name>]" that starts each of its log lines.
class SessionComponentBase {
 public:
  SessionComponentBase(const std::string& componentName, const std::string& sessionId);
  virtual ~SessionComponentBase();

 protected:
  const std::string session_id_;
  const std::string log_tag_;
};

}  // namespace velksdk
