/*
 * Passes the session's calls straight to the GroupControl given at construction, which must
 * outlive this object because only a reference is kept. Just isEventSync combines two answers: a
 * sync that is running but paused gives false.
 */
#include "group_control/GroupControlRoute.h"

#include "corvane/GroupControl.h"

namespace corvane {

bool GroupControlRoute::isEventSync() { return control_.isEventSync() && !control_.isEventSyncPaused(); }

bool GroupControlRoute::isEventSyncMaster(const std::string& padCode) { return control_.isEventSyncMaster(padCode); }

void GroupControlRoute::sendRoomMessage(const std::string& message) { control_.sendRoomMessage(message); }

void GroupControlRoute::sendUserMessage(const std::string& padCode, const std::string& message) {
  control_.sendUserMessage(padCode, message);
}

void GroupControlRoute::pauseEventSync() { control_.pauseEventSync(); }

void GroupControlRoute::resumeEventSync() { control_.resumeEventSync(); }

}  // namespace corvane
