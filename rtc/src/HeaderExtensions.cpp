/*
 * Negotiates the transport-wide congestion control extension and its feedback. addToCodec() puts
 * both into the codec caps for our offers, matchOffer() edits an answer, media by media, until it
 * agrees with the offer, and setFeedbackInterval() tunes the RTP sessions once they exist. The
 * helpers read the SDP attributes into maps and sets keyed by URI or payload type, which
 * matchMedia() then compares.
 */
#include "HeaderExtensions.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace rtc {
namespace {

// An extension added here is kept and added in answers by matchMedia(); offers and feedback name
// kTransportWideCc directly.
const char* const kSupported[] = {HeaderExtensions::kTransportWideCc};

bool supported(const std::string& uri) {
  for (const char* known : kSupported)
    if (uri == known) return true;
  return false;
}

// "3 uri" or "3/recvonly uri [attributes]": the id and the URI.
bool parseExtmap(const char* value, int* id, std::string* uri) {
  if (!value) return false;
  char* end = nullptr;
  long parsed = std::strtol(value, &end, 10);
  // Rejects text without a leading number and ids outside 1 to 255, so "0 uri" and "x uri" both
  // fail.
  if (end == value || parsed < 1 || parsed > 255) return false;
  // Searching from the end of the number skips a direction: "3/recvonly uri a" leaves "uri a", and
  // the URI is cut at the next space.
  const char* space = std::strchr(end, ' ');
  if (!space) return false;
  std::string rest(space + 1);
  *id = static_cast<int>(parsed);
  *uri = rest.substr(0, rest.find(' '));
  return true;
}

std::map<std::string, int> offeredExtensions(const GstSDPMedia* media) {
  std::map<std::string, int> found;
  for (guint i = 0; const char* value = gst_sdp_media_get_attribute_val_n(media, "extmap", i); ++i) {
    int id = 0;
    std::string uri;
    // emplace keeps the first id when the offer names a URI twice.
    if (parseExtmap(value, &id, &uri)) found.emplace(uri, id);
  }
  return found;
}

// The payload types ("102", or "*") the media gives transport-cc feedback to.
std::set<std::string> transportCcPayloads(const GstSDPMedia* media) {
  std::set<std::string> found;
  for (guint i = 0; const char* value = gst_sdp_media_get_attribute_val_n(media, "rtcp-fb", i); ++i) {
    std::string text(value);
    size_t space = text.find(' ');
    // The rest must match in full: "102 transport-cc" yields "102", while "102 nack pli" yields
    // nothing.
    if (space != std::string::npos && text.compare(space + 1, std::string::npos, "transport-cc") == 0)
      found.insert(text.substr(0, space));
  }
  return found;
}

void matchMedia(GstSDPMedia* answer, const GstSDPMedia* offer) {
  const std::map<std::string, int> offered = offeredExtensions(offer);
  std::set<std::string> kept;
  // Backwards, so that removing keeps the indices still to visit.
  for (guint i = gst_sdp_media_attributes_len(answer); i-- > 0;) {
    const GstSDPAttribute* attribute = gst_sdp_media_get_attribute(answer, i);
    if (std::strcmp(attribute->key, "extmap") != 0) continue;
    int id = 0;
    std::string uri;
    auto found = parseExtmap(attribute->value, &id, &uri) ? offered.find(uri) : offered.end();
    // The order matters: insert runs last, so kept holds only URIs that are offered and supported,
    // and a second line with the same URI fails the insert and is removed.
    if (found == offered.end() || !supported(uri) || !kept.insert(uri).second) {
      gst_sdp_media_remove_attribute(answer, i);
    } else if (found->second != id) {
      GstSDPAttribute replacement;
      // Only the id and URI are written again, so a direction or attributes on the old line are
      // dropped. The media takes over the strings, so they are not cleared here.
      gst_sdp_attribute_set(&replacement, "extmap", (std::to_string(found->second) + " " + uri).c_str());
      gst_sdp_media_replace_attribute(answer, i, &replacement);
    }
  }
  // Adds what the offer has and the answer left out, under the offer's id.
  for (const auto& [uri, id] : offered)
    if (supported(uri) && !kept.count(uri))
      gst_sdp_media_add_attribute(answer, "extmap", (std::to_string(id) + " " + uri).c_str());

  // The feedback reports on the extension's sequence numbers, so without it no feedback line is
  // added.
  if (!offered.count(HeaderExtensions::kTransportWideCc)) return;
  const std::set<std::string> offeredFeedback = transportCcPayloads(offer);
  const std::set<std::string> answeredFeedback = transportCcPayloads(answer);
  for (guint i = 0; i < gst_sdp_media_formats_len(answer); ++i) {
    const std::string format = gst_sdp_media_get_format(answer, i);
    // A "*" in the offer is spelled out per format: "* transport-cc" with formats 96 and 97 gives
    // two lines.
    if ((offeredFeedback.count(format) || offeredFeedback.count("*")) && !answeredFeedback.count(format))
      gst_sdp_media_add_attribute(answer, "rtcp-fb", (format + " transport-cc").c_str());
  }
}

}  // namespace

void HeaderExtensions::addToCodec(GstStructure* codec) {
  // The field name carries the id, here "extmap-3".
  const std::string field = "extmap-" + std::to_string(kTransportWideCcId);
  gst_structure_set(codec, field.c_str(), G_TYPE_STRING, kTransportWideCc, "rtcp-fb-transport-cc", G_TYPE_BOOLEAN,
                    TRUE, nullptr);
}

void HeaderExtensions::setFeedbackInterval(GstElement* webrtc, unsigned sessions) {
  GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
  if (!rtpbin) return;
  for (unsigned id = 0; id < sessions; ++id) {
    GObject* session = nullptr;
    // Stays null for an id that has no session; otherwise it is a reference to be released.
    g_signal_emit_by_name(rtpbin, "get-internal-session", id, &session);
    if (!session) continue;
    g_object_set(session, "twcc-feedback-interval",
                 static_cast<GstClockTime>(kFeedbackIntervalMs * GST_MSECOND), nullptr);
    g_object_unref(session);
  }
  gst_object_unref(rtpbin);
}

void HeaderExtensions::matchOffer(GstSDPMessage* answer, const GstSDPMessage* offer) {
  if (!answer || !offer) return;
  // An answer's media sections follow the offer's order, so the same index pairs them.
  guint count = std::min(gst_sdp_message_medias_len(answer), gst_sdp_message_medias_len(offer));
  for (guint i = 0; i < count; ++i) {
    GstSDPMedia* media = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(answer, i));
    const GstSDPMedia* offered = gst_sdp_message_get_media(offer, i);
    // Data channel sections carry no RTP.
    if (std::strcmp(gst_sdp_media_get_media(media), "application") == 0) continue;
    matchMedia(media, offered);
  }
}

}  // namespace rtc
