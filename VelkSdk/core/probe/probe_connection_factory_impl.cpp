/*
 * Sets up one peer connection per probed node by trading an SDP offer for an answer over HTTP.
 * Initialize must succeed before Create, which makes the offer, posts it and returns while the
 * request is still running. The reply reaches HandleReply later, which takes the answer out with
 * ExtractAnswer and gives it to the peer connection, or closes that connection and reports a
 * reason. Failures before the post are reported inside Create itself, with a null result.
 */
#include "core/probe/probe_connection_factory_impl.h"

#include <exception>

#include <json/value.h>

#include "core/probe/probe_connection_impl.h"
#include "core/probe/probe_log.h"
#include "utils/base64_utils.h"
#include "utils/crypto_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk::probe {
namespace {

// Looks a key up without inserting it. Null means a missing key or a value that is no object;
// otherwise the pointer leads into the given object and is good only as long as that object lives.
const Json::Value* Member(const Json::Value& object, const char* key) {
  return object.isObject() ? object.find(key, key + std::char_traits<char>::length(key)) : nullptr;
}

// The bodies carry ICE credentials inside their sessions: only their size is logged.
std::string SizeOnly(const std::string& body) { return "<" + std::to_string(body.size()) + " bytes>"; }

}  // namespace

ProbeConnectionFactoryImpl::ProbeConnectionFactoryImpl()
    : ProbeConnectionFactoryImpl([] { return CreateHttpClient(); }) {}

ProbeConnectionFactoryImpl::ProbeConnectionFactoryImpl(ClientMaker makeClient) : make_client_(std::move(makeClient)) {}

// Peer connections made in Create hold this factory as a raw pointer, so none may still use it
// here.
ProbeConnectionFactoryImpl::~ProbeConnectionFactoryImpl() {
  if (factory_) factory_->Dispose();
  factory_.reset();
}

// Repeated calls after a success do nothing. A failed attempt drops its half-made factory, so the
// next call starts afresh.
bool ProbeConnectionFactoryImpl::Initialize() {
  if (initialized_) return true;
  factory_ = std::make_unique<ProbePeerConnectionFactory>();
  if (!factory_->Initialize()) {
    ProbeLog::e("Failed to initialize ProbePeerConnectionFactory");
    factory_.reset();
    return false;
  }
  initialized_ = true;
  ProbeLog::i("ProbePeerConnectionFactory initialized successfully");
  return true;
}

// The session is serialized and Base64-encoded first, so the outer body carries it as one string
// rather than a nested object. Two bodies for the same offer still differ in RequestID.
std::string ProbeConnectionFactoryImpl::BuildPlayBody(const std::string& offer) {
  Json::Value session(Json::objectValue);
  session["deviceInfo"]["platform"] = "pc";
  session["sdkType"] = "Android";
  session["sdp"] = offer;
  session["type"] = "offer";
  Json::Value body(Json::objectValue);
  body["ClientSession"] = Base64Utils::Base64Encode(StringUtil::ToJsonString(session));
  body["RequestID"] = CrptoUtils::Generate_UUID_v4();
  body["Streaming"] = "open";
  return StringUtil::ToJsonString(body);
}

// onFailed may run on the caller's thread before this returns, so it must not take a lock the
// caller holds.
std::shared_ptr<IProbeConnection> ProbeConnectionFactoryImpl::Create(const std::string& domain,
                                                                     std::function<void()> onConnected,
                                                                     std::function<void(const std::string&)> onFailed) {
  ProbeLog::d("Create() called for domain=" + domain);
  if (!initialized_ || !factory_) {
    ProbeLog::e("Create() called but factory not initialized");
    if (onFailed) onFailed("ProbeConnectionFactory not initialized");
    return nullptr;
  }
  auto pc = std::make_shared<ProbePeerConnection>(domain, factory_.get());
  auto connection = std::make_shared<ProbeConnectionImpl>(pc);
  // Set before negotiation starts, so that an event during it finds both callbacks in place.
  pc->SetOnConnected(onConnected);
  pc->SetOnFailed(onFailed);

  ProbeLog::d("Create() calling CreateOfferAndGetSdp for " + domain + " ...");
  const std::string offer = pc->CreateOfferAndGetSdp();
  if (offer.empty()) {
    const std::string reason = "Failed to create SDP offer for " + domain;
    ProbeLog::e(reason);
    if (onFailed) onFailed(reason);
    return nullptr;
  }
  ProbeLog::d("Create() CreateOfferAndGetSdp succeeded for " + domain + " sdp_length=" + std::to_string(offer.size()));
  ProbeLog::d("Generated SDP offer for " + domain + " (length=" + std::to_string(offer.size()) + ")");

  const std::string body = BuildPlayBody(offer);
  const std::string url = "https://" + domain + "/probe/play";
  std::shared_ptr<HttpRequestClient> client = make_client_();
  // One attempt of the whole 10 s: without retries an attempt gets only the
  // first-attempt time-out, so that one is set as well.
  client->SetTimeout(kPlayTimeoutMs);
  client->SetRetryConfig(0, kPlayTimeoutMs, 1.0);
  client->SetRetryEnabled(false);
  connection->SetRequestClient(client);
  ProbeLog::d("=== /probe/play 请求 ===");
  ProbeLog::d("  URL: " + url);
  ProbeLog::d("  Body: " + SizeOnly(body));
  // The captured pointers keep the peer connection and its wrapper alive while the handler exists,
  // even if the caller drops the result. HandleReply is static, so the handler does not capture
  // this object.
  client->PostAsync(
      url, body,
      [pc, connection, domain, onFailed](const HttpResp& response) { HandleReply(response, pc, domain, onFailed); },
      {{"Content-Type", "application/json"}});
  return connection;
}

