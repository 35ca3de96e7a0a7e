#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace velksdk {

// What one text from the cloud side on a default channel turns into.
struct InboundMessage {
  enum class Action { Drop, Push, MatchAck };
  Action action = Action::Drop;
  // Push: the message to hand on; MatchAck: the answer's data.
  Json::Value message;
  std::string instanceId;
  int64_t seq = 0;
  // The trace line, for the session's report log (group-control messages).
  std::string reportLine;
};

// Parses and type-checks inbound texts member by member, so that a message of
// an unexpected shape is dropped with a warning instead of raising from deep
// inside the JSON library on the signalling thread.
class InboundMessageReader {
 public:
  static InboundMessage Read(const std::string& label, const std::string& text,
                             const std::string& logTag);
  // null, {} or []
  static bool IsEmptyData(const Json::Value& data);
  // True when a member named like a key or a token occurs at any depth.
  static bool HoldsSecret(const Json::Value& value);
  // The text as it may be logged: itself, or only its size when it holds a secret.
  static std::string Loggable(const Json::Value& value, const std::string& text);

 private:
  static bool ShouldFilterMessage(const std::string& label, const Json::Value& json,
                                  const std::string& logTag);
  static InboundMessage ReadAck(const Json::Value& json, const std::string& instanceId,
                                const std::string& loggable, const std::string& logTag);
};

}  // namespace velksdk
