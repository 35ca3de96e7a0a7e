/*
 * Sends a set of local files in one blocking multipart POST and turns the JSON answer into an
 * UploadResult. UploadFiles checks that each file opens, builds and runs the libcurl request, then
 * hands the body of a status 200 answer to ReadReply, which alone replaces the initial code of
 * -100. A result still at -100 therefore means that no usable answer arrived. Timeout and CA file
 * are read while the request is built, so they must be set before the upload starts.
 */
#include "core/network/file_uploader.h"

#include <curl/curl.h>

#include <fstream>

#include "core/network/curl_callbacks.h"
#include "core/network/curl_global_manager.h"
#include "logger/log_utils.h"

namespace velksdk {
namespace {

constexpr const char* kTag = "FileUploader";

int OnProgress(void* callback, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
  // libcurl is C code, so an exception from the caller's function must not unwind through it.
  try {
    (*static_cast<FileUploader::ProgressCallback*>(callback))(static_cast<double>(uploadTotal),
                                                              static_cast<double>(uploaded));
  } catch (...) {
  }
  return 0;  // progress never stops the transfer
}

}  // namespace

FileUploader::FileUploader(std::shared_ptr<IJsonParser> parser) : parser_(std::move(parser)) {
  CurlGlobalManager::Ensure();
}

bool FileUploader::IsFileReadable(const std::string& path) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  return in.is_open();
}

std::string FileUploader::GetFileName(const std::string& path) {
  // Either kind of slash counts: "a\b/c.txt" gives "c.txt", and "dir/" gives an empty name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

UploadResult FileUploader::UploadFiles(const std::string& url, const std::string& token,
                                       const FileList& files, ProgressCallback progress) {
  UploadResult result;
  // With nothing to send, code stays -100 and message stays empty.
  if (files.empty()) return result;
  // The whole list is checked before any network work, so one unreadable path rejects the batch
  // with nothing sent.
  for (const auto& file : files) {
    if (!IsFileReadable(file.first)) {
      result.message = "File not found or not readable: " + file.first;
      return result;
    }
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    result.message = "Failed to init curl";
    return result;
  }
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds_));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_info_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_info_.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);

  // libcurl keeps only a pointer to this list and to the form below, so both owners must live past
  // curl_easy_perform.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  if (!token.empty()) {
    headers.reset(curl_slist_append(nullptr, ("token: " + token).c_str()));
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  }

  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(c), &curl_mime_free);
  int number = 1;
  // Each pair becomes two parts, numbered from 1: the first file gives file_1_path with the remote
  // path and file_1 with the content.
  for (const auto& [local, remote] : files) {
    std::string pathField = "file_" + std::to_string(number) + "_path";
    std::string fileField = "file_" + std::to_string(number);
    curl_mimepart* pathPart = curl_mime_addpart(form.get());
    curl_mime_name(pathPart, pathField.c_str());
    curl_mime_data(pathPart, remote.data(), remote.size());
    curl_mimepart* filePart = curl_mime_addpart(form.get());
    curl_mime_name(filePart, fileField.c_str());
    curl_mime_filedata(filePart, local.c_str());
    // Must follow curl_mime_filedata, which sets a file name of its own that this call replaces.
    curl_mime_filename(filePart, GetFileName(local).c_str());
    curl_mime_type(filePart, "application/octet-stream");
    LogUtils::d(kTag, "UploadFiles() local file: " + local + " remote:" + remote +
                          " path_field:" + pathField + " file_field:" + fileField);
    ++number;
  }
  curl_easy_setopt(c, CURLOPT_MIMEPOST, form.get());

  std::string reply;
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlCallbacks::WriteToString);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  // libcurl calls the progress function only with NOPROGRESS off. The address passed is that of
  // this call's own parameter, valid until the transfer ends.
  if (progress) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &progress);
  }

  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    result.message = std::string("CURL error: ") + curl_easy_strerror(code);
    LogUtils::e(kTag, "UploadFiles() CURL error: " + result.message);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are not followed, so a 302 fails here, as does a 204.
  if (status != 200) {
    result.message = "HTTP error, code: " + std::to_string(status);
    LogUtils::e(kTag, "UploadFiles() HTTP error: " + result.message);
    return result;
  }
  LogUtils::d(kTag, "UploadSingleFile() response: " + reply);
  ReadReply(reply, result);
  return result;
}

void FileUploader::ReadReply(const std::string& reply, UploadResult& result) {
  Json::Value root;
  if (!parser_ || !parser_->parse(reply, root) || !root.isObject()) {
    result.message = "JSON parse error: " + reply;
    LogUtils::e(kTag, "UploadSingleFile() JSON parse error: " + reply);
    return;
  }
  // A Code that is not an integer, or a Msg that is not text, counts as missing.
  const Json::Value& code = root["Code"];
  // A Code of 0 is kept as 0, while "0" as text or a missing Code gives 1.
  result.code = code.isIntegral() && code.isInt() ? code.asInt() : 1;
  const Json::Value& msg = root["Msg"];
  result.message = msg.isString() ? msg.asString() : "Upload failed";
  if (root.isMember("FileStatus")) result.file_status = root["FileStatus"];
}

}  // namespace velksdk
