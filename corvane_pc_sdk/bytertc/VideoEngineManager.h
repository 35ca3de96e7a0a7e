#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "bytertc/BytertcVideoEngine.h"

namespace corvane {

// The process-wide pools of ByteRTC engines: public-stream engines for the
// batch preview, room engines for the phone sessions. It makes blocking calls
// into engine threads under its lock, so nothing on an engine thread may call it.
class VideoEngineManager {
 public:
  static VideoEngineManager& getInstance();

  void initRtcEngine(const std::string& appId);
  std::shared_ptr<BytertcVideoEngine> getPublicEngine(const std::string& appId, const std::string& podId);
  std::shared_ptr<BytertcVideoEngine> getPublicEngineIfExists(const std::string& appId, const std::string& podId);
  void removePublicEngine(const std::string& podId);
  std::shared_ptr<BytertcVideoEngine> getRtcEngine(const std::string& appId, const std::string& key);
  void removeRtcEngine(const std::string& key);
  void destoryRtcEngineAll();

  // Where a pod id starts its walk over the public pool.
  static uint64_t podHash(const std::string& podId);

  VideoEngineManager() = default;
  VideoEngineManager(const VideoEngineManager&) = delete;
  VideoEngineManager& operator=(const VideoEngineManager&) = delete;

 private:
  void createPublicEngines();

  int roomCounter_ = 0;
  int publicCounter_ = 0;
  std::unordered_map<std::string, int> publicAssignments_;
  std::unordered_map<int, std::shared_ptr<BytertcVideoEngine>> publicEngines_;
  std::unordered_map<std::string, int> roomAssignments_;
  std::unordered_map<int, std::shared_ptr<BytertcVideoEngine>> roomEngines_;
  std::mutex mutex_;
  std::string appId_;
};

}  // namespace corvane
