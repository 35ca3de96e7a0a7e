#include "core/probe/probe_list_provider_impl.h"

namespace velksdk::probe {

ProbeListProviderImpl::ProbeListProviderImpl() : ProbeListProviderImpl([] { return CreateHttpClient(); }) {}

ProbeListProviderImpl::ProbeListProviderImpl(ClientMaker makeClient) : make_client_(std::move(makeClient)) {}

void ProbeListProviderImpl::Fetch(const std::string& acceleratorDomain, ProbeListCallback callback) {
  auto fetcher = std::make_shared<ProbeListFetcher>(acceleratorDomain, make_client_());
  fetcher_ = fetcher;
  // The forwarder keeps its fetcher (and its client) until the reply is handled,
  // even after a later Fetch replaced fetcher_.
  fetcher->Fetch([fetcher, callback](bool success, bool enabled, const std::vector<std::string>& domains,
                                     const std::string& error) {
    if (callback) callback(success, enabled, domains, error);
  });
}

}  // namespace velksdk::probe
