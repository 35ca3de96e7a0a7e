#pragma once

#include <functional>
#include <memory>

#include "core/network/http_request_client.h"
#include "core/probe/probe_list_fetcher.h"
#include "core/probe/probe_list_provider.h"

namespace velksdk::probe {

// One new fetcher (with its own HTTP client) per request. Calls must not overlap.
class ProbeListProviderImpl : public IProbeListProvider {
 public:
  using ClientMaker = std::function<std::shared_ptr<HttpRequestClient>()>;

  ProbeListProviderImpl();
  // Where the fetchers' clients come from (tests give their own transport).
  explicit ProbeListProviderImpl(ClientMaker makeClient);

  void Fetch(const std::string& acceleratorDomain, ProbeListCallback callback) override;

 private:
  ClientMaker make_client_;
  std::shared_ptr<ProbeListFetcher> fetcher_;
};

}  // namespace velksdk::probe