// Undoes two layers: the reply is JSON whose ServerSession is Base64 text of another JSON object,
// and that one holds the sdp. Each layer is type-checked before it is read.
std::string ProbeConnectionFactoryImpl::ExtractAnswer(const std::string& body) {
  Json::Value root;
  std::string errors;
  if (!JsonReader::Parse(body, &root, &errors) || !root.isObject()) {
    ProbeLog::e("Failed to parse /probe/play response JSON: " + errors);
    return {};
  }
  const Json::Value* code = Member(root, "Code");
  // A missing Code counts as success, and so does a numeric 0 or 0.0. The string "0" or a null is
  // refused like any other error code.
  if (code && !(code->isNumeric() && code->asDouble() == 0)) {
    const Json::Value* message = Member(root, "Message");
    ProbeLog::e("/probe/play 返回错误: Code=" + StringUtil::ToJsonString(*code) +
                " Message=" + (message && message->isString() ? message->asString() : std::string("unknown")));
    return {};
  }
  const Json::Value* session = Member(root, "ServerSession");
  if (!session || !session->isString()) {
    ProbeLog::e("/probe/play response missing ServerSession field");
    return {};
  }
  if (session->asString().empty()) {
    ProbeLog::e("/probe/play ServerSession is empty");
    return {};
  }
  const std::string decoded = Base64Utils::Base64Decode(session->asString());
  if (decoded.empty()) {
    ProbeLog::e("Failed to Base64 decode ServerSession");
    return {};
  }
  Json::Value record;
  if (!JsonReader::Parse(decoded, &record, &errors) || !record.isObject()) {
    ProbeLog::e("Failed to parse ServerSession JSON: " + errors);
    return {};
  }
  const Json::Value* sdp = Member(record, "sdp");
  if (!sdp || !sdp->isString()) {
    ProbeLog::e("ServerSession missing sdp field");
    return {};
  }
  // An empty sdp passes through as an empty string, which HandleReply treats like any other
  // unusable answer.
  return sdp->asString();
}

// Only an accepted answer returns early; every other path fills in reason and falls through to the
// common failure steps at the end.
void ProbeConnectionFactoryImpl::HandleReply(const HttpResp& response, const std::shared_ptr<ProbePeerConnection>& pc,
                                             const std::string& domain,
                                             const std::function<void(const std::string&)>& onFailed) {
  std::string reason;
  try {
    ProbeLog::d("=== /probe/play 响应 ===");
    ProbeLog::d("  Status: " + std::to_string(response.status_code));
    ProbeLog::d("  Body: " + SizeOnly(response.body));
    if (!response.error.empty()) ProbeLog::d("  Error: " + response.error);
    // A transport error fails the reply whatever its status; without one, 200 to 299 passes and a
    // 302, for example, fails.
    if (!response.error.empty() || response.status_code < 200 || response.status_code > 299) {
      reason = "HTTP POST /probe/play failed for " + domain + ": " + response.error +
               " status=" + std::to_string(response.status_code);
      ProbeLog::w(reason);
    } else {
      ProbeLog::d("/probe/play response for " + domain + ": " + SizeOnly(response.body));
      const std::string answer = ExtractAnswer(response.body);
      if (answer.empty()) {
        reason = "Failed to parse answer SDP from /probe/play response for " + domain;
        ProbeLog::e(reason);
      } else {
        ProbeLog::d("Got answer SDP for " + domain + " (length=" + std::to_string(answer.size()) + ")");
        if (pc->SetAnswerSdp(answer)) {
          ProbeLog::i("Probe connection setup complete for " + domain);
          // The answer has been taken, which does not yet mean connected: onConnected is left to
          // the peer connection.
          return;
        }
        reason = "Failed to set answer SDP for " + domain;
        ProbeLog::e(reason);
      }
    }
  } catch (const std::exception& e) {
    reason = "Exception in /probe/play callback for " + domain + ": " + e.what();
    ProbeLog::e(reason);
  } catch (...) {
    reason = "Unknown exception in /probe/play callback for " + domain;
    ProbeLog::e(reason);
  }
  // Reached on failure only, exceptions included. The peer connection is closed before the failure
  // is reported.
  pc->Close();
  if (onFailed) onFailed(reason);
}

}  // namespace velksdk::probe
