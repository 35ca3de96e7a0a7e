/*
 * Builds one process-wide trial string in a function-local static, guarded by a once flag, and
 * looks up single values by walking its entries; if the first call has lite false, the string
 * stays empty for good.
 */
#include "core/peer/field_trials.h"

#include <atomic>
#include <mutex>

#include "logger/log_utils.h"

namespace velksdk {
namespace {

struct Store {
  std::once_flag once;
  std::string trials;
  std::atomic<bool> initialized{false};
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

const std::string& FieldTrials::InitOnce(bool lite, const std::string& logTag) {
  Store& store = TheStore();
  std::call_once(store.once, [&] {
    std::string trials;
    if (lite) {
      LogUtils::d(logTag, "[lite_streams] Disabling Bwe-LossBasedControl");
      trials += "WebRTC-Bwe-LossBasedControl/Disabled/";
      LogUtils::d(logTag, "[lite_streams] Disabling SendSideBwe-WithOverhead");
      trials += "WebRTC-SendSideBwe-WithOverhead/Disabled/";
    }
    store.trials = trials;
    // Stored after the string, so a thread that reads true here also sees the finished text.
    store.initialized = true;
    LogUtils::i(logTag, "Field trials initialized (static, once): " + store.trials);
  });
  return store.trials;
}

const std::string& FieldTrials::Current() { return TheStore().trials; }

bool FieldTrials::Initialized() { return TheStore().initialized; }

std::string FieldTrials::FindFullName(const std::string& name) {
  // Written once under the once flag; readers only look after a factory built its stack.
  const std::string& trials = TheStore().trials;
  size_t pos = 0;
  while (pos < trials.size()) {
    // In "X/1/Y/2/", looking for Y: the first pass finds slashes at 1 and 3, X differs and pos
    // becomes 4; the second finds 5 and 7 and returns "2". The whole name must match.
    const size_t nameEnd = trials.find('/', pos);
    if (nameEnd == std::string::npos) break;
    const size_t valueEnd = trials.find('/', nameEnd + 1);
    if (valueEnd == std::string::npos) break;
    if (trials.compare(pos, nameEnd - pos, name) == 0)
      return trials.substr(nameEnd + 1, valueEnd - nameEnd - 1);
    pos = valueEnd + 1;
  }
  return {};
}

}  // namespace velksdk
