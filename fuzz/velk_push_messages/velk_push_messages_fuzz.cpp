// A push message of the cloud side as a session core takes it: the first byte
// names the default channel, the rest is the channel's text, read by the
// channel's reader and handed to the core as the channel observer does.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/datachannel/default_data_channel_observer.h"
#include "core/datachannel/inbound_message_reader.h"
#include "core/session/session_core.h"
#include "rtc/TaskThread.h"

namespace {

struct Core {
  rtc::TaskThread worker{"VelkPushFuzz"};
  std::shared_ptr<velksdk::SessionCore> core;

  // On the worker.
  void renew() {
    if (core) core->Stop("fuzz input closed it");
    core = std::make_shared<velksdk::SessionCore>("fuzz", std::nullopt, &worker);
    core->Init();
  }
};

Core& shared() {
  static Core* made = [] {
    auto* c = new Core;  // lives as long as the process, like a session of the program
    c->worker.start();
    c->worker.blockingCall([c] { c->renew(); });
    return c;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Sessions report: nothing leaves this process, and the reports stay in the test run's
  // own folder when it gives one (scripts/run-tests does).
  setenv("VELK_REPORT_OFFLINE", "1", 1);
  static char cache[] = "/tmp/velk-push-fuzz-XXXXXX";
  if (!std::getenv("VELK_REPORT_CACHE_DIR") && mkdtemp(cache)) setenv("VELK_REPORT_CACHE_DIR", cache, 1);
  shared();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto& labels = velksdk::DefaultDataChannelObserver::kDefaultLabels;
  const std::string label = labels[data[0] % (sizeof(labels) / sizeof(labels[0]))];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  velksdk::InboundMessage read = velksdk::InboundMessageReader::Read(label, text, "fuzz");
  if (read.action != velksdk::InboundMessage::Action::Push) return 0;
  Core& c = shared();
  c.core->OnPushMessage(label, read.message, read.instanceId);
  // Once the push has been handled: a core that it closed takes no more pushes, so the next input gets a new one.
  c.worker.blockingCall([&c] {
    if (c.core->GetState() == velksdk::SessionCore::CLOSED) c.renew();
  });
  return 0;
}
