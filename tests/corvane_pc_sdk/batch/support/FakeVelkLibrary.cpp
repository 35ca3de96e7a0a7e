/*
 * Plays the Velk library inside the test process: code under test calls it through a table of
 * functions, and the test reads back what was called and fires the callbacks itself. The table's
 * functions are static and reach one shared instance, which logs calls as text and keeps a record
 * for each session. One mutex guards that shared state, and each session has a second one that is
 * held while its callback runs. Observers are replaced under the same session mutex, so a
 * replacement waits for a running callback. Since the instance is shared by the whole process, a
 * test has to call reset to start from an empty state.
 */
#include "support/FakeVelkLibrary.h"

#include <cstring>

namespace corvane::test {

namespace {

// Copies the texts, because the caller's array need not outlive the call. A null array gives an
// empty list whatever the count says.
std::vector<std::string> listOf(const char** ids, int count) {
  std::vector<std::string> list;
  for (int i = 0; ids && i < count; ++i) list.emplace_back(ids[i]);
  return list;
}

// A session handle is a number dressed as a pointer. It serves as a map key and must never be
// dereferenced.
uintptr_t keyOf(VelkSessionHandle session) { return reinterpret_cast<uintptr_t>(session); }

}  // namespace

// Fills each plane with one value, so a test can recognise the picture. Chroma sizes round up for
// odd dimensions: 5 by 3 gives chroma planes of 3 by 2. The buffer points into this object's own
// vectors, so the frame must stay alive and in place while anyone reads it.
FakeVelkFrame::FakeVelkFrame(const std::string& pad, int width, int height, uint8_t y, uint8_t u, uint8_t v)
    : pad(pad) {
  const int chromaWidth = (width + 1) / 2;
  const int chromaHeight = (height + 1) / 2;
  planeY.assign(static_cast<size_t>(width) * height, y);
  planeU.assign(static_cast<size_t>(chromaWidth) * chromaHeight, u);
  planeV.assign(static_cast<size_t>(chromaWidth) * chromaHeight, v);
  buffer.type = 0;
  buffer.planes.i420 = VelkI420Planes{planeY.data(), planeU.data(), planeV.data(), width, chromaWidth,
                                      chromaWidth, width, height};
  // The member and not the parameter of the same name, whose text belongs to the caller and may be
  // gone after construction.
  buffer.stream_id = this->pad.c_str();
}

FakeVelkLibrary& FakeVelkLibrary::instance() {
  static FakeVelkLibrary library;
  return library;
}

const VelkBatchLibrary& FakeVelkLibrary::table() {
  // The entries are matched by position, so their order has to follow the fields of
  // VelkBatchLibrary.
  static const VelkBatchLibrary fake{clientGetInstance, clientPrepare,    clientInit,       clientCreateSession,
                                     clientDestroySession, accessMultiStream, switchStreaming, pauseStreaming,
                                     resumeStreaming,   setObserver,      setFrameObserver, getRequestId,
                                     eventToString,     frameAddRef,      frameRelease,     frameGetBuffer};
  return fake;
}

// The handle counter is left running, so a handle kept from an earlier test does not match a
// session made after the reset.
void FakeVelkLibrary::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.clear();
  calls_.clear();
  initResult_ = 0;
  initCount_ = 0;
  createFails_ = false;
}

void FakeVelkLibrary::setInitResult(int result) {
  std::lock_guard<std::mutex> lock(mutex_);
  initResult_ = result;
}

void FakeVelkLibrary::setCreateFails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  createFails_ = fails;
}

// Returns copies, so a test can inspect them without the lock. Destroyed sessions stay in the
// list, marked as such.
std::vector<FakeVelkLibrary::Session> FakeVelkLibrary::sessions() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Session> list;
  for (const auto& [key, state] : sessions_) list.push_back(state.record);
  return list;
}

