#pragma once

#include "client/PhoneSession.h"
#include "client/bytertc/PhoneRoomMessages.h"

namespace corvane {

// Maps a point of the video view onto the phone screen of the given geometry,
// the video letterboxed in the view and turned for a landscape view.
PhoneSession::VideoPoint mapRoomTouch(const PhoneSession::TouchPoint& point, const PhoneScreenGeometry& screen);

}  // namespace corvane
