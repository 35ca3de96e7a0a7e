// Filing the access information of one group of N phones, as an init hands it
// over (build/bin/bench_velk_access_info).
#include <string>

#include <benchmark/benchmark.h>
#include <json/value.h>

#include "core/biz/access_info_manager.h"
#include "utils/base64_utils.h"
#include "utils/string_util.h"

namespace {

// The ids run upwards in InstanceIds and downwards in Instances: for a count of 3, p0 p1 p2
// against p2 p1 p0. The two lists therefore match by Id and not by position.
std::string GroupOf(int count) {
  Json::Value group;
  group["OperatorAddress"] = "https://op.example";
  group["Zone"] = "z1";
  for (int i = 0; i < count; ++i) {
    const std::string id = "p" + std::to_string(i);
    group["InstanceIds"].append(id);
    Json::Value instance;
    instance["Id"] = "p" + std::to_string(count - 1 - i);
    instance["IP"] = "10.0.0.1";
    instance["Sign"] = "sign";
    group["Instances"].append(instance);
  }
  Json::Value root;
  root["AccessInfo"].append(group);
  return velksdk::Base64Utils::Base64Encode(velksdk::StringUtil::ToJsonString(root));
}

void BM_FileOneGroup(benchmark::State& state) {
  // Built once outside the loop, so making the JSON and its base64 text is not timed.
  const std::string document = GroupOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new manager each time means every iteration files into an empty one; its construction and
    // destruction are part of the measured time.
    velksdk::AccessInfoManager manager;
    benchmark::DoNotOptimize(manager.setInstanceAccessInfo(document, "1300_token"));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FileOneGroup)->Arg(1000)->Arg(6000)->Arg(20000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
