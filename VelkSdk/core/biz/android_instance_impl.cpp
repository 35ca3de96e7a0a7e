/*
 * Builds the addresses for screenshots, downloads and logcat of an instance, forwards stream
 * requests and messages to the bound session, and sends HTTP posts. The session and the access
 * manager are held weakly, so this object keeps neither alive and each use must first lock the
 * pointer. mutex_ guards those two pointers and the post function; it is held only while they are
 * copied, never during a call into them. Both must be set before the calls that need them, which
 * otherwise log a warning and give up.
 */
#include "core/biz/android_instance_impl.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include <json/writer.h>

#include "core/biz/access_info_manager.h"
#include "core/session/session_impl.h"
#include "logger/log_utils.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

const char* const kTag = "AndroidInstanceImpl";

// getenv returns null for an unset variable, which must not reach a std::string, so it is replaced
// by empty text.
std::string CaFileSetting() {
  const char* value = std::getenv("VELK_CA_FILE");
  return value ? value : "";
}

}  // namespace

// The size includes the terminating zero: "ok" gives 3. If memory runs out the result is null and
// the size is not written. The caller owns the array and releases it through FreeResult.
char* AllocateResult(const std::string& text, size_t* size) {
  char* result = new (std::nothrow) char[text.size() + 1];
  if (!result) return nullptr;
  std::memcpy(result, text.c_str(), text.size() + 1);
  *size = text.size() + 1;
  return result;
}

// Indents with tabs and adds the final newline that writeString leaves out.
std::string StyledText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  return Json::writeString(builder, value) + "\n";
}

// The default post function creates a client per request, so parallel requests share no client,
// and reads the CA file setting anew each time. SetPost replaces it.
AndroidInstanceImpl::AndroidInstanceImpl()
    : post_([](const std::string& url, const std::string& body,
               const std::vector<std::string>& headers) {
        HttpClient client;
        client.SetCaInfo(CaFileSetting());
        return client.PostWithHeaders(url, body, headers, std::string());
      }) {}

AndroidInstanceImpl::~AndroidInstanceImpl() = default;

void AndroidInstanceImpl::SetAccessInfoManager(std::weak_ptr<AccessInfoManager> manager) {
  std::lock_guard<std::mutex> lock(mutex_);
  access_info_manager_ = std::move(manager);
}

void AndroidInstanceImpl::BindSession(std::weak_ptr<SessionImpl> session) {
  std::lock_guard<std::mutex> lock(mutex_);
  session_ = std::move(session);
}

void AndroidInstanceImpl::SetPost(Post post) {
  std::lock_guard<std::mutex> lock(mutex_);
  post_ = std::move(post);
}

// Returns a strong reference, which keeps the session alive for the caller's whole call after the
// mutex is released. It is null when no session was bound or the bound one is gone.
std::shared_ptr<SessionImpl> AndroidInstanceImpl::CurrentSession() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return session_.lock();
}

// rfind with position 0 tests the prefix only. The comparison is case-sensitive, and plain http
// passes only while the environment variable is exactly "1"; it is read on each call that gets
// this far.
bool AndroidInstanceImpl::OperatorAddressAllowed(const std::string& address) {
  if (address.rfind("https://", 0) == 0) return true;
  const char* allow = std::getenv("VELK_ALLOW_HTTP_OPERATOR");
  return allow && std::strcmp(allow, "1") == 0 && address.rfind("http://", 0) == 0;
}

std::string AndroidInstanceImpl::WithoutQuery(const std::string& url) {
  return url.substr(0, url.find('?'));
}

void AndroidInstanceImpl::RequestStream(const char* instanceId, bool open, const char* level) const {
  auto session = CurrentSession();
  if (!session) {
    LogUtils::w(kTag, "RequestStream() session=nullptr");
    return;
  }
  session->RequestStream(instanceId, open, level);
}

void AndroidInstanceImpl::SendTransMessage(const char* packageName, const char* message) const {
  auto session = CurrentSession();
  if (!session) {
    LogUtils::w(kTag, "SendTransMessage() session=nullptr");
    return;
  }
  session->SendTransMessage(packageName, message);
}