// Walks the same container as sessions(), so the two lists correspond by position as long as no
// session is added or cleared between the calls.
std::vector<VelkSessionHandle> FakeVelkLibrary::handles() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<VelkSessionHandle> list;
  for (const auto& [key, state] : sessions_) list.push_back(reinterpret_cast<VelkSessionHandle>(key));
  return list;
}

std::vector<std::string> FakeVelkLibrary::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

int FakeVelkLibrary::initCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return initCount_;
}

// The caller must hold mutex_, and the pointer may be used only until that lock is released, since
// reset can clear the map afterwards.
FakeVelkLibrary::SessionState* FakeVelkLibrary::find(VelkSessionHandle session) {
  auto found = sessions_.find(keyOf(session));
  return found == sessions_.end() ? nullptr : &found->second;
}

// Calls the session's observer on the calling thread and returns once it is done. The observer is
// copied under the lock, and the call then uses the copy. The result is false when the session is
// unknown or has no observer.
bool FakeVelkLibrary::emitEvent(VelkSessionHandle session, VelkSessionEvent event, const char* data) {
  VelkSessionObserver observer{};
  return withCallbacksHeld(session, [&](Session& record) {
    if (!record.hasObserver) return std::function<void()>();
    observer = record.observer;
    return std::function<void()>([&] { observer.on_event(observer.user_data, event, data); });
  });
}

// Works as emitEvent does. No reference is taken for the receiver, so one that wants to keep the
// frame has to add its own.
bool FakeVelkLibrary::deliverFrame(VelkSessionHandle session, FakeVelkFrame& frame) {
  VelkVideoFrameObserver observer{};
  return withCallbacksHeld(session, [&](Session& record) {
    if (!record.hasFrameObserver) return std::function<void()>();
    observer = record.frameObserver;
    return std::function<void()>([&] { observer.on_frame(observer.user_data, frame.handle()); });
  });
}

// Runs the step under both locks, then the function it returns under the session's callback lock
// only. The callback lock is always taken without mutex_ held, so a thread waiting for a long
// callback does not block the rest of the library.
bool FakeVelkLibrary::withCallbacksHeld(VelkSessionHandle session,
                                        const std::function<std::function<void()>(Session&)>& step) {
  // Shared ownership keeps the mutex alive if reset drops the session while this thread waits for
  // it.
  std::shared_ptr<std::mutex> callbackMutex;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto* state = find(session);
    if (!state) return false;
    callbackMutex = state->callbackMutex;
  }
  // As the library does: a callback in flight ends before its observer is replaced.
  std::lock_guard<std::mutex> callbackLock(*callbackMutex);
  std::function<void()> call;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up again, because the session may have been removed during the wait and the earlier
    // pointer is no longer valid.
    auto* state = find(session);
    if (state) call = step(state->record);
  }
  if (!call) return false;
  // With mutex_ released, the callback may call back into the library, for instance to pause a
  // stream. It must not replace an observer of its own session, since that would wait for the lock
  // held here.
  call();
  return true;
}

VelkClientHandle FakeVelkLibrary::clientGetInstance() {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back("get_instance");
  // Any value other than null will do, because the functions here never look at the client handle.
  return reinterpret_cast<VelkClientHandle>(uintptr_t{0x7e1c});
}

void FakeVelkLibrary::clientPrepare(VelkClientHandle, bool testEnv) {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back(testEnv ? "prepare test" : "prepare production");
}

// Counts and logs each attempt, including those that a test has set to fail.
VelkErrorCode FakeVelkLibrary::clientInit(VelkClientHandle, const VelkConfig* config) {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  ++self.initCount_;
  self.calls_.push_back(std::string("init token=") + config->token + " access=" + config->accessInfo +
                        " sdkType=" + std::to_string(config->sdkType));
  return static_cast<VelkErrorCode>(self.initResult_);
}

// The attempt is logged before the failure switch is read, so a refused creation still shows in
// the calls but leaves no session.
VelkSessionHandle FakeVelkLibrary::clientCreateSession(VelkClientHandle, const VelkSessionConfig* config) {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back("create_session");
  if (self.createFails_) return nullptr;
  const uintptr_t key = self.nextHandle_++;
  self.sessions_[key].record.config = *config;
  return reinterpret_cast<VelkSessionHandle>(key);
}

