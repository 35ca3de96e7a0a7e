#pragma once

#include "client/PhoneSession.h"

namespace corvane::p2p {

// A window point onto the phone's picture, which the window shows scaled to
// fit with its long side along the window's long side, turned by a quarter when
// window and phone differ in orientation. Without a screen size the point passes.
PhoneSession::VideoPoint mapTouchToVideo(const PhoneSession::TouchPoint& point, int remoteWidth, int remoteHeight,
                                         int remoteRotation);

}  // namespace corvane::p2p
