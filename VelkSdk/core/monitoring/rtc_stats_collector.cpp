/*
 * Receives the statistics reports of one run and turns each into a parsed record. The first record
 * only sets the baseline; from the second on, the calculator compares the record with its
 * predecessor and fills the accessor's PerfValue under the accessor's lock. A snapshot taken under
 * that same lock then goes to the observer. Accessor and observer are held weakly, so the
 * collector keeps neither alive.
 */
#include "core/monitoring/rtc_stats_collector.h"

#include <sstream>
#include <variant>

#include "core/monitoring/edge_rtt_calculator.h"
#include "core/monitoring/stats_calculator.h"
#include "core/monitoring/stats_parser.h"
#include "logger/log_utils.h"

namespace velksdk {

RTCStatsCollector::RTCStatsCollector(std::weak_ptr<IPerfValueAccessor> accessor,
                                     std::weak_ptr<IStatsObserver> observer, const std::string& sessionId,
                                     std::shared_ptr<IStatsParser> parser,
                                     std::shared_ptr<IStatsCalculator> calculator)
    : SessionComponentBase("RTCStatsCollector", sessionId),
      perf_value_accessor_(std::move(accessor)),
      observer_(std::move(observer)),
      parser_(parser ? std::move(parser) : std::make_shared<StatsParser>()),
      calculator_(calculator ? std::move(calculator)
                             : std::make_shared<StatsCalculator>(std::make_shared<EdgeRttCalculatorAdapter>(5))) {}

void RTCStatsCollector::Cancel() {
  // Takes effect at the next delivery; one already past the check runs to its end.
  cancelled_.store(true);
  LogUtils::d(log_tag_, "RTCStatsCollector::Cancel() called");
}

void RTCStatsCollector::PrintRTCStatsReport(const rtc::StatsReport& report) const {
  for (const auto& [id, stats] : report.all()) {
    std::ostringstream line;
    line << "{\"id\":\"" << id << "\",\"type\":\"" << stats.type << "\"";
    for (const auto& [name, value] : stats.members) {
      line << ",\"" << name << "\":";
      std::visit(
          [&line](const auto& v) {
            // Only strings are quoted; other value types are streamed as they are.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) line << "\"" << v << "\"";
            else line << v;
          },
          value);
    }
    line << "}";
    LogUtils::t(log_tag_, line.str());
  }
}

void RTCStatsCollector::OnStatsDelivered(const std::shared_ptr<const rtc::StatsReport>& report) {
  if (cancelled_.load()) {
    LogUtils::d(log_tag_, "OnStatsDelivered: callback cancelled, ignoring");
    return;
  }
  auto accessor = perf_value_accessor_.lock();
  if (!accessor) {
    LogUtils::w(log_tag_, "OnStatsDelivered: perf_value_accessor_ is null, ignoring");
    return;
  }
  if (!report) return;
  // Formatting a whole report line by line is costly, so it happens only at log level 0.
  if (LogUtils::GetLogLevel() == 0) PrintRTCStatsReport(*report);
  auto record = std::make_shared<StatsRecord>();
  parser_->ParseReport(record, report);
  // Kept for the whole run, as the calculator measures play time from it.
  if (!first_record_) first_record_ = record;
  if (previous_record_) {
    std::shared_ptr<const PerfValueSnapshot> snapshot;
    accessor->LockPerfValue();
    auto perfValue = accessor->GetPerfValue();
    calculator_->Calculate(perfValue, record, previous_record_, first_record_);
    // Copied while the lock is held, so the figures all belong to one calculation. Without a
    // PerfValue the snapshot stays null and the observer is not called.
    if (perfValue) snapshot = perfValue->MakeSnapshot();
    accessor->UnlockPerfValue();
    auto observer = observer_.lock();
    // Called after the unlock, so the observer's work does not hold up other users of the
    // PerfValue.
    if (observer && snapshot) observer->OnCollect(snapshot);
  }
  // Advanced even when there was no PerfValue, so the next deltas span one delivery and not
  // several.
  previous_record_ = record;
}

}  // namespace velksdk
