#pragma once

#include "batch/velk/BatchControlSessionVelksdkImpl.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// Spreads the phones of Velk token groups over as many batch sessions as
// their capacity needs, one session a slot, and routes each phone's calls to
// the session that holds it. One operation at a time, under mutex_, held
// across the blocking calls into the sessions.
class BatchControlSessionVelkPool {
 public:
  // sessionDeps: what every session is made with.
  explicit BatchControlSessionVelkPool(BatchControlSessionVelksdkImpl::Deps sessionDeps = {});
  ~BatchControlSessionVelkPool();

  // The streams a session takes: VELK_BATCH_SESSION_STREAMS when it is a whole
  // number from 1 to 500, else 200.
  static uint64_t capacityFromEnvironment(const char* text);

  void startWithToken(const BatchPhoneConfig& config, const std::string& roomToken, const std::string& accessInfo);
  void stop(const std::string& pad);
  void stopAll();
  bool contains(const std::string& pad);
  void subscribe(const std::vector<std::string>& pads);
  bool refresh(const std::vector<std::string>& pads);
  void setVideoSink(const std::string& pad, VideoRenderSink* sink);
  void setBatchControlObserver(BatchControlObserver* observer);
  int64_t lastFrameMs(const std::string& pad);
  uint64_t decodedFrameCount(const std::string& pad);

  // For the tests: the phones of each slot, empty for a free one.
  std::vector<std::set<std::string>> slotPads();

 private:
  struct Slot {
    uint64_t capacity = 0;
    std::unique_ptr<BatchControlSessionVelksdkImpl> session;  // null: free
    std::set<std::string> pads;
  };

  void removeFromSlot(const std::string& pad);
  BatchControlSessionVelksdkImpl* sessionOf(const std::string& pad);
  std::vector<std::vector<std::string>> splitBySlot(const std::vector<std::string>& pads) const;

  const BatchControlSessionVelksdkImpl::Deps sessionDeps_;
  std::array<uint64_t, 2> capacities_;
  std::mutex mutex_;
  std::vector<Slot> slots_;
  std::map<std::string, uint64_t> podSlots_;
  BatchControlObserver* observer_ = nullptr;
};

}  // namespace corvane
