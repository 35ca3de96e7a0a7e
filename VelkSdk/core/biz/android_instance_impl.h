#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/biz/android_instance.h"
#include "core/network/http_client.h"

namespace velksdk {

class AccessInfoManager;
class SessionImpl;

// The one phone-operations object, owned by the client. Addresses, uploads and
// batch tasks go to the instance's operator; stream requests and trans
// messages through the session the client created last.
class AndroidInstanceImpl : public AndroidInstance {
 public:
  // The HTTP seam; tests put the emulator's CA in.
  using Post = std::function<HttpResponse(const std::string& url, const std::string& body,
                                          const std::vector<std::string>& headers)>;

  AndroidInstanceImpl();
  ~AndroidInstanceImpl() override;

  void SetAccessInfoManager(std::weak_ptr<AccessInfoManager> manager);
  void BindSession(std::weak_ptr<SessionImpl> session);
  void SetPost(Post post);

  void RequestStream(const char* instanceId, bool open, const char* level) const override;
  void SendTransMessage(const char* packageName, const char* message) const override;
  bool GetInstanceImage(char* buffer, int bufferSize, const char* instanceId, int width, int height,
                        int quality) override;
  bool GetInstanceDownloadAddress(char* buffer, int bufferSize, const char* instanceId,
                                  const char* path) override;
  bool GetInstanceDownloadLogcatAddress(char* buffer, int bufferSize, const char* instanceId,
                                        int recentDays) override;
  bool UploadFiles(const char* instanceId, const FileList& files, char** output, size_t* outputSize,
                   Progress progress) override;
  bool UploadMedia(const char* instanceId, const FileList& files, char** output, size_t* outputSize,
                   Progress progress) override;
  int32_t RequestBatchTask(const char* inputJson, char** output, size_t* outputSize) override;
  void FreeResult(char* output) override;

  // Operator addresses other than https:// are refused unless the test switch
  // VELK_ALLOW_HTTP_OPERATOR=1 is set.
  static bool OperatorAddressAllowed(const std::string& address);
  // The address without its query, for log lines.
  static std::string WithoutQuery(const std::string& url);

 private:
  std::string BuildInstanceUrl(const std::string& instanceId, const std::string& path,
                               const std::string& queryTail) const;
  bool CopyAddress(const std::string& address, char* buffer, int bufferSize,
                   const char* tooSmall) const;
  HttpResponse SendHttpRequest(const std::string& url, const std::string& body,
                               const std::vector<std::string>& headers) const;
  bool UploadFilesOrMedia(const char* instanceId, const FileList& files, char** output,
                          size_t* outputSize, bool media, Progress progress);
  std::shared_ptr<SessionImpl> CurrentSession() const;

  mutable std::mutex mutex_;  // guards the two references and the seam
  std::weak_ptr<AccessInfoManager> access_info_manager_;
  std::weak_ptr<SessionImpl> session_;
  Post post_;
};

// Result texts handed to the caller: NUL-terminated, freed with FreeResult.
char* AllocateResult(const std::string& text, size_t* size);
// Styled JSON text of value.
std::string StyledText(const Json::Value& value);

}  // namespace velksdk
