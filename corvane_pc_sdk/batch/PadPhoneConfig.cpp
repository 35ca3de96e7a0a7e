/*
 * Copies the batch-wide settings into a configuration for one pad. Only the pad code differs
 * between pads of a batch; fields not assigned here keep the defaults of PhoneConfig.
 */
#include "batch/PadPhoneConfig.h"

namespace corvane {

namespace {
constexpr int kIdleExpireSeconds = 300;
}

PhoneConfig padPhoneConfig(const BatchPhoneConfig& batch, const std::string& pad) {
  PhoneConfig config;
  config.padCode = pad;
  config.userId = batch.userId;
  config.token = batch.token;
  config.uuid = batch.uuid;
  config.resolution = batch.resolution;
  config.frameRate = batch.fps;
  config.bitrate = batch.bitrate;
  config.expireTime = batch.expireTime;
  config.idleExpireTime = kIdleExpireSeconds;
  return config;
}

}  // namespace corvane
