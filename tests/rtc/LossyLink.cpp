/*
 * Runs the relay script as a child process and turns each operation into a JSON command, answered
 * by a reply with the same seq. Shaping, counting and rewriting go through request(), so start()
 * has to succeed first. Candidates, alone or inside a description, end in rewriteLine(), which
 * asks the relay for a port and puts it in place of the peer's own.
 */
#include "LossyLink.h"

#include <strings.h>

#include <sstream>
#include <vector>

namespace rtc::test {

LossyLink::~LossyLink() { stop(); }

bool LossyLink::start(std::string* error) {
  const std::string script = std::string(LOSSY_LINK_SCRIPT);
  // Debian's interpreter; another python3 first on PATH may lack its modules.
  if (!relay_.start("/usr/bin/python3", {script}, nullptr) || !relay_.waitEvent("ready", nullptr, 10000)) {
    if (error) *error = "cannot run /usr/bin/python3 " + script;
    stop();
    return false;
  }
  return true;
}

void LossyLink::stop() {
  // The pid is -1 until a child runs, so the destructor may call this on a link never started.
  if (relay_.pid() > 0) relay_.stop(5000);
}

bool LossyLink::request(Json::Value command, Json::Value* reply) {
  int seq;
  {
    // The lock covers only the numbering, so threads can wait for their replies at the same time.
    std::lock_guard<std::mutex> lock(mutex_);
    seq = nextSeq_++;
  }
  command["seq"] = seq;
  if (!relay_.command(command)) return false;
  Json::Value got;
  // Matched by seq, not by arrival: with 4 and 5 outstanding, the reply to 5 cannot end the wait
  // for 4.
  bool replied = relay_.waitEvent("reply", &got, 10000, [seq](const Json::Value& e) { return e["seq"].asInt() == seq; });
  if (reply) *reply = got;
  return replied && got["ok"].asBool();
}

bool LossyLink::shape(const std::string& to, const Shape& shape) {
  Json::Value command;
  command["cmd"] = "shape";
  command["to"] = to;
  command["loss"] = shape.lossPercent;
  command["delayMs"] = shape.delayMs;
  command["burst"] = shape.burst;
  return request(command);
}

bool LossyLink::blackout(double seconds) {
  Json::Value command;
  command["cmd"] = "blackout";
  command["seconds"] = seconds;
  return request(command);
}

bool LossyLink::dropStun(const std::string& to, bool responses, double seconds) {
  Json::Value command;
  command["cmd"] = "dropStun";
  command["to"] = to;
  command["class"] = responses ? "response" : "request";
  command["seconds"] = seconds;
  return request(command);
}

LossyLink::Counts LossyLink::counts(const std::string& to) {
  Json::Value command, reply;
  command["cmd"] = "counts";
  // A failed request gives zeros, just like a link without traffic.
  if (!request(command, &reply)) return {};
  Counts counts{reply[to]["forwarded"].asUInt64(), reply[to]["dropped"].asUInt64(), {}, {}};
  auto byType = [&](const char* name, std::map<int, uint64_t>& into) {
    const Json::Value& types = reply[to][name];
    for (const std::string& pt : types.getMemberNames()) into[std::stoi(pt)] = types[pt].asUInt64();
  };
  byType("droppedPayloadTypes", counts.droppedMedia);
  byType("droppedPadding", counts.droppedPadding);
  return counts;
}

// "candidate:<foundation> <component> <transport> <priority> <address> <port> typ ..."
std::optional<std::string> LossyLink::rewriteLine(const std::string& from, const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  if (fields.size() < 8 || strcasecmp(fields[2].c_str(), "udp") != 0 || fields[4] != "127.0.0.1") return std::nullopt;
  int port = 0;
  try {
    port = std::stoi(fields[5]);
  } catch (...) {
    return std::nullopt;
  }
  Json::Value command, reply;
  command["cmd"] = "endpoint";
  command["side"] = from;
  command["port"] = port;
  if (!request(command, &reply)) return std::nullopt;
  fields[5] = std::to_string(reply["port"].asInt());
  std::string out;
  for (const std::string& field : fields) out += (out.empty() ? "" : " ") + field;
  return out;
}

std::optional<IceCandidate> LossyLink::rewrite(const std::string& from, const IceCandidate& candidate) {
  auto line = rewriteLine(from, candidate.candidate);
  if (!line) return std::nullopt;
  IceCandidate out = candidate;
  out.candidate = *line;
  return out;
}

std::string LossyLink::rewriteDescription(const std::string& from, const std::string& sdp) {
  std::istringstream in(sdp);
  std::string out;
  const std::string prefix = "a=candidate:";
  for (std::string line; std::getline(in, line);) {
    // getline leaves the \r of a CRLF ending; kept, it would be doubled when \r\n is appended
    // below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0) {
      auto rewritten = rewriteLine(from, line.substr(2));
      // Leaving the line in would offer the other side a path around the relay.
      if (!rewritten) continue;
      line = "a=" + *rewritten;
    }
    out += line + "\r\n";
  }
  return out;
}

}  // namespace rtc::test
