#pragma once

#include "RoomConnection.h"

namespace bytertc {

// The text callback of the last room that joined through the fake connection.
RoomConnection::OnText& fuzzRoomFrames();

}  // namespace bytertc
