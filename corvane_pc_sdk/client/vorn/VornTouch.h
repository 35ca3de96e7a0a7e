#pragma once

#include "client/PhoneSession.h"

namespace corvane {

// A view point onto the phone's W x H screen shown letterboxed in the view,
// its rotation R undone; with the orientation flag the shown rotation follows
// the shapes of phone frame and view. Without sizes the point passes truncated.
PhoneSession::VideoPoint mapVornTouch(const PhoneSession::TouchPoint& point, int W, int H, int R);

}  // namespace corvane
