#pragma once

#include "client/PhoneSession.h"
#include "corvane/PhoneConfig.h"

#include <functional>
#include <map>
#include <memory>

namespace corvane {

// Makes the back-end session of a stream type. The phone client asks it on the
// signalling thread; each back-end plugs in one maker, and tests put scripted
// sessions in place of any.
class SessionFactory {
 public:
  using Maker = std::function<std::shared_ptr<PhoneSession>(const PhoneConfig& config)>;

  SessionFactory() = default;
  explicit SessionFactory(std::map<int, Maker> makers) : makers_(std::move(makers)) {}

  void set(int streamType, Maker maker) { makers_[streamType] = std::move(maker); }
  bool has(int streamType) const { return makers_.count(streamType) != 0; }
  // Null when this build has no back-end for the type (or the maker failed).
  std::shared_ptr<PhoneSession> create(int streamType, const PhoneConfig& config) const {
    auto found = makers_.find(streamType);
    return found == makers_.end() || !found->second ? nullptr : found->second(config);
  }

 private:
  std::map<int, Maker> makers_;
};

}  // namespace corvane
