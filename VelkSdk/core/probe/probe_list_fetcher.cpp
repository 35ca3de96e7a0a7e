/*
 * Asks an accelerator host for the nodes to probe and reports a list, a switch-off by the server,
 * or a failure with its text. Fetch builds the request and passes the reply to HandleReply, which
 * is static and so works from the reply and the callback alone. The zone helpers take no part in
 * the request; they convert between a zone and its host name by adding or removing the fixed
 * suffix.
 */
#include "core/probe/probe_list_fetcher.h"

#include <exception>
#include <memory>

#include <json/value.h>

#include "core/probe/probe_log.h"
#include "utils/json_reader.h"

namespace velksdk::probe {

const char* const ProbeListFetcher::kDomainSuffix = "-accel.velkcloud.com";

ProbeListFetcher::ProbeListFetcher(const std::string& acceleratorDomain)
    : ProbeListFetcher(acceleratorDomain, CreateHttpClient()) {}

ProbeListFetcher::ProbeListFetcher(const std::string& acceleratorDomain, std::shared_ptr<HttpRequestClient> client)
    : accelerator_domain(acceleratorDomain), http_client_(std::move(client)) {}

void ProbeListFetcher::Fetch(ProbeListCallback callback) {
  if (!callback) return;
  // Reported on the calling thread before Fetch returns, since no URL can be built without a host.
  if (accelerator_domain.empty()) {
    callback(false, false, {}, "accelerator_domain is empty");
    return;
  }
  const std::string url = "https://" + accelerator_domain + "/probe/list";
  const std::string body = "{}";
  const HttpRequestClient::Headers headers{{"Content-Type", "application/json"}};
  ProbeLog::d("=== /probe/list 请求 ===");
  ProbeLog::d("  URL: " + url);
  ProbeLog::d("  Body: " + body);
  // The handler holds only the callback; the returned handle does not cancel when dropped.
  http_client_->PostAsync(
      url, body, [callback](const HttpResp& response) { HandleReply(response, callback); }, headers);
}

void ProbeListFetcher::HandleReply(const HttpResp& response, const ProbeListCallback& callback) {
  std::string failure;
  std::vector<std::string> domains;
  bool enabled = true;
  try {
    ProbeLog::d("=== /probe/list 响应 ===");
    ProbeLog::d("  Status: " + std::to_string(response.status_code));
    ProbeLog::d("  Body: " + response.body);
    if (!response.error.empty()) ProbeLog::d("  Error: " + response.error);
    // A transport error fails the fetch even beside a 2xx status. Without one, 204 goes on to the
    // parser and 302 fails here.
    if (!response.error.empty() || response.status_code < 200 || response.status_code > 299) {
      const std::string message =
          "HTTP request failed: " + response.error + " status=" + std::to_string(response.status_code);
      ProbeLog::w(message);
      callback(false, false, {}, message);
      return;
    }
    Json::Value root;
    std::string errors;
    if (!JsonReader::Parse(response.body, &root, &errors)) {
      const std::string message = "Failed to parse JSON response: " + errors;
      ProbeLog::w(message);
      callback(false, false, {}, message);
      return;
    }
    // The second argument is the end of the key, 6 characters on. The isObject test comes first
    // because find is meant for objects, and a valid reply may be an array or a number.
    const Json::Value* enable = root.isObject() ? root.find("Enable", "Enable" + 6) : nullptr;
    // Only a JSON boolean false switches probing off; a missing key, 0 or the string "false"
    // leaves it on.
    enabled = !(enable && enable->isBool() && !enable->asBool());
    ProbeLog::d(std::string("  Enable: ") + (enabled ? "true" : "false"));
    if (!enabled) {
      ProbeLog::i("Probe is disabled by server (Enable=false)");
      callback(true, false, {}, "");
      return;
    }
    const char* listKey = "ProbeAcceleratorServerList";
    const Json::Value* list = root.isObject() ? root.find(listKey, listKey + 26) : nullptr;
    if (list && list->isArray()) {
      for (const Json::Value& entry : *list) {
        // Other entry types are skipped without failing the reply: ["a", 5, "b"] yields a and b.
        // An empty array is a success with no domains.
        if (entry.isString()) domains.push_back(entry.asString());
      }
      ProbeLog::d("Fetched " + std::to_string(domains.size()) + " probe domains");
    } else {
      failure = "Response missing ProbeAcceleratorServerList array";
      ProbeLog::w(failure);
    }
  } catch (const std::exception& e) {
    failure = std::string("Exception in /probe/list callback: ") + e.what();
    ProbeLog::e(failure);
  } catch (...) {
    failure = "Unknown exception in /probe/list callback";
    ProbeLog::e(failure);
  }
  // Called outside the try: a throwing callback is the caller's, not a reply failure.
  if (failure.empty()) callback(true, true, domains, "");
  else callback(false, false, {}, failure);
}

std::string ProbeListFetcher::ExtractZoneFromDomain(const std::string& host) {
  const std::string suffix = kDomainSuffix;
  // The size test must come first, as the unsigned subtraction would wrap for a shorter host. A
  // host that is only the suffix has no zone either. For "eu1" plus the 20-character suffix, 23 -
  // 20 leaves the first 3 characters.
  if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  return host.substr(0, host.size() - suffix.size());
}

std::string ProbeListFetcher::ZoneToDomain(const std::string& zone) {
  return zone.empty() ? std::string() : zone + kDomainSuffix;
}

std::vector<std::string> ProbeListFetcher::FilterCurrentZone(const std::vector<std::string>& hosts,
                                                             const std::string& currentZone) {
  std::vector<std::string> kept;
  for (const auto& host : hosts) {
    // A host without the suffix has an empty zone, so it stays in the list whenever currentZone is
    // set. Order and duplicates are preserved.
    if (ExtractZoneFromDomain(host) != currentZone) kept.push_back(host);
  }
  return kept;
}

}  // namespace velksdk::probe
