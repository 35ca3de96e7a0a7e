#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/network/http_request_client.h"
#include "core/probe/probe_list_provider.h"

namespace velksdk::probe {

// POST "/probe/list" to the accelerator host and the reply read into a node list.
class ProbeListFetcher {
 public:
  // Host-name suffix of every accelerator node: a node is zone + suffix.
  static const char* const kDomainSuffix;

  explicit ProbeListFetcher(const std::string& acceleratorDomain);
  ProbeListFetcher(const std::string& acceleratorDomain, std::shared_ptr<HttpRequestClient> client);

  // One request; returns at once. An empty callback sends nothing.
  void Fetch(ProbeListCallback callback);

  static std::string ExtractZoneFromDomain(const std::string& host);
  static std::string ZoneToDomain(const std::string& zone);
  static std::vector<std::string> FilterCurrentZone(const std::vector<std::string>& hosts,
                                                    const std::string& currentZone);

 private:
  static void HandleReply(const HttpResp& response, const ProbeListCallback& callback);

  std::string accelerator_domain;
  std::shared_ptr<HttpRequestClient> http_client_;
};

}  // namespace velksdk::probe
