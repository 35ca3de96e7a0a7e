#include "SdpValidation.h"

#include <gst/sdp/sdp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

namespace rtc {
namespace {

using Message = std::unique_ptr<GstSDPMessage, decltype(&gst_sdp_message_free)>;

// Every line is "<type>=<value>" with a one-letter type, and the first says "v=0".
std::string lineProblem(const std::string& sdp) {
  if (sdp.find('\0') != std::string::npos) return "the description holds a NUL byte";
  std::istringstream in(sdp);
  bool first = true;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (first && line != "v=0") return "the description does not begin with v=0";
    first = false;
    if (line.size() < 2 || line[1] != '=' || line[0] < 'a' || line[0] > 'z')
      return "line \"" + line.substr(0, 40) + "\" is not <type>=<value>";
  }
  return first ? "the description is empty" : "";
}

size_t sessionCount(const GstSDPMessage* sdp, const char* key) {
  size_t count = 0;
  for (guint i = 0; i < gst_sdp_message_attributes_len(sdp); ++i)
    if (std::strcmp(gst_sdp_message_get_attribute(sdp, i)->key, key) == 0) ++count;
  return count;
}

// A section that lacks its own ICE credentials makes webrtcbin read the
// session's, asserting that each is there once.
std::string sessionCredentialsProblem(const GstSDPMessage* sdp) {
  for (const char* key : {"ice-ufrag", "ice-pwd"})
    if (sessionCount(sdp, key) > 1) return std::string("the session gives a=") + key + " more than once";
  return {};
}

std::string (*const kMessageChecks[])(const GstSDPMessage*) = {
    sessionCredentialsProblem,
};

const char* midOf(const GstSDPMessage* sdp, guint index) {
  return gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, index), "mid");
}

// Answering a re-offer, webrtcbin asserts that each m-section it answered
// before keeps its mid.
std::string reofferProblem(const GstSDPMessage* offer, const GstSDPMessage* local) {
  const guint both = std::min(gst_sdp_message_medias_len(offer), gst_sdp_message_medias_len(local));
  for (guint i = 0; i < both; ++i) {
    const char* before = midOf(local, i);
    const char* now = midOf(offer, i);
    if (g_strcmp0(before, now) != 0)
      return "m-section " + std::to_string(i) + " changes its mid from \"" + (before ? before : "") + "\" to \"" +
             (now ? now : "") + "\"";
  }
  return {};
}

Message parse(const std::string& sdp) {
  GstSDPMessage* parsed = nullptr;
  if (gst_sdp_message_new_from_text(sdp.c_str(), &parsed) != GST_SDP_OK && parsed) {
    gst_sdp_message_free(parsed);
    parsed = nullptr;
  }
  return Message(parsed, &gst_sdp_message_free);
}

}  // namespace

std::string SdpValidation::problemOf(const std::string& sdp, SdpType type, const std::string& local) {
  if (std::string problem = lineProblem(sdp); !problem.empty()) return problem;
  Message message = parse(sdp);
  if (!message) return "SDP does not parse";
  if (gst_sdp_message_medias_len(message.get()) == 0) return "the description has no m-section";
  for (auto check : kMessageChecks)
    if (std::string problem = check(message.get()); !problem.empty()) return problem;
  if (type == SdpType::kOffer && !local.empty())
    if (Message previous = parse(local))
      if (std::string problem = reofferProblem(message.get(), previous.get()); !problem.empty()) return problem;
  return {};
}

}  // namespace rtc
