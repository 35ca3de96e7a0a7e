// velk_session_probe --address URL --instance ID [--instance ID...] [--multi]
//                    [--seconds N] [--touch-before] [--touch-after]
// Runs one session against an access service for N seconds once it connected
// and prints every event, each stream's first frame and, at the end, the frame
// counts, one JSON line each.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/datachannel/message_builder.h"
#include "core/session/session_core.h"
#include "json_event_printer.h"
#include "rtc/TaskThread.h"
#include "velk/velk_log.h"

namespace {

// How long the probe waits for the session to connect before its seconds start anyway.
constexpr int kConnectLimitMs = 60000;

struct Options {
  std::string address;
  std::vector<std::string> instances;
  bool multi = false;
  int seconds = 10;
  bool touch_before = false;
  bool touch_after = false;
};

bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--address" && has_value) {
      options->address = argv[++i];
    } else if (arg == "--instance" && has_value) {
      options->instances.push_back(argv[++i]);
    } else if (arg == "--seconds" && has_value) {
      options->seconds = std::atoi(argv[++i]);
    } else if (arg == "--multi") {
      options->multi = true;
    } else if (arg == "--touch-before") {
      options->touch_before = true;
    } else if (arg == "--touch-after") {
      options->touch_after = true;
    } else {
      return false;
    }
  }
  return !options->address.empty() && !options->instances.empty() && options->seconds > 0;
}

std::string Touch(const char* phase) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The phase rides in the position so that the receiver can tell the two apart.
  const float x = std::strcmp(phase, "before") == 0 ? 11.f : 22.f;
  return velksdk::MessageBuilder::BuildTouchMessage(x, x, 0, 720, 1280, now);
}

// Standard output carries only the JSON lines: the library logs to standard error.
void LogToStderr(void*, VelkLogLevel level, const char* tag, const char* message) {
  std::fprintf(stderr, "%d %s %s\n", static_cast<int>(level), tag, message);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: %s --address URL --instance ID [--instance ID...] [--multi] [--seconds N] "
                 "[--touch-before] [--touch-after]\n",
                 argv[0]);
    return 2;
  }
  const VelkLogCallback log = {nullptr, &LogToStderr};
  velk_set_log_callback(&log);
  const std::string sessionId = "probe";
  rtc::TaskThread worker("VelkWorker_" + sessionId);
  worker.start();
  auto printer = std::make_shared<velksdk::JsonEventPrinter>();

  std::optional<velksdk::VelkSessionConfig> config;
  const int count = static_cast<int>(options.instances.size());
  if (options.multi) {
    velksdk::VelkSessionConfig multi;
    multi.concurrentStreamingInstances = count;
    config = multi;
  }
  std::shared_ptr<velksdk::SessionCore> core;
  worker.blockingCall([&] {
    core = std::make_shared<velksdk::SessionCore>(sessionId, config, &worker);
    core->Init();
    core->SetObserver(printer);
    core->SetRemoteVideoFrameObserver(printer);
    std::weak_ptr<velksdk::SessionCore> weak = core;
    if (options.touch_after) {
      printer->SetOnConnected([weak] {
        if (auto self = weak.lock()) self->SendKmMessage(Touch("after"));
      });
    }
    const int type = options.multi ? velksdk::MULTI_STREAM : count > 1 ? velksdk::GROUP : velksdk::SINGLE;
    auto params = std::make_unique<velksdk::AccessParams>(type, options.instances,
                                                          "token-" + options.instances[0]);
    params->address = options.address;
    for (const auto& id : options.instances) params->token_infos.push_back({"token-" + id, id});
    core->Access(std::move(params));
    if (options.touch_before) core->SendKmMessage(Touch("before"));
  });

  // The run's seconds count from the connection: a loaded machine may take long to connect.
  printer->WaitConnected(kConnectLimitMs);
  if (!printer->WaitClosed(options.seconds * 1000)) {
    printer->PrintLine("ssrc_mapping", {{"mapping", core->GetSsrcMappingString()}});
    worker.blockingCall([&] { core->Stop("probe finished"); });
  }
  printer->PrintFrameCounts();
  worker.blockingCall([&] { core.reset(); });
  worker.stop();
  return 0;
}