// Only marks the record, so that a test can still read what the session did before it was
// destroyed.
void FakeVelkLibrary::clientDestroySession(VelkClientHandle, VelkSessionHandle session) {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back("destroy_session");
  if (auto* state = self.find(session)) state->record.destroyed = true;
}

// The log gets an entry even for an unknown handle, while the list of ids is stored only with a
// known session. The other streaming calls below do the same.
void FakeVelkLibrary::accessMultiStream(VelkSessionHandle session, const char** ids, int count) {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back("access " + std::to_string(count));
  if (auto* state = self.find(session)) state->record.accesses.push_back(listOf(ids, count));
}

void FakeVelkLibrary::switchStreaming(VelkSessionHandle session, const char** ids, int count) {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  // Null and an empty array both become an empty list in the record, so the log tells them apart:
  // "switch 0 null" against "switch 0".
  self.calls_.push_back("switch " + std::to_string(count) + (ids ? "" : " null"));
  if (auto* state = self.find(session)) state->record.switches.push_back(listOf(ids, count));
}

void FakeVelkLibrary::pauseStreaming(VelkSessionHandle session, const char* media, const char** ids, int count) {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back(std::string("pause ") + media);
  if (auto* state = self.find(session)) state->record.pauses.push_back(listOf(ids, count));
}

void FakeVelkLibrary::resumeStreaming(VelkSessionHandle session, const char* media, const char** ids, int count) {
  auto& self = instance();
  std::lock_guard<std::mutex> lock(self.mutex_);
  self.calls_.push_back(std::string("resume ") + media);
  if (auto* state = self.find(session)) state->record.resumes.push_back(listOf(ids, count));
}

// Returns only after a running callback of this session has ended, so the caller may then free
// what the old observer pointed to. Null clears the flag and the stored copy is no longer used.
// The empty function returned by the step means that there is nothing to call.
void FakeVelkLibrary::setObserver(VelkSessionHandle session, const VelkSessionObserver* observer) {
  instance().withCallbacksHeld(session, [&](Session& record) {
    record.hasObserver = observer != nullptr;
    if (observer) record.observer = *observer;
    return std::function<void()>();
  });
}

void FakeVelkLibrary::setFrameObserver(VelkSessionHandle session, const VelkVideoFrameObserver* observer) {
  instance().withCallbacksHeld(session, [&](Session& record) {
    record.hasFrameObserver = observer != nullptr;
    if (observer) record.frameObserver = *observer;
    return std::function<void()>();
  });
}

// The size must leave room for the closing zero: "sdk-request-1" has 13 characters and needs 14
// bytes. A smaller buffer is left untouched and the result is false.
bool FakeVelkLibrary::getRequestId(VelkSessionHandle session, char* buffer, int size) {
  const std::string id = "sdk-request-" + std::to_string(keyOf(session));
  if (size <= static_cast<int>(id.size())) return false;
  std::memcpy(buffer, id.c_str(), id.size() + 1);
  return true;
}

const char* FakeVelkLibrary::eventToString(int) { return "event"; }

// Only counts and never frees, since the test owns the frame. Comparing the count before and after
// shows whether each added reference was released.
void FakeVelkLibrary::frameAddRef(VelkVideoFrameHandle frame) {
  ++reinterpret_cast<FakeVelkFrame*>(frame)->references;
}

void FakeVelkLibrary::frameRelease(VelkVideoFrameHandle frame) {
  --reinterpret_cast<FakeVelkFrame*>(frame)->references;
}

// Hands out the frame's own buffer without changing the count, so the pointer is good only as long
// as the frame itself.
const VelkVideoFrameBuffer* FakeVelkLibrary::frameGetBuffer(VelkVideoFrameHandle frame) {
  return &reinterpret_cast<FakeVelkFrame*>(frame)->buffer;
}

}  // namespace corvane::test
