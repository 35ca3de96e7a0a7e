/*
 * Turns single pointer events into one JSON message that describes the whole gesture. An event
 * first updates the list of pressed keys and their stored fractions, then the message is built
 * from that list, and a released key is dropped last. The order matters: the pointer count in the
 * message includes the pointer that is going down or up.
 */
#include "client/MultiPointerState.h"

#include "client/TouchPrecisionWriter.h"
#include "core/engine/utils.h"

#include <algorithm>

namespace corvane {
namespace {

constexpr int kActionDown = 0;
constexpr int kActionUp = 1;
constexpr int kActionMove = 2;
constexpr int kPointerDown = 5;
constexpr int kPointerUp = 6;

// A lone pointer keeps the plain action. With more, down and up carry the last index in the higher
// bits: for three pointers, down is 2 * 256 + 5 = 517 and up is 518. A move stays 2 for any count.
int wireAction(int action, int pointers) {
  if (pointers == 1) return action;
  const int index = (pointers - 1) * 256;
  if (action == kActionDown) return index + kPointerDown;
  if (action == kActionUp) return index + kPointerUp;
  return kActionMove;
}

}  // namespace

std::string MultiPointerState::apply(const std::string& key, int action, const PhoneSession::VideoPoint& point,
                                     const input::Draw& draw) {
  const auto fraction = [&] {
    return std::make_pair(static_cast<float>(static_cast<double>(point.x) / point.frameWidth),
                          static_cast<float>(static_cast<double>(point.y) / point.frameHeight));
  };
  if (action == kActionMove) {
    pointerPositions_[key] = fraction();
  } else if (action == kActionDown) {
    activePointers_.push_back(key);
    pointerPositions_[key] = fraction();
  }
  // A move or release that arrives while nothing is pressed ends here, and the caller gets no text
  // to send.
  if (activePointers_.empty()) return std::string();

  const input::ContactSizes sizes = input::drawContactSizes(draw);
  const int count = static_cast<int>(activePointers_.size());
  Json::Value coords(Json::arrayValue);
  Json::Value properties(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    const auto found = pointerPositions_.find(activePointers_[i]);
    const auto position = found == pointerPositions_.end() ? std::make_pair(0.0f, 0.0f) : found->second;
    Json::Value coord(Json::objectValue);
    coord["mPackedAxisBits"] = 0;
    input::addContactValues(coord, draw);
    coord["toolMajor"] = sizes.major;
    coord["toolMinor"] = sizes.minor;
    coord["touchMajor"] = sizes.major;
    coord["touchMinor"] = sizes.minor;
    // The fraction is scaled by the frame of the current event. A pointer stored at x 540 of 1080
    // is 0.5, and goes out as 360 once the frame is 720 wide.
    coord["x"] = static_cast<double>(position.first * static_cast<float>(point.frameWidth));
    coord["y"] = static_cast<double>(position.second * static_cast<float>(point.frameHeight));
    coords.append(coord);
    Json::Value property(Json::objectValue);
    property["id"] = i;
    property["toolType"] = 1;
    properties.append(property);
  }

  Json::Value message(Json::objectValue);
  message["action"] = wireAction(action, count);
  message["coords"] = coords;
  message["heightPixels"] = point.frameHeight;
  message["isOpenScreenFollowRotation"] = false;
  message["pointCount"] = count;
  message["properties"] = properties;
  message["touchType"] = "gesture";
  message["widthPixels"] = point.frameWidth;
  std::string text = formatJsonFloatFields(utils::toJsonString(message));

  if (action == kActionUp) {
    activePointers_.erase(std::remove(activePointers_.begin(), activePointers_.end(), key), activePointers_.end());
    pointerPositions_.erase(key);
  }
  return text;
}

}  // namespace corvane