// The token goes in request headers only: the addresses handed out carry the
// signed instance parameter but never the token.
std::string AndroidInstanceImpl::BuildInstanceUrl(const std::string& instanceId,
                                                  const std::string& path,
                                                  const std::string& queryTail) const {
  std::shared_ptr<AccessInfoManager> manager;
  {
    // The lock covers only the weak pointer. The manager takes its own mutex in the calls below,
    // so the two are never held together here.
    std::lock_guard<std::mutex> lock(mutex_);
    manager = access_info_manager_.lock();
  }
  if (!manager) {
    LogUtils::w(kTag, "BuildInstanceUrl() token or access info is not set");
    return std::string();
  }
  const InstanceAccessInfo record = manager->getInstanceAccessInfo(instanceId);
  const std::string edge = manager->edgeProxyAddress();
  // An edge proxy address takes precedence over the instance's operator address. Without one, an
  // unknown instance has an empty record and therefore ends at the check below.
  const std::string base = edge.empty() ? record.operatorAddress : edge;
  if (base.empty()) {
    LogUtils::e(kTag, "BuildInstanceUrl() no valid address for instance: " + instanceId);
    return std::string();
  }
  if (!OperatorAddressAllowed(base)) {
    LogUtils::e(kTag, "BuildInstanceUrl() refused a non-HTTPS address: " + WithoutQuery(base));
    return std::string();
  }
  // The instance id is encoded here, but queryTail is appended as it stands, so callers must
  // encode their values and begin with "&". The path must begin with a slash.
  std::string url = base + path + "?instance_id=" + StringUtil::UrlEncode(instanceId) + queryTail;
  // The signed parameter is added only when the operator is addressed directly; an address through
  // the edge proxy goes without it.
  if (edge.empty()) {
    const std::string signedInfo = StringUtil::BuildInstanceAccessInfoParam(record);
    if (!signedInfo.empty()) url += "&InstanceInfo=" + signedInfo;
  }
  return url;
}

// Copies all or nothing: the buffer is untouched when the address is empty or does not fit.
// bufferSize must be positive, as a negative value would turn into a huge size_t; the callers
// check this first.
bool AndroidInstanceImpl::CopyAddress(const std::string& address, char* buffer, int bufferSize,
                                      const char* tooSmall) const {
  if (address.empty()) return false;
  // One byte more is needed for the terminator, so an address of 100 characters needs a buffer of
  // 101.
  if (static_cast<size_t>(bufferSize) < address.size() + 1) {
    LogUtils::e(kTag, tooSmall);
    return false;
  }
  std::memcpy(buffer, address.c_str(), address.size() + 1);
  return true;
}

bool AndroidInstanceImpl::GetInstanceImage(char* buffer, int bufferSize, const char* instanceId,
                                           int width, int height, int quality) {
  if (!buffer || bufferSize <= 0 || !instanceId) {
    LogUtils::e(kTag, "GetInstanceImage() invalid input arguments");
    return false;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // The timestamp is in milliseconds but moves in whole seconds: 1700000000 seconds become
  // 1700000000000. Widening to 64 bits before the multiplication keeps that product in range.
  std::string tail = "&screenshot_quality=" + std::to_string(quality) +
                     "&timestamp=" + std::to_string(static_cast<int64_t>(seconds) * 1000);
  // Both dimensions must be positive; if either is zero or negative, neither is sent.
  if (width > 0 && height > 0) {
    tail += "&screenshot_width=" + std::to_string(width) +
            "&screenshot_height=" + std::to_string(height);
  }
  return CopyAddress(BuildInstanceUrl(instanceId, "/KvuScreenshot", tail), buffer, bufferSize,
                     "buffer is not enough");
}

// The path on the phone is percent-encoded, so a "&" or "?" in a file name cannot break up the
// query.
bool AndroidInstanceImpl::GetInstanceDownloadAddress(char* buffer, int bufferSize,
                                                     const char* instanceId, const char* path) {
  if (!buffer || bufferSize <= 0 || !instanceId || !path) return false;
  const std::string url =
      BuildInstanceUrl(instanceId, "/KvuDownload", "&path=" + StringUtil::UrlEncode(path));
  return CopyAddress(url, buffer, bufferSize,
                     ("buffer is not enough for URL: " + WithoutQuery(url)).c_str());
}

bool AndroidInstanceImpl::GetInstanceDownloadLogcatAddress(char* buffer, int bufferSize,
                                                           const char* instanceId, int recentDays) {
  if (!buffer || bufferSize <= 0 || !instanceId) {
    LogUtils::e(kTag, "GetInstanceDownloadLogcatAddress() invalid input arguments");
    return false;
  }
  const std::string url = BuildInstanceUrl(instanceId, "/KvuDownloadLogcat",
                                           "&recent_day=" + std::to_string(recentDays));
  return CopyAddress(url, buffer, bufferSize,
                     ("buffer is not enough for URL: " + WithoutQuery(url)).c_str());
}

HttpResponse AndroidInstanceImpl::SendHttpRequest(const std::string& url, const std::string& body,
                                                  const std::vector<std::string>& headers) const {
  Post post;
  {
    // The post function is copied so that a long request does not hold the mutex. A SetPost
    // meanwhile affects only later requests.
    std::lock_guard<std::mutex> lock(mutex_);
    post = post_;
  }
  // The body carries tokens: only its size is logged.
  LogUtils::d(kTag, "Request URL: " + WithoutQuery(url) + ", Request Body: " +
                        std::to_string(body.size()) + " bytes");
  HttpResponse response = post(url, body, headers);
  LogUtils::d(kTag, "Response for URL: " + WithoutQuery(url) +
                        ", Status: " + std::to_string(response.status_code) +
                        ", Body: " + response.body);
  return response;
}

// Counterpart of AllocateResult, whose new[] requires delete[]. A null pointer is allowed and does
// nothing.
void AndroidInstanceImpl::FreeResult(char* output) { delete[] output; }

}  // namespace velksdk
