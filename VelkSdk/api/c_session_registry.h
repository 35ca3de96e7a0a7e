#pragma once

#include <memory>

#include "api/handle_registry.h"
#include "core/session/session_event.h"
#include "logger/log_utils.h"
#include "velk/velk_types.h"

namespace velksdk {

// One registered C session: the client's key for it and a shared reference.
struct RegisteredSession {
  Session* key = nullptr;
  std::shared_ptr<Session> session;
};

HandleRegistry<RegisteredSession>& SessionRegistry();

// The session behind a handle, held for the duration of one C call.
std::shared_ptr<Session> LockSession(VelkSessionHandle handle);

// The client's one handle and the check every client function makes.
VelkClientHandle ClientHandle();
bool CheckClient(VelkClientHandle client, const char* function);

}  // namespace velksdk

// Resolves handle into `session` for the rest of the C call, or logs and returns result.
#define VELK_SESSION_OR_RETURN(handle, result)                              \
  auto session = ::velksdk::LockSession(handle);                            \
  if (!session) {                                                           \
    ::velksdk::LogUtils::w(__func__, "session is null or no longer valid"); \
    return result;                                                          \
  }
