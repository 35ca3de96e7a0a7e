/*
 * Builds the batch preview objects. Both entry points share one helper that hands four routes to a
 * mixed router; the standalone cases skip the router and return a back-end directly.
 */
#include "batch/BatchPreviewFactory.h"

#include "batch/bytertc/BatchControlSessionBytertcImpl.h"
#include "batch/p2p/BatchControlSessionWebrtcImpl.h"
#include "batch/router/BatchControlSessionMixedImpl.h"
#include "batch/router/StandaloneBatchRoute.h"
#include "batch/velk/VelkPoolRoute.h"
#include "batch/vorn/BatchControlSessionVornImpl.h"

#include <memory>

namespace corvane {

namespace {

// All four routes are built whatever the filter is; the filter is only handed on to the router,
// with 0 for the unfiltered preview.
BatchControlVideo* mixedRouter(int filter, const std::string& appId) {
  BatchControlSessionMixedImpl::Routes routes;
  routes.bytertc = makeBatchRoute(std::make_unique<BatchControlSessionBytertcImpl>(appId));
  // As a route the Vorn session is made with false, standalone with true.
  routes.vorn = makeBatchRoute(std::make_unique<BatchControlSessionVornImpl>(false));
  routes.p2p = makeBatchRoute(std::make_unique<BatchControlSessionWebrtcImpl>());
  routes.velk = std::make_unique<VelkPoolRoute>();
  return new BatchControlSessionMixedImpl(std::move(routes), filter);
}

}  // namespace

BatchControlVideo* createMixedBatchPreview(const std::string& appId) { return mixedRouter(0, appId); }

BatchControlVideo* createBatchPreview(int streamType, const std::string& appId) {
  switch (streamType) {
    case 1:
    case 3: return mixedRouter(streamType, appId);
    case 4: return new BatchControlSessionVornImpl(true);
    default: return new BatchControlSessionWebrtcImpl();
  }
}

}  // namespace corvane
