/*
 * Takes a peer connection client through offer, access request and answer against the shared
 * emulator, and keeps what the client reports so that a test can wait for it. Attempt runs the
 * steps in order: the offer reaches the observer, its text goes through AnswerThroughAccess, and
 * the returned description is applied to the client. The observers receive callbacks through a
 * Waiter whose mutex guards their lists, so a test thread can block for an event or take a copy
 * while callbacks go on arriving.
 */
#include "VelkAnswerer.h"

#include <future>

#include <json/value.h>

#include "VelkEmulator.h"
#include "core/network/access_request.h"
#include "core/network/http_access_transport.h"
#include "utils/base64_utils.h"
#include "utils/server_session.h"
#include "utils/string_util.h"

namespace velksdk::test {

// Needs at least one instance id, because instances[0] names the token, and a non-null error,
// because failures are written through it.
std::string AnswerThroughAccess(const std::string& offer, const std::vector<std::string>& instances,
                                std::string* error) {
  VelkEmulator& emulator = VelkEmulator::Shared();
  if (!emulator.Ready()) {
    *error = "emulator: " + emulator.Problem();
    return {};
  }
  Json::Value session(Json::objectValue);
  session["sdkType"] = "Android";
  session["type"] = "offer";
  session["sdp"] = offer;
  session["deviceInfo"]["platform"] = "pc";
  const std::string clientSession = Base64Utils::Base64Encode(StringUtil::ToJsonString(session));

  // One id asks for SINGLE, two or more for GROUP. With {"a", "b"} the main token is "token-a" and
  // token_infos pairs "token-a" with a and "token-b" with b.
  AccessParams params(instances.size() > 1 ? GROUP : SINGLE, instances, "token-" + instances[0]);
  params.address = emulator.Address("velkHttp");
  for (const auto& id : instances) params.token_infos.push_back({"token-" + id, id});

  rtc::TaskThread worker("velk-test-access");
  worker.start();
  auto request = std::make_shared<AccessRequest>("answerer", &worker);
  request->SetAccessParams(params);
  request->SetTransport(CreateHttpAccessTransport());
  std::promise<AccessResponse> done;
  std::future<AccessResponse> reply = done.get_future();
  request->Execute(clientSession, [&done](const AccessResponse& response) { done.set_value(response); });
  // Blocks the calling thread for at most 30 s; the callback hands its response over through the
  // promise, whichever thread it runs on.
  if (reply.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    *error = "no access reply";
    worker.stop();
    return {};
  }
  const AccessResponse response = reply.get();
  worker.stop();
  if (!response.success) {
    *error = "access failed: " + response.error;
    return {};
  }
  const ServerSession::Result parsed = ServerSession::Parse(response.server_session);
  if (!parsed.first) {
    *error = "server session not readable";
    return {};
  }
  return parsed.second.sdp;
}

// Members are built in the order of their declaration, so the observer exists before the client
// that is given it.
Attempt::Attempt(const std::string& sessionId, const PeerConnectionConfig& config)
    : observer(std::make_shared<RecordingPeerObserver>()),
      opened(std::make_shared<ChannelsOpened>()),
      client(std::make_shared<PeerConnectionClient>(observer, sessionId, config)),
      worker("velk-test-worker") {
  worker.start();
}

Attempt::~Attempt() {
  // The channels and the client go while the worker still runs, since the channel manager was
  // given a pointer to that thread.
  Close();
  worker.stop();
}

bool Attempt::Offer(int instances) {
  client->Initialize();
  if (!client->IsInitialized()) return false;
  channels = std::make_shared<DataChannelMgr>("s", client, nullptr, opened, &worker, nullptr);
  // The default channels have to exist before the local description is made, or the offer would
  // have no data channel section to negotiate.
  channels->CreateDefaultChannels();
  client->SetSubscribedInstanceIdsCount(instances);
  client->SetLocalDescription();
  return observer->WaitFor("local description offer", 15000);
}

bool Attempt::Answer(const std::vector<std::string>& instances, std::string* error) {
  // Reads the text stored by the observer, so Offer has to have succeeded first. An empty answer
  // returns before the client is touched.
  const std::string answer = AnswerThroughAccess(observer->Offer(), instances, error);
  return !answer.empty() && client->SetRemoteDescription(answer);
}

bool Attempt::Connect(const std::vector<std::string>& instances, std::string* error) {
  if (!Offer(static_cast<int>(instances.size()))) {
    *error = "no offer";
    return false;
  }
  if (!Answer(instances, error)) return false;
  // Ceilings for a loaded machine, whose first connection of a process is slow.
  if (!observer->WaitFor("peer connected", 60000)) {
    *error = "not connected within 60 s of the answer";
    return false;
  }
  // A connected peer can still have channels that are opening, hence a second wait with its own 60
  // s.
  if (!opened->Wait(60000)) {
    *error = "connected, but the channels were not all open within 60 s";
    return false;
  }
  return true;
}

// Can be called again, as the destructor does after an explicit Close: both pointers are tested
// and then reset. Offer and Answer cannot follow it, because they use client without a test.
void Attempt::Close() {
  if (channels) channels->CloseAllChannels();
  channels.reset();
  if (client) client->Close();
  client.reset();
}

void RecordingPeerObserver::OnLocalDescription(rtc::SdpType type, const std::string& sdp) {
  // Text and event are stored in one update, so a thread woken by the event finds the matching
  // offer.
  waiter_.update([&] {
    offer_ = sdp;
    events_.push_back(std::string("local description ") + rtc::toString(type));
  });
}

void RecordingPeerObserver::OnFirstFrameRendered(const std::string& id, int w, int h) {
  Add("first frame " + id + " " + std::to_string(w) + "x" + std::to_string(h));
}

void RecordingPeerObserver::OnSwitchFirstFrame(const std::string& id, uint32_t ssrc) {
  Add("switch first frame " + id + " " + std::to_string(ssrc));
}

void RecordingPeerObserver::OnSsrcMapped(const std::string& id, uint32_t ssrc) {
  Add("ssrc mapped " + id + " " + std::to_string(ssrc));
}

void RecordingPeerObserver::Add(const std::string& event) {
  waiter_.update([&] { events_.push_back(event); });
}

// Takes no lock itself; Count holds the mutex around it. rfind with position 0 tests for a leading
// match, so the prefix "first frame i1" also counts "first frame i10 640x480".
int RecordingPeerObserver::CountLocked(const std::string& prefix) const {
  int n = 0;
  for (const auto& e : events_) n += e.rfind(prefix, 0) == 0;
  return n;
}

bool RecordingPeerObserver::WaitFor(const std::string& prefix, int ms) {
  // Events stay in the list, so one recorded before the call satisfies the wait, and a second wait
  // for the same prefix is met by the same event.
  return waiter_.waitFor([&] { return CountLocked(prefix) > 0; }, ms);
}

int RecordingPeerObserver::Count(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return CountLocked(prefix);
}

std::vector<std::string> RecordingPeerObserver::Events() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return events_;
}

std::string RecordingPeerObserver::Offer() {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  return offer_;
}

void CountingFrameObserver::OnFrame(const rtc::VideoFrame&, std::string streamId, int) {
  waiter_.update([&] { frames_.push_back(streamId); });
}

int CountingFrameObserver::Frames(const std::string& instance) {
  std::lock_guard<std::mutex> lock(waiter_.mutex());
  int n = 0;
  for (const auto& f : frames_) n += f == instance;
  return n;
}

bool CountingFrameObserver::WaitFrames(const std::string& instance, int count, int ms) {
  return waiter_.waitFor(
      [&] {
        // Counted here instead of through Frames, which locks the same non-recursive mutex.
        int n = 0;
        for (const auto& f : frames_) n += f == instance;
        return n >= count;
      },
      ms);
}

}  // namespace velksdk::test
