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

bool has(const GstSDPMedia* media, const char* key) { return gst_sdp_media_get_attribute_val(media, key); }

// A section without both credentials of its own takes both from the session
// (webrtcbin passes a missing one on to the ICE agent, which refuses it).
std::string sectionCredentialsProblem(const GstSDPMessage* sdp) {
  const bool session = sessionCount(sdp, "ice-ufrag") && sessionCount(sdp, "ice-pwd");
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
    const GstSDPMedia* media = gst_sdp_message_get_media(sdp, i);
    if (has(media, "bundle-only") || (has(media, "ice-ufrag") && has(media, "ice-pwd")) || session) continue;
    return "m-section " + std::to_string(i) + " has no ICE ufrag and password, nor has the session both";
  }
  return {};
}

const char* midOf(const GstSDPMessage* sdp, guint index) {
  return gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(sdp, index), "mid");
}

// The m-section webrtcbin takes as the BUNDLE tag (the first mid of the first
// a=group line, when it says BUNDLE), as webrtcbin finds it; -1 without one.
int bundleTagIndex(const GstSDPMessage* sdp) {
  const char* group = gst_sdp_message_get_attribute_val(sdp, "group");
  if (!group || std::strncmp(group, "BUNDLE ", 7) != 0) return -1;
  const std::string value = group + 7;
  const std::string tag = value.substr(0, value.find(' '));
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i)
    if (g_strcmp0(midOf(sdp, i), tag.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

bool isDataChannel(const GstSDPMedia* media) {
  return g_strcmp0(gst_sdp_media_get_media(media), "application") == 0 && gst_sdp_media_formats_len(media) == 1 &&
         g_strcmp0(gst_sdp_media_get_format(media, 0), "webrtc-datachannel") == 0;
}

std::string (*const kMessageChecks[])(const GstSDPMessage*) = {
    sessionCredentialsProblem,
    sectionCredentialsProblem,
};

int firstDataChannel(const GstSDPMessage* sdp) {
  for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i)
    if (isDataChannel(gst_sdp_message_get_media(sdp, i))) return static_cast<int>(i);
  return -1;
}

// webrtcbin keeps the data channel's transport under the index of the offer's
// BUNDLE tag and asserts when a later description bundles on the data channel
// at another index. Our answer tags its first m-section, so a data channel
// there must be the offer's tag too; an answer may tag the data channel only
// where our offer keeps its transport.
std::string bundleTagProblem(const GstSDPMessage* sdp, SdpType type, const GstSDPMessage* local) {
  const int tag = bundleTagIndex(sdp);
  if (tag < 0) return {};
  if (type == SdpType::kOffer) {
    if (tag != 0 && isDataChannel(gst_sdp_message_get_media(sdp, 0)))
      return "the data channel's m-section 0 is not the BUNDLE tag (m-section " + std::to_string(tag) + ")";
    return {};
  }
  if (!local || !isDataChannel(gst_sdp_message_get_media(sdp, tag))) return {};
  int ours = bundleTagIndex(local);
  if (ours < 0) ours = firstDataChannel(local);
  if (tag != ours)
    return "the BUNDLE tag is the data channel's m-section " + std::to_string(tag) + ", ours m-section " +
           std::to_string(ours);
  return {};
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
  Message previous = local.empty() ? Message(nullptr, &gst_sdp_message_free) : parse(local);
  if (type == SdpType::kOffer && previous)
    if (std::string problem = reofferProblem(message.get(), previous.get()); !problem.empty()) return problem;
  return bundleTagProblem(message.get(), type, previous.get());
}

}  // namespace rtc
