/*
 * Drives one peer-to-peer phone client per pad, with the credentials of a batch fetched by one
 * token request. A start creates idle clients on the batch thread and posts the request; the reply
 * is matched to the clients it was sent for, and their own start is posted to the client thread.
 * The batch thread owns the client map and the observer. Start and the video switch are posted to
 * it, while stop, the sinks, the observer and contains wait for it, so a call made after start
 * finds the clients already created.
 */
#include "batch/p2p/BatchControlSessionWebrtcImpl.h"

#include "batch/PadPhoneConfig.h"
#include "batch/p2p/P2pBatchReply.h"
#include "batch/p2p/P2pBatchRequest.h"
#include "client/p2p/WebrtcClient.h"
#include "core/engine/ConfigUtil.h"
#include "core/engine/Log.h"
#include "core/http/AsyncCurlClient.h"
#include "core/media/WebrtcEngine.h"
#include "corvane/GroupControl.h"
#include "rtc/TaskThread.h"

#include <set>

namespace corvane {

BatchControlSessionWebrtcImpl::BatchControlSessionWebrtcImpl() : BatchControlSessionWebrtcImpl(Deps()) {}

// Fills each empty dependency with the SDK's own, so a caller can replace just some of them. The
// client thread stays open until clientThread() first needs it.
BatchControlSessionWebrtcImpl::BatchControlSessionWebrtcImpl(Deps deps)
    : deps_(std::move(deps)), thread_(rtc::TaskThread::create("batch_control_video_thread")) {
  if (!deps_.http) deps_.http = AsyncCurlClient::instance();
  if (!deps_.sdkHost) deps_.sdkHost = [] { return ConfigUtil::instance()->getSdkHost(); };
  if (!deps_.makeClient)
    deps_.makeClient = [](const PhoneConfig& config) -> std::shared_ptr<PhoneSession> {
      return WebrtcClient::create(config);
    };
  if (!deps_.setGroupStreamType)
    deps_.setGroupStreamType = [](int type) { GroupControl::instance()->setStreamType(type); };
  thread_->start();
  lifecycleToken_ = deps_.http->registerLifecycle();
}

BatchControlSessionWebrtcImpl::~BatchControlSessionWebrtcImpl() {
  // A pending request is cancelled and late replies are dropped before the
  // clients go; the thread ends last, so no task runs on a gone object.
  deps_.http->unregisterLifecycle(lifecycleToken_);
  stopAll();
  thread_->stop();
}

// Looked up on first use and then kept. It is called from tasks of the batch thread, so the cached
// pointer needs no lock.
rtc::TaskThread* BatchControlSessionWebrtcImpl::clientThread() {
  if (!deps_.clientThread) deps_.clientThread = WebrtcEngine::getInstance()->signaling_thread();
  return deps_.clientThread;
}

void BatchControlSessionWebrtcImpl::start(const BatchPhoneConfig& config) {
  debug("BatchControlSessionWebrtcImpl::start called");
  thread_->post([this, config] { handleStart(config); });
}

void BatchControlSessionWebrtcImpl::handleStart(const BatchPhoneConfig& config) {
  for (const auto& pad : config.podIdList) {
    // A pad that already has a client keeps it but stays in the request, so the reply starts that
    // same client with new credentials. A pad named twice gets one client.
    if (clients_.count(pad)) continue;
    auto client = deps_.makeClient(padPhoneConfig(config, pad));
    clients_[pad] = client;
    // Idle until its credentials arrive; no session event reaches anybody.
    client->setSessionObserver(nullptr);
    client->setVideoSink(nullptr);
  }
  reqBatchStart(config);
}

void BatchControlSessionWebrtcImpl::reqBatchStart(const BatchPhoneConfig& config) {
  const std::string url = deps_.sdkHost() + p2p_batch::kBatchTokenPath;
  const std::string body = p2p_batch::requestBody(config);
  debug("url {}", url);
  debug("body {}", body);
  // The clients this request is for. The copy keeps them alive until the reply and lets onReply
  // tell a client from a later one of the same pad.
  Clients sent;
  for (const auto& pad : config.podIdList) {
    auto found = clients_.find(pad);
    if (found != clients_.end()) sent[pad] = found->second;
  }
  auto done = [this, config, sent](bool ok, unsigned code, const std::string& reply) mutable {
    debug("response bytes {}", reply.size());
    onReply(config, sent, p2p_batch::readReply(ok, code, reply, config.podIdList.size()));
    // The request's share may be the last of a client stopped meanwhile: it goes where clients live.
    clientThread()->post([held = std::move(sent)] {});
  };
  // The lifecycle token lets the destructor cancel the request; the batch thread is passed along
  // for the reply, since onReply touches clients_ without a lock.
  const long long id = deps_.http->post(url, p2p_batch::requestHeaders(config.token), body, std::move(done),
                                        lifecycleToken_, thread_.get());
  // An id below 1 means the request was refused, so the whole batch is reported as failed here.
  if (id < 1) report(config.requestId, -1, p2p_batch::kRequestRefused, config.podIdList);
}

void BatchControlSessionWebrtcImpl::onReply(const BatchPhoneConfig& config, const Clients& sent,
                                            const p2p_batch::Outcome& outcome) {
  // A failed reply leaves the clients in the map; a later start of the same pads reuses them.
  if (outcome.code != 0) {
    report(config.requestId, outcome.code, outcome.message, config.podIdList);
    return;
  }
  std::set<std::string> failed;
  for (const auto& room : outcome.rooms) {
    auto asked = sent.find(room.padCode);
    auto live = clients_.find(room.padCode);
    // Stopped, or stopped and started again, since the request left.
    if (asked == sent.end() || live == clients_.end() || live->second != asked->second) continue;
    // Undecryptable texts fail this pad alone; the other rooms still start.
    if (!room.decrypted) {
      failed.insert(room.padCode);
      continue;
    }
    debug("WebRTC room ready, padCode {} roomCode {} streamType {}", room.padCode, room.roomCode, 2);
    auto client = live->second;
    // The task holds its own share of the client and a copy of the room. A later stop is posted to
    // the same thread and so runs after this start.
    auto task = [client, room, userId = config.userId] {
      client->start(room.appId, room.roomCode, room.roomToken, userId, room.signalServer, room.stuns, room.turns);
    };
    clientThread()->post(std::move(task));
  }
  deps_.setGroupStreamType(2);
  std::vector<std::string> started, refused;
  for (const auto& pad : config.podIdList) (failed.count(pad) ? refused : started).push_back(pad);
  // With pads A, B and C and only B undecryptable, A and C are reported with code 0, then B with
  // -1. If all are refused, only the second report goes out; an empty batch still gets one success
  // report.
  if (!started.empty() || refused.empty()) report(config.requestId, 0, std::string(), started);
  if (!refused.empty()) report(config.requestId, -1, p2p_batch::kInvalidCredentials, refused);
}

void BatchControlSessionWebrtcImpl::report(uint64_t requestId, int code, const std::string& message,
                                           const std::vector<std::string>& pads) {
  if (code != 0) warn("P2P batch start {} failed: {} {}", requestId, code, message);
  if (observer_) observer_->onBatchPodStartResult(requestId, code, message, pads);
}

void BatchControlSessionWebrtcImpl::stopClient(std::shared_ptr<PhoneSession> client) {
  // No frame reaches the caller's sinks once stop returns.
  client->setVideoSink(nullptr);
  client->setOverlayVideoSink(nullptr);
  auto task = [client]() mutable {
    client->stop();
    client.reset();
  };
  // If the client thread takes no more tasks, the client is stopped on this thread instead. The
  // task has its own share, so client is still valid here.
  if (!clientThread()->post(task)) client->stop();
}

// Waits for the batch thread, so pad can be captured by reference and the sinks are detached on
// return. The client's own stop is only posted and may finish later. An unknown pad is ignored.
void BatchControlSessionWebrtcImpl::stop(const std::string& pad) {
  thread_->blockingCall([this, &pad] {
    auto found = clients_.find(pad);
    if (found == clients_.end()) return;
    auto client = std::move(found->second);
    clients_.erase(found);
    stopClient(std::move(client));
  });
}

void BatchControlSessionWebrtcImpl::stop(const std::vector<std::string>& pads) {
  for (const auto& pad : pads) stop(pad);
}

void BatchControlSessionWebrtcImpl::stopAll() {
  thread_->blockingCall([this] {
    Clients all;
    all.swap(clients_);
    for (auto& entry : all) stopClient(std::move(entry.second));
  });
}

bool BatchControlSessionWebrtcImpl::contains(const std::string& pad) {
  // A blocking call that gives no value counts as no client.
  return thread_->blockingCall([this, &pad] { return clients_.count(pad) > 0; }).value_or(false);
}

// Takes two hops: the batch thread finds the client, the client thread switches it. The inner task
// shares the client, so a stop in between cannot free it early.
void BatchControlSessionWebrtcImpl::enableVideo(const std::string& pad, bool on) {
  thread_->post([this, pad, on] {
    auto found = clients_.find(pad);
    if (found == clients_.end()) return;
    clientThread()->post([client = found->second, on] { client->enableVideo(on); });
  });
}

void BatchControlSessionWebrtcImpl::subscribe(const std::string& pad) { enableVideo(pad, true); }

void BatchControlSessionWebrtcImpl::unsubscribe(const std::string& pad) { enableVideo(pad, false); }

void BatchControlSessionWebrtcImpl::subscribe(const std::vector<std::string>& pads) {
  for (const auto& pad : pads) subscribe(pad);
}

void BatchControlSessionWebrtcImpl::onClient(const std::string& pad, const std::function<void(PhoneSession&)>& use) {
  thread_->blockingCall([this, &pad, &use] {
    auto found = clients_.find(pad);
    if (found != clients_.end()) use(*found->second);
  });
}

// The sink is not remembered for later: without a client the call does nothing, so it has to come
// after the pad's start.
void BatchControlSessionWebrtcImpl::setVideoSink(const std::string& pad, VideoRenderSink* sink) {
  onClient(pad, [sink](PhoneSession& client) { client.setVideoSink(sink); });
}

// The leg's pictures go to both sinks; a phone window shows them until its own session's come.
void BatchControlSessionWebrtcImpl::setOverlaySink(const std::string& pad, VideoRenderSink* sink) {
  onClient(pad, [sink](PhoneSession& client) { client.setOverlayVideoSink(sink); });
}

void BatchControlSessionWebrtcImpl::setBatchControlObserver(BatchControlObserver* observer) {
  // Waiting lets a report that is already running finish, so the previous observer gets no more
  // calls once this returns.
  thread_->blockingCall([this, observer] { observer_ = observer; });
}

}  // namespace corvane
