// C entry points of the client, the probe and the phone operations.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "api/c_session_registry.h"
#include "core/biz/android_instance.h"
#include "core/biz/client.h"
#include "core/session/velk_session_config.h"
#include "logger/log_utils.h"
#include "velk/velk_client.h"

using velksdk::LogUtils;

namespace velksdk {

namespace {
// The client and the phone operations are one each per process: fixed ids.
constexpr uintptr_t kClientId = 1;
// Has the same value as kClientId, and the first id the session registry gives out is 1 too. The
// kinds are told apart only by which check a handle goes through: CheckClient, CheckOp or
// LockSession.
constexpr uintptr_t kAndroidInstanceId = 1;
}  // namespace

// The function-local static is built on first use, and C++ guarantees that this happens once even
// with several threads. Creating, destroying and looking up sessions all go through this one
// registry.
HandleRegistry<RegisteredSession>& SessionRegistry() {
  static HandleRegistry<RegisteredSession> registry;
  return registry;
}

// Returns a second owner of the session, so a destroy on another thread cannot end the object
// while a C call still uses it. Ids only count up and are not reused, so the handle of a destroyed
// session gives null and cannot resolve to a newer session.
std::shared_ptr<Session> LockSession(VelkSessionHandle handle) {
  auto registered = SessionRegistry().Find(handle);
  return registered ? registered->session : nullptr;
}

VelkClientHandle ClientHandle() {
  Client::getInstance();
  // The handle is the number 1 cast to a pointer type, so it may be compared but must not be
  // dereferenced.
  return reinterpret_cast<VelkClientHandle>(kClientId);
}

// Callers pass their own __func__, so the log names the C entry point and not this helper.
bool CheckClient(VelkClientHandle client, const char* function) {
  if (!client) {
    LogUtils::e(function, "client is null");
    return false;
  }
  if (client != ClientHandle()) {
    LogUtils::e(function, "invalid client handle");
    return false;
  }
  return true;
}

namespace {

// Gives the object to work on, or null after logging the reason, so callers just return their
// failure value. The op handle is only compared with the fixed id; the real pointer is fetched
// from the client on each call.
AndroidInstance* CheckOp(VelkAndroidInstanceHandle op, const char* function) {
  if (!op) {
    LogUtils::e(function, "op is null");
    return nullptr;
  }
  if (op != reinterpret_cast<VelkAndroidInstanceHandle>(kAndroidInstanceId)) {
    LogUtils::e(function, "invalid op handle");
    return nullptr;
  }
  AndroidInstance* instance = Client::getInstance()->getAndroidInstance();
  if (!instance) LogUtils::e(function, "getAndroidInstance returned null");
  return instance;
}

char* Duplicate(const char* text) {
  if (!text) return nullptr;
  // The terminator is counted as well: "abc" takes 4 bytes. The memory comes from malloc because
  // velk_probe_result_release gives it back with std::free.
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

// instanceId must not be null, as a std::string is built from it; Upload calls this only after
// CheckUpload has made sure of that.
AndroidInstance::Progress ProgressOf(const char* instanceId,
                                     const VelkUploadProgressCallback* progress) {
  // An empty function stands for "no progress wanted".
  if (!progress || !progress->on_progress) return {};
  // The lambda owns copies of the id and of the callback struct, so neither has to outlive the C
  // call for its sake. user_data is copied only as a pointer, and what it points to must stay
  // valid as long as progress can be reported.
  return [id = std::string(instanceId), callback = *progress](double total, double sent) {
    callback.on_progress(id.c_str(), callback.user_data, total, sent);
  };
}

bool CheckUpload(const char* function, const char* instanceId, const char** localPaths,
                 int fileCount, char** output, size_t* outputSize) {
  // The first null argument decides the message, so just one problem is logged per call. Remote
  // paths are not part of this check because Upload accepts them as null.
  const char* problem = !instanceId   ? "instanceId is null"
                        : !localPaths ? "local_paths is null"
                                      : nullptr;
  if (problem) {
    LogUtils::e(function, problem);
    return false;
  }
  if (fileCount <= 0) {
    LogUtils::e(function, "file_count <= 0: " + std::to_string(fileCount));
    return false;
  }
  if (!output || !outputSize) {
    LogUtils::e(function, !output ? "output is null" : "output_size is null");
    return false;
  }
  return true;
}

// Shared body of the two upload entry points; media chooses both the remote path and the instance
// method.
bool Upload(VelkAndroidInstanceHandle op, const char* function, const char* instanceId,
            const char** localPaths, const char** remotePaths, int fileCount, char** output,
            size_t* outputSize, const VelkUploadProgressCallback* progress, bool media) {
  AndroidInstance* instance = CheckOp(op, function);
  // CheckOp has already logged its reason when instance is null, and the short circuit then skips
  // the argument checks.
  if (!instance || !CheckUpload(function, instanceId, localPaths, fileCount, output, outputSize))
    return false;
  AndroidInstance::FileList files;
  for (int i = 0; i < fileCount; ++i) {
    // Media uploads take the fixed folder for each file and ignore remotePaths. Otherwise a null
    // array or a null entry means that no remote path was given.
    const char* remote = media ? "/data/media/0/DCIM" : remotePaths ? remotePaths[i] : nullptr;
    // Null entries become empty strings, since a std::string must not be built from null. No entry
    // is skipped, so files keeps the caller's indexes: local {"a", "b"} with null remotePaths
    // gives ("a", "") and ("b", "").
    files.emplace_back(localPaths[i] ? localPaths[i] : "", remote ? remote : "");
  }
  auto forward = ProgressOf(instanceId, progress);
  return media ? instance->UploadMedia(instanceId, files, output, outputSize, std::move(forward))
               : instance->UploadFiles(instanceId, files, output, outputSize, std::move(forward));
}

}  // namespace
}  // namespace velksdk

using velksdk::AndroidInstance;
using velksdk::CheckClient;
using velksdk::Client;
using velksdk::ClientHandle;
using velksdk::ProbeResult;
using velksdk::RegisteredSession;
using velksdk::Session;
using velksdk::SessionRegistry;
using velksdk::kAndroidInstanceId;
using velksdk::CheckOp;
using velksdk::CheckUpload;
using velksdk::Duplicate;
using velksdk::ProgressOf;
using velksdk::Upload;

extern "C" {

VELK_API VelkClientHandle velk_client_get_instance(void) {
  // Callers get a handle only if there is a client behind it; the handle itself is a constant and
  // could not show the difference.
  if (!Client::getInstance()) {
    LogUtils::e(__func__, "Client::getInstance() returned null");
    return nullptr;
  }
  return ClientHandle();
}

VELK_API void velk_client_prepare(VelkClientHandle client, bool testEnv) {
  if (CheckClient(client, __func__)) Client::getInstance()->prepare(testEnv);
}

VELK_API VelkErrorCode velk_client_init(VelkClientHandle client, const VelkConfig* config) {
  if (!client) {
    LogUtils::e(__func__, "client is null");
    return VELK_INVALID_PARAMETER;
  }
  if (!config) {
    LogUtils::e(__func__, "config is null");
    return VELK_INVALID_PARAMETER;
  }
  if (!CheckClient(client, __func__)) return VELK_INVALID_PARAMETER;
  // init works on a local copy of the struct. The copy is shallow, so any pointer inside it still
  // refers to the caller's data.
  const VelkConfig copy = *config;
  // The result is cast by number and not mapped, so init's codes and VelkErrorCode have to share
  // their values.
  return static_cast<VelkErrorCode>(Client::getInstance()->init(copy));
}

VELK_API void velk_client_release(VelkClientHandle client) {
  if (CheckClient(client, __func__)) Client::getInstance()->release();
}

VELK_API VelkSessionHandle velk_client_create_session(VelkClientHandle client,
                                                      const VelkSessionConfig* config) {
  if (!CheckClient(client, __func__)) return nullptr;
  Client* owner = Client::getInstance();
  // The raw pointer serves as the client's key for the session; destroySession takes the same key
  // later.
  Session* key = owner->createSession(config);
  if (!key) {
    LogUtils::e(__func__, "createSession failed");
    return nullptr;
  }
  auto registered = std::make_shared<RegisteredSession>();
  registered->key = key;
  // C calls need shared ownership to keep the session alive while they run, which the raw key
  // cannot give them.
  registered->session = owner->getSessionSharedPtr(key);
  if (!registered->session) {
    LogUtils::e(__func__, "getSessionSharedPtr returned null");
    // Without a shared reference no handle can be given out, so the new session is destroyed
    // again; otherwise the caller would have no means to do it.
    owner->destroySession(key);
    return nullptr;
  }
  // From here LockSession can find the session. registered is moved from and must not be used
  // below this line.
  auto handle = SessionRegistry().Add<VelkSessionHandle>(std::move(registered));
  LogUtils::d(__func__, "Session registered: " + std::to_string(SessionRegistry().Id(handle)));
  return handle;
}

VELK_API void velk_client_destroy_session(VelkClientHandle client, VelkSessionHandle session) {
  if (!client) {
    LogUtils::e(__func__, "client is null");
    return;
  }
  if (!session) {
    LogUtils::e(__func__, "session is null");
    return;
  }
  if (!CheckClient(client, __func__)) return;
  // Removing the entry comes first: new C calls no longer find the session, and if two threads
  // destroy the same handle only one of them gets the entry.
  auto registered = SessionRegistry().Remove(session);
  LogUtils::d(__func__, "Session unregistered: " + std::to_string(SessionRegistry().Id(session)));
  // An unknown or already destroyed handle ends here, so a second destroy does nothing more than
  // log.
  if (!registered) return;
  Session* key = registered->key;
  // The key is saved before the entry goes away. Dropping the registry's reference before
  // destroySession leaves only the client and C calls still in progress as holders on this side.
  registered.reset();
  Client::getInstance()->destroySession(key);
}

VELK_API VelkAndroidInstanceHandle velk_client_get_android_instance(VelkClientHandle client) {
  if (!CheckClient(client, __func__)) return nullptr;
  if (!Client::getInstance()->getAndroidInstance()) {
    LogUtils::e(__func__, "getAndroidInstance returned null");
    return nullptr;
  }
  // The instance is looked up only to confirm that it exists; the caller gets the fixed id that
  // CheckOp compares against.
  return reinterpret_cast<VelkAndroidInstanceHandle>(kAndroidInstanceId);
}

VELK_API VelkErrorCode velk_client_start_probe(VelkClientHandle client, VelkProbeCallback callback,
                                               void* user_data) {
  if (!client) return VELK_INVALID_PARAMETER;
  if (!CheckClient(client, __func__)) return VELK_INVALID_PARAMETER;
  std::function<void(const ProbeResult&)> forward;
  // With a null callback forward stays empty, and StartProbe is still called with the empty
  // function.
  if (callback) {
    // No probe runs in this build; a result would carry no nodes.
    forward = [callback, user_data](const ProbeResult&) {
      // The result lives on this stack frame, so a callback that wants to keep it must take a copy
      // with velk_probe_result_clone.
      VelkProbeResult result{};
      callback(user_data, &result);
    };
  }
  return static_cast<VelkErrorCode>(Client::getInstance()->StartProbe(std::move(forward)));
}

VELK_API void velk_client_stop_probe(VelkClientHandle client) {
  // Unlike the other client functions this one ignores a null or foreign handle without logging.
  if (client && client == ClientHandle()) Client::getInstance()->StopProbe();
}

// Makes a deep copy that shares no text or node array with the source, to be freed with
// velk_probe_result_release.
VELK_API VelkProbeResult* velk_probe_result_clone(const VelkProbeResult* result) {
  if (!result) return nullptr;
  // calloc zeroes the struct, so nodes stays null when the source has none and the release
  // function then skips the node loop.
  auto* copy = static_cast<VelkProbeResult*>(std::calloc(1, sizeof(VelkProbeResult)));
  if (!copy) return nullptr;
  copy->node_count = result->node_count;
  copy->reserved = result->reserved;
  copy->has_nodes = result->has_nodes;
  if (result->node_count > 0 && result->nodes) {
    copy->nodes = static_cast<VelkProbeNodeInfo*>(
        std::calloc(static_cast<size_t>(result->node_count), sizeof(VelkProbeNodeInfo)));
    // Nothing but the outer struct exists at this point, so freeing it undoes the whole copy.
    if (!copy->nodes) {
      std::free(copy);
      return nullptr;
    }
    for (int i = 0; i < result->node_count; ++i) {
      copy->nodes[i].first_text = Duplicate(result->nodes[i].first_text);
      copy->nodes[i].second_text = Duplicate(result->nodes[i].second_text);
      std::memcpy(copy->nodes[i].values, result->nodes[i].values, sizeof(copy->nodes[i].values));
    }
  }
  return copy;
}

// Meant for results from velk_probe_result_clone, whose parts come from malloc and calloc. The
// result handed to a probe callback is a stack object and must not be passed here.
VELK_API void velk_probe_result_release(VelkProbeResult* result) {
  if (!result) return;
  if (result->nodes) {
    // The texts are freed before the array that holds their pointers. A null text is fine, as free
    // ignores null.
    for (int i = 0; i < result->node_count; ++i) {
      std::free(result->nodes[i].first_text);
      std::free(result->nodes[i].second_text);
    }
    std::free(result->nodes);
  }
  std::free(result);
}

VELK_API bool velk_instance_get_image(VelkAndroidInstanceHandle op, char* buffer, int buffer_size,
                                      const char* instanceId, int width, int height, int quality) {
  AndroidInstance* instance = CheckOp(op, __func__);
  if (!instance) return false;
  if (!buffer || !instanceId) {
    LogUtils::e(__func__, !buffer ? "buffer is null" : "instanceId is null");
    return false;
  }
  return instance->GetInstanceImage(buffer, buffer_size, instanceId, width, height, quality);
}

VELK_API bool velk_instance_get_download_address(VelkAndroidInstanceHandle op, char* buffer,
                                                 int buffer_size, const char* instanceId,
                                                 const char* path) {
  AndroidInstance* instance = CheckOp(op, __func__);
  if (!instance) return false;
  // The arguments are tested in order, so the message names the first null one.
  const char* problem = !buffer ? "buffer is null" : !instanceId ? "instanceId is null"
                                                  : !path      ? "path is null"
                                                               : nullptr;
  if (problem) {
    LogUtils::e(__func__, problem);
    return false;
  }
  return instance->GetInstanceDownloadAddress(buffer, buffer_size, instanceId, path);
}

VELK_API bool velk_instance_get_download_logcat_address(VelkAndroidInstanceHandle op, char* buffer,
                                                        int buffer_size, const char* instanceId,
                                                        int recent_days) {
  AndroidInstance* instance = CheckOp(op, __func__);
  if (!instance) return false;
  if (!buffer || !instanceId) {
    LogUtils::e(__func__, !buffer ? "buffer is null" : "instanceId is null");
    return false;
  }
  return instance->GetInstanceDownloadLogcatAddress(buffer, buffer_size, instanceId, recent_days);
}

VELK_API bool velk_instance_upload_media(VelkAndroidInstanceHandle op, const char* instanceId,
                                         const char** local_paths, int file_count, char** output,
                                         size_t* output_size,
                                         const VelkUploadProgressCallback* progress) {
  // No remote paths are passed, because with media set to true Upload fills in its fixed folder.
  return Upload(op, __func__, instanceId, local_paths, nullptr, file_count, output, output_size,
                progress, true);
}

VELK_API bool velk_instance_upload_files(VelkAndroidInstanceHandle op, const char* instanceId,
                                         const char** local_paths, const char** remote_paths,
                                         int file_count, char** output, size_t* output_size,
                                         const VelkUploadProgressCallback* progress) {
  return Upload(op, __func__, instanceId, local_paths, remote_paths, file_count, output,
                output_size, progress, false);
}

VELK_API VelkErrorCode velk_instance_request(VelkAndroidInstanceHandle op, const char* input_json,
                                             char** output, size_t* output_size) {
  AndroidInstance* instance = CheckOp(op, __func__);
  if (!instance) return VELK_INVALID_PARAMETER;
  const char* problem = !input_json ? "input_json is null" : !output ? "output is null"
                                                          : !output_size ? "output_size is null"
                                                                         : nullptr;
  if (problem) {
    LogUtils::e(__func__, problem);
    return VELK_INVALID_PARAMETER;
  }
  // As in velk_client_init, the code crosses over by its number.
  return static_cast<VelkErrorCode>(instance->RequestBatchTask(input_json, output, output_size));
}

VELK_API void velk_instance_free_result(VelkAndroidInstanceHandle op, char* output) {
  AndroidInstance* instance = CheckOp(op, __func__);
  if (!instance) return;
  if (!output) {
    LogUtils::e(__func__, "output is null");
    return;
  }
  // The result goes back to the AndroidInstance, which also receives the output pointers of
  // uploads and requests, and is not freed here. That is why this call needs the op handle too.
  instance->FreeResult(output);
}

VELK_API void velk_instance_request_stream(VelkAndroidInstanceHandle op, const char* instanceID,
                                           bool open, const char* level) {
  AndroidInstance* instance = CheckOp(op, __func__);
  if (!instance) return;
  if (!instanceID) {
    LogUtils::e(__func__, "instanceID is null");
    return;
  }
  // Only instanceID is checked above; level is passed on as given, null included.
  instance->RequestStream(instanceID, open, level);
}

VELK_API void velk_instance_send_trans_message(VelkAndroidInstanceHandle op,
                                               const char* package_name, const char* msg) {
  AndroidInstance* instance = CheckOp(op, __func__);
  if (!instance) return;
  if (!package_name || !msg) {
    LogUtils::e(__func__, !package_name ? "package_name is null" : "msg is null");
    return;
  }
  instance->SendTransMessage(package_name, msg);
}

}  // extern "C"
