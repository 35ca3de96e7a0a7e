/*
 * Runs batch tasks and uploads for cloud phone instances. A batch request is parsed, checked by
 * the validators, split by operator address, posted once per operator and merged into one JSON
 * object keyed by instance id. An upload goes to the one operator of its instance through
 * FileUploader. Both paths hold the mutex just long enough to turn the weak manager reference into
 * a shared one, so the lock is free again before a request is built. Results leave as text from
 * AllocateResult, which the caller gives back through FreeResult.
 */
#include <json/writer.h>

#include "core/biz/access_info_manager.h"
#include "core/biz/android_instance_impl.h"
#include "core/biz/batch_task_validators.h"
#include "core/network/file_uploader.h"
#include "core/network/i_json_parser.h"
#include "logger/log_utils.h"
#include "utils/crypto_utils.h"
#include "utils/json_reader.h"
#include "utils/string_util.h"

namespace velksdk {

namespace {

const char* const kTag = "AndroidInstanceImpl";

// Adapts JsonReader to the uploader's parser interface, so upload answers and batch JSON are read
// by the same rules.
class ReaderJsonParser : public IJsonParser {
 public:
  bool parse(const std::string& text, Json::Value& out) override {
    return JsonReader::Parse(text, &out);
  }
};

// Batch entries carry their text under "Msg", while uploads pass "Message" to match the key of a
// finished upload. Callers read these keys, so the two must not be mixed.
Json::Value Result(int code, const char* message, const char* messageKey = "Msg") {
  Json::Value result(Json::objectValue);
  result["Code"] = code;
  result[messageKey] = message;
  return result;
}

// The bytes are read as unsigned because a signed char would make 0x80 and above negative, and the
// test would then never fail. Empty text passes.
bool Ascii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The size is zeroed first so it is defined whatever the allocation does. Failure is not reported
// here, so *output has to be checked for null before it is read.
void SetOutput(const Json::Value& value, char** output, size_t* outputSize) {
  *outputSize = 0;
  *output = AllocateResult(StyledText(value), outputSize);
}

// The answer of one operator for the ids of its group.
void ReadGroupAnswer(const HttpResponse& response, const std::string& url,
                     const std::vector<std::string>& ids, Json::Value* results) {
  // Used where the failure concerns the whole answer, so each instance of the group gets the same
  // entry.
  auto all = [&](const Json::Value& result) {
    for (const auto& id : ids) (*results)[id] = result;
  };
  const std::string where = "URL: " + AndroidInstanceImpl::WithoutQuery(url);
  // Only 200 counts as an answer; a 204, for instance, gives -101 to each id of the group.
  if (response.status_code != 200) {
    LogUtils::w(kTag, "HTTP error. " + where + ", Response: " + response.body);
    all(Result(-101, "Network request failed"));
    return;
  }
  Json::Value answer;
  if (!ReaderJsonParser().parse(response.body, answer)) {
    LogUtils::w(kTag, "JSON parse error. " + where + ", Response: " + response.body);
    all(Result(-102, "Invalid server response"));
    return;
  }
  // JsonCpp does not allow a lookup by key on an array or a plain value, so this test must come
  // before answer["Code"].
  if (!answer.isObject()) {
    LogUtils::e(kTag, "process_http_response: invalid JSON response: " + StringUtil::ToJsonString(answer));
    all(Result(-102, "Parse server response failed"));
    return;
  }
  // A missing Code reads as null, which is not numeric, and so ends in -102 just like a non-zero
  // one.
  if (!answer["Code"].isNumeric() || answer["Code"].asDouble() != 0) {
    LogUtils::e(kTag, "process_http_response: server response error: " + StringUtil::ToJsonString(answer));
    all(Result(-102, "No valid result from response"));
    return;
  }
  // FailResult is read second, so an id found in both parts keeps its failure entry. Looping over
  // the group's own ids drops entries for instances that were not asked about. An id in neither
  // part stays unset, and RequestBatchTask fills it in later.
  for (const char* part : {"SuccResult", "FailResult"}) {
    const Json::Value& found = answer[part];
    if (!found.isObject()) continue;
    for (const auto& id : ids) {
      if (found.isMember(id)) (*results)[id] = found[id];
    }
  }
}

}  // namespace

// Returns 100011 for input it refuses and 100013 when the manager, a usable address or memory is
// lacking. Zero means a result text was made, not that the tasks worked: the caller must read the
// Code of each instance.
int32_t AndroidInstanceImpl::RequestBatchTask(const char* inputJson, char** output,
                                              size_t* outputSize) {
  if (!inputJson || !output || !outputSize) {
    LogUtils::e(kTag, "invalid input arguments");
    return 100011;
  }
  *output = nullptr;
  *outputSize = 0;
  const std::string input = inputJson;
  Json::Value root;
  if (!ReaderJsonParser().parse(input, root)) {
    LogUtils::e(kTag, "parse input JSON failed:" + input);
    return 100011;
  }
  // The input may carry payloads such as pasted text: log its size only.
  const std::string size = std::to_string(input.size()) + " bytes";
  LogUtils::d(kTag, "input JSON: " + size);
  if (!root.isObject() || !root["TaskType"].isString()) {
    LogUtils::e(kTag, "missing or invalid TaskType, input JSON: " + size);
    return 100011;
  }
  const std::string taskType = root["TaskType"].asString();
  if (!ValidateTaskType(taskType)) {
    LogUtils::e(kTag, "unknown task type, input JSON: " + size);
    return 100011;
  }
  const Json::Value& params = root["Params"];
  if (!params.isObject()) {
    LogUtils::e(kTag, "missing or invalid Params, input JSON: " + size);
    return 100011;
  }
  // One instance with bad parameters refuses the whole batch, before anything is sent.
  if (!ValidateTaskParams(taskType, params)) {
    LogUtils::e(kTag, "incorrect parameter format, input JSON: " + size);
    return 100011;
  }
  const std::vector<std::string> ids = params.getMemberNames();
  std::shared_ptr<AccessInfoManager> manager;
  {
    // The shared pointer taken here keeps the manager alive through all the requests below, even
    // if its owner lets go of it meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    manager = access_info_manager_.lock();
  }
  if (!manager) {
    LogUtils::w(kTag, "RequestBatchTask() accessMgr=nullptr");
    return 100013;
  }
  const auto groups = manager->getOperatorInstanceMap(ids);
  // Every operator address is checked before the first request goes out.
  for (const auto& group : groups) {
    // A group without an address fails the batch for the other groups too, so no task runs on just
    // part of the instances for this reason.
    if (group.first.empty()) {
      LogUtils::e(kTag, "RequestBatchTask() no valid address");
      return 100013;
    }
    if (!OperatorAddressAllowed(group.first)) {
      LogUtils::e(kTag, "RequestBatchTask() refused a non-HTTPS address: " + WithoutQuery(group.first));
      return 100013;
    }
  }
  const bool noEdge = manager->edgeProxyAddress().empty();
  Json::Value results(Json::objectValue);
  // Operators are asked one after another, and a failure stays within its group. With a and b on
  // one operator and c on another, a 500 from the first gives a and b -101, while c still gets its
  // own answer.
  for (const auto& group : groups) {
    Json::Value body(Json::objectValue);
    body["RequestID"] = CrptoUtils::Generate_UUID_v4();
    body["TaskType"] = taskType;
    Json::Value groupParams(Json::objectValue);
    // Each operator receives the parameters of its own instances and none of the others.
    for (const auto& id : group.second) groupParams[id] = params[id];
    body["Params"] = groupParams;
    Json::Value tokens(Json::arrayValue);
    for (const auto& info : manager->getTokenInfos(group.second)) {
      Json::Value entry(Json::objectValue);
      entry["Token"] = info.token;
      entry["AndroidInstanceId"] = info.android_instance_id;
      tokens.append(entry);
    }
    body["TokenInfos"] = tokens;
    body["InstancesInfo"] = manager->getProxyInstancesInfo(group.second);
    std::vector<std::string> headers;
    // Without an edge proxy the access info travels in a header. It is taken from the first
    // instance and stands for the whole group, so the group must hold at least one id.
    if (noEdge) {
      headers.push_back("InstanceInfo: " + StringUtil::BuildInstanceAccessInfoParam(
                                               manager->getInstanceAccessInfo(group.second.front())));
    }
    const std::string url = group.first + "/KvuOperator/BatchTask";
    ReadGroupAnswer(SendHttpRequest(url, StyledText(body), headers), url, group.second, &results);
  }
  // Guarantees the caller one entry per requested id, even when an operator's answer left some
  // out.
  for (const auto& id : ids) {
    if (!results.isMember(id)) results[id] = Result(-103, "No response for this instance");
  }
  const std::string text = StyledText(results);
  LogUtils::d(kTag, "result: " + text);
  *output = AllocateResult(text, outputSize);
  if (!*output) {
    LogUtils::e(kTag, "memory allocation failed");
    *outputSize = 0;
    return 100013;
  }
  return 0;
}

bool AndroidInstanceImpl::UploadFiles(const char* instanceId, const FileList& files, char** output,
                                      size_t* outputSize, Progress progress) {
  return UploadFilesOrMedia(instanceId, files, output, outputSize, false, std::move(progress));
}

bool AndroidInstanceImpl::UploadMedia(const char* instanceId, const FileList& files, char** output,
                                      size_t* outputSize, Progress progress) {
  return UploadFilesOrMedia(instanceId, files, output, outputSize, true, std::move(progress));
}

// True means the uploader ran and its answer was written, so the caller still has to look at Code.
// False comes with an error text, except for null arguments, where the outputs are left untouched.
bool AndroidInstanceImpl::UploadFilesOrMedia(const char* instanceId, const FileList& files,
                                             char** output, size_t* outputSize, bool media,
                                             Progress progress) {
  if (!instanceId || !output || !outputSize) {
    LogUtils::e("Upload", "UploadFilesOrMedia: invalid parameters");
    return false;
  }
  // A single bad name stops the upload before any file is sent. In UTF-8 an accented e is the
  // bytes 0xC3 0xA9, so a path holding it is refused.
  for (const auto& file : files) {
    if (!Ascii(file.first) || (!file.second.empty() && !Ascii(file.second))) {
      SetOutput(Result(-102, "File path contains non-ASCII character", "Message"), output, outputSize);
      return false;
    }
  }
  *output = nullptr;
  *outputSize = 0;
  std::shared_ptr<AccessInfoManager> manager;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    manager = access_info_manager_.lock();
  }
  if (!manager) {
    SetOutput(Result(-100, "Token or AccessInfo is empty not set", "Message"), output, outputSize);
    return false;
  }
  const InstanceAccessInfo record = manager->getInstanceAccessInfo(instanceId);
  if (record.token.empty() || record.operatorAddress.empty()) {
    SetOutput(Result(-100, "Token or OperatorAddress is empty", "Message"), output, outputSize);
    return false;
  }
  // Checked before the uploader is given the token, so the token does not go to a refused address.
  if (!OperatorAddressAllowed(record.operatorAddress)) {
    SetOutput(Result(-100, "OperatorAddress is not HTTPS", "Message"), output, outputSize);
    return false;
  }
  // The token travels in the uploader's header, not in the address.
  const std::string url = record.operatorAddress + (media ? "/KvuUploadMedia" : "/KvuUpload") +
                          "?instance_id=" + StringUtil::UrlEncode(instanceId);
  // Callers may leave progress empty; the uploader then gets this logging version instead.
  if (!progress) {
    progress = [](double total, double sent) {
      // The total can be zero, and dividing by it would give no usable percentage. With 512 of
      // 2048 bytes sent the line shows 25%; fractions are cut off, not rounded.
      if (total > 0) {
        LogUtils::d("Upload", std::to_string(static_cast<int64_t>(100 * sent / total)) + "% (" +
                                  std::to_string(static_cast<int64_t>(sent)) + "/" +
                                  std::to_string(static_cast<int64_t>(total)) + " bytes)");
      } else {
        LogUtils::d("Upload", std::to_string(static_cast<int64_t>(sent)) + " bytes uploaded");
      }
    };
  }
  FileUploader uploader(std::make_shared<ReaderJsonParser>());
  if (const char* ca = std::getenv("VELK_CA_FILE")) uploader.SetCaInfo(ca);
  const UploadResult uploaded = uploader.UploadFiles(url, record.token, files, progress);
  Json::Value result(Json::objectValue);
  result["Code"] = uploaded.code;
  result["Message"] = uploaded.message;
  result["FileStatus"] = uploaded.file_status;
  SetOutput(result, output, outputSize);
  // *output is tested because adding a null pointer to a std::string is undefined, and the
  // allocation may have failed.
  LogUtils::d("Upload", std::string(media ? "UploadMedia" : "UploadFiles") +
                            " completed for instance: " + instanceId +
                            " resStr:" + (*output ? *output : ""));
  return true;
}

}  // namespace velksdk
