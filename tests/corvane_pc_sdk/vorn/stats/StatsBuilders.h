/*
 * Builds small WebRTC statistics reports in memory, so a test can write its input as a table.
 * `stats` makes one object, `report` gathers objects, and the one-letter helpers wrap plain values
 * as member values; `path` uses all of these to make a set of objects linked by id.
 */
#pragma once

#include <string>
#include <utility>

#include "rtc/StatsReport.h"

namespace vornstatstest {

// A statistics object written as a table row: id, type, then members.
inline rtc::Stats stats(std::string id, std::string type,
                        std::initializer_list<std::pair<const std::string, rtc::StatsValue>> members) {
  rtc::Stats out;
  out.id = std::move(id);
  out.type = std::move(type);
  out.members = members;
  return out;
}

inline rtc::StatsReport report(std::initializer_list<rtc::Stats> objects) {
  rtc::StatsReport out;
  for (const auto& object : objects) out.add(object);
  return out;
}

using V = rtc::StatsValue;
// The parameter type of each helper decides which kind of value is stored, so a bare literal in a
// table row cannot pick the wrong one.
inline V i(int64_t value) { return V(value); }
inline V u(uint64_t value) { return V(value); }
inline V d(double value) { return V(value); }
inline V s(const char* value) { return V(std::string(value)); }

// A connected path: transport -> pair -> local and remote candidates.
inline rtc::StatsReport path(const char* remoteAddress, int64_t remotePort, const char* protocol,
                             const char* localType, double rttSeconds) {
  // The ids are the links a reader follows: T1 names CP1, which names L1 and R1. A test can also
  // find R1 by its id and change one member.
  return report({stats("T1", "transport", {{"selectedCandidatePairId", s("CP1")}}),
                 stats("CP1", "candidate-pair",
                       {{"state", s("succeeded")},
                        {"nominated", V(true)},
                        {"currentRoundTripTime", d(rttSeconds)},
                        {"localCandidateId", s("L1")},
                        {"remoteCandidateId", s("R1")}}),
                 stats("L1", "local-candidate", {{"candidateType", s(localType)}, {"address", s("127.0.0.1")}}),
                 stats("R1", "remote-candidate",
                       {{"address", s(remoteAddress)}, {"port", i(remotePort)}, {"protocol", s(protocol)}})});
}

}  // namespace vornstatstest
