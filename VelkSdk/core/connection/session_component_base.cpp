/*
 * Builds a session component's log tag once, in the constructor; the const fields then keep its
 * identity fixed for life.
 */
#include "core/connection/session_component_base.h"

namespace velksdk {

SessionComponentBase::SessionComponentBase(const std::string& componentName,
                                           const std::string& sessionId)
    : session_id_(sessionId), log_tag_("[" + sessionId + "|" + componentName + "]") {}

SessionComponentBase::~SessionComponentBase() = default;

}  // namespace velksdk
