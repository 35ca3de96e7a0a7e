/*
 * Applies a Configuration to one webrtcbin: bundle and transport policy, STUN and TURN servers,
 * then the settings of the ICE agent beneath it. serverUri() rewrites each server url into
 * webrtcbin's form, and urls it cannot rewrite are logged and skipped. Only a missing ICE agent,
 * or local addresses without a libnice agent, make apply() return an error, and what was set
 * before that stays set.
 */
#include "IceSetup.h"

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include "Logger.h"

namespace rtc {
namespace {

// Percent-encodes all but unreserved characters, since ':' and '@' separate the parts of the uri:
// "a:b@c" becomes "a%3Ab%40c".
std::string escape(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

// Lets apply() skip properties that the installed agent does not have, which GObject would warn
// about.
bool hasProperty(gpointer object, const char* name) {
  return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

GstWebRTCBundlePolicy bundleOf(BundlePolicy policy) {
  switch (policy) {
    case BundlePolicy::kBalanced: return GST_WEBRTC_BUNDLE_POLICY_BALANCED;
    case BundlePolicy::kMaxCompat: return GST_WEBRTC_BUNDLE_POLICY_MAX_COMPAT;
    case BundlePolicy::kMaxBundle: return GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE;
  }
  return GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE;
}

// Masks all but the last four characters of a secret for the log.
std::string masked(const std::string& secret) {
  // A secret this short is starred out entirely; "abcdef" gives "**cdef".
  if (secret.size() <= 4) return std::string(secret.size(), '*');
  return std::string(secret.size() - 4, '*') + secret.substr(secret.size() - 4);
}

}  // namespace

std::string IceSetup::serverUri(const std::string& url, const std::string& user,
                                const std::string& password) {
  size_t colon = url.find(':');
  if (colon == std::string::npos) return {};
  std::string scheme = url.substr(0, colon);
  std::string rest = url.substr(colon + 1);
  while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  if (rest.empty()) return {};
  // STUN takes no credentials, so user and password are left out.
  if (scheme == "stun" || scheme == "stuns") return scheme + "://" + rest;
  if (scheme == "turn" || scheme == "turns")
    return scheme + "://" + escape(user) + ":" + escape(password) + "@" + rest;
  return {};
}

RtcError IceSetup::apply(GstElement* webrtc, const Configuration& config,
                         const std::vector<std::string>& localAddresses, const Logger& logger) {
  g_object_set(webrtc, "bundle-policy", bundleOf(config.bundlePolicy), nullptr);
  g_object_set(webrtc, "ice-transport-policy",
               config.iceTransportPolicy == IceTransportPolicy::kRelay
                   ? GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY
                   : GST_WEBRTC_ICE_TRANSPORT_POLICY_ALL,
               nullptr);
  bool stunSet = false;
  for (const IceServer& server : config.iceServers) {
    for (const std::string& url : server.urls) {
      std::string uri = serverUri(url, server.username, server.password);
      if (uri.empty()) {
        logger.warning("ice server url ignored: " + url);
        continue;
      }
      // Matches stun and stuns alike; what remains is turn or turns, as serverUri() returns no
      // other scheme.
      if (uri.rfind("stun", 0) == 0) {
        if (stunSet) continue;  // webrtcbin takes one STUN server
        g_object_set(webrtc, "stun-server", uri.c_str(), nullptr);
        stunSet = true;
      } else {
        // Stays FALSE, and is logged as refused, unless the signal handler sets it.
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", uri.c_str(), &added);
        logger.info("turn server " + url + " user " + server.username + " password " +
                    masked(server.password) + (added ? " added" : " refused"));
      }
    }
  }

  GstWebRTCICE* ice = nullptr;
  // Yields a reference of our own, released at the end together with the agent's.
  g_object_get(webrtc, "ice-agent", &ice, nullptr);
  if (!ice) return RtcError::make(RtcError::Type::kInternal, "webrtcbin has no ICE agent");
  if (hasProperty(ice, "ice-tcp")) g_object_set(ice, "ice-tcp", config.tcpCandidates, nullptr);
  RtcError result;
  // Addresses from the configuration replace the caller's list; the two are not merged.
  const auto& addresses = config.iceLocalAddresses.empty() ? localAddresses : config.iceLocalAddresses;
  NiceAgent* agent = nullptr;
  if (hasProperty(ice, "agent")) g_object_get(ice, "agent", &agent, nullptr);
  // No port mapping through UPnP routers: its discovery keeps sockets and the
  // agent alive past the connection, and a peer-to-peer session never needs it.
  if (agent && hasProperty(agent, "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
  if (!addresses.empty()) {
    // A missing agent matters only when there are addresses to give it.
    if (!agent) {
      result = RtcError::make(RtcError::Type::kInternal, "ICE agent is not libnice");
    } else {
      for (const std::string& text : addresses) {
        NiceAddress address;
        nice_address_init(&address);
        // A text that does not parse or that the agent rejects is logged, and the remaining
        // addresses are still tried.
        if (!nice_address_set_from_string(&address, text.c_str()) ||
            !nice_agent_add_local_address(agent, &address))
          logger.warning("ICE local address refused: " + text);
      }
    }
  }
  if (agent) g_object_unref(agent);
  gst_object_unref(ice);
  return result;
}

}  // namespace rtc
