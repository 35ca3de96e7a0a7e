/*
 * Checks the parameters of batch tasks before they are sent. A table maps each task type name to a
 * rule, and the rules are built from small type checks joined by Has for required keys and
 * Optional for the rest. ValidateTaskParams applies the rule of one type to each instance's value
 * and stops at the first that fails. The rules look at the presence and JSON type of the keys they
 * name; keys they do not name are let through, except where an empty object is required.
 */
#include "core/biz/batch_task_validators.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace velksdk {

namespace {

bool IsInteger(const Json::Value& value) {
  if (!value.isNumeric() || value.isBool()) return false;
  if (value.isInt()) return true;
  const double number = value.asDouble();
  return std::floor(number) == number && number >= INT32_MIN && number <= INT32_MAX;
}

bool IsNumber(const Json::Value& value) { return value.isNumeric() && !value.isBool(); }

// A key holding JSON null counts as present and goes to the check, where the type checks used here
// reject it.
bool Has(const Json::Value& object, const char* key, bool (*check)(const Json::Value&)) {
  return object.isMember(key) && check(object[key]);
}

// Only a missing key is excused. {"DPI": null} still fails, because null is not an integer.
bool Optional(const Json::Value& object, const char* key, bool (*check)(const Json::Value&)) {
  return !object.isMember(key) || check(object[key]);
}

bool IsText(const Json::Value& value) { return value.isString(); }
bool IsBool(const Json::Value& value) { return value.isBool(); }
bool IsObject(const Json::Value& value) { return value.isObject(); }
bool IsArray(const Json::Value& value) { return value.isArray(); }

bool ValidateModifyResolution(const Json::Value& v) {
  return v.isObject() && Has(v, "Width", IsInteger) && Has(v, "Height", IsInteger) &&
         Optional(v, "DPI", IsInteger);
}

// Whole and fractional numbers both pass, but a number written as a string does not.
bool ValidateModifyGPS(const Json::Value& v) {
  return v.isObject() && Has(v, "Longitude", IsNumber) && Has(v, "Latitude", IsNumber);
}

// Values must hold exactly three entries; the type of the entries is not looked at.
bool ValidateModifySensor(const Json::Value& v) {
  return v.isObject() && Has(v, "Type", IsText) && Has(v, "Accuracy", IsInteger) &&
         Has(v, "Values", IsArray) && v["Values"].size() == 3;
}

// Both tests are needed: empty() is also true for null and for an empty array, which are refused
// here. Tasks without parameters must therefore still send {} for each instance.
bool ValidateEmptyObject(const Json::Value& v) { return v.isObject() && v.empty(); }

bool ValidateSendTransMessage(const Json::Value& v) {
  return v.isObject() && Has(v, "PackageName", IsText) && Has(v, "Msg", IsText);
}

// DeviceInfo is required, and the named sections may be left out but must be objects when given.
// What is inside them is not checked.
bool ValidateModifyInstanceProperties(const Json::Value& v) {
  if (!v.isObject() || !Has(v, "DeviceInfo", IsObject)) return false;
  for (const char* key : {"ProxyInfo", "GPSInfo", "SIMInfo", "LocaleInfo", "LanguageInfo"}) {
    if (!Optional(v, key, IsObject)) return false;
  }
  return Optional(v, "ExtraProperties", IsArray);
}

bool ValidateModifyKeepFrontAppStatus(const Json::Value& v) {
  return v.isObject() && Has(v, "PackageName", IsText) && Has(v, "Enable", IsBool) &&
         Optional(v, "RestartInterValSeconds", IsInteger);
}

bool ValidatePackageNameOnly(const Json::Value& v) {
  return v.isObject() && Has(v, "PackageName", IsText);
}

bool ValidateStartApp(const Json::Value& v) {
  return v.isObject() && Has(v, "PackageName", IsText) && Has(v, "ActivityName", IsText);
}

bool ValidateStartCameraMediaPlay(const Json::Value& v) {
  return v.isObject() && Has(v, "FilePath", IsText) && Optional(v, "Loops", IsInteger);
}

// An empty AppList passes, since only the array type is tested.
bool ValidateAppListArray(const Json::Value& v) { return v.isObject() && Has(v, "AppList", IsArray); }

bool ValidateMute(const Json::Value& v) { return v.isObject() && Has(v, "Mute", IsBool); }

// The returned rule keeps the pointer, not a copy of the text, so key must outlive the table.
// String literals, as used below, do. An empty string value passes.
TaskValidator TextKey(const char* key) {
  return [key](const Json::Value& v) { return v.isObject() && Has(v, key, IsText); };
}

// A new task type needs one row here; without it, ValidateTaskType refuses the name.
std::map<std::string, TaskValidator> BuildValidators() {
  std::map<std::string, TaskValidator> table;
  const std::initializer_list<std::pair<const char*, TaskValidator>> entries = {
      {"ModifyResolution", ValidateModifyResolution},
      {"ModifyGPS", ValidateModifyGPS},
      {"Paste", TextKey("Text")},
      {"SendClipboard", TextKey("Text")},
      {"ModifySensor", ValidateModifySensor},
      {"Shake", ValidateEmptyObject},
      {"Blow", ValidateEmptyObject},
      {"SendTransMessage", ValidateSendTransMessage},
      {"ModifyInstanceProperties", ValidateModifyInstanceProperties},
      {"ModifyKeepFrontAppStatus", ValidateModifyKeepFrontAppStatus},
      {"UnInstallByPackageName", ValidatePackageNameOnly},
      {"StartApp", ValidateStartApp},
      {"StopApp", ValidatePackageNameOnly},
      {"ClearAppData", ValidatePackageNameOnly},
      {"EnableApp", ValidatePackageNameOnly},
      {"DisableApp", ValidatePackageNameOnly},
      {"StartCameraMediaPlay", ValidateStartCameraMediaPlay},
      {"DisplayCameraImage", TextKey("FilePath")},
      {"AddKeepAliveList", ValidateAppListArray},
      {"RemoveKeepAliveList", ValidateAppListArray},
      {"SetKeepAliveList", ValidateAppListArray},
      {"DescribeInstanceProperties", ValidateEmptyObject},
      {"DescribeKeepFrontAppStatus", ValidateEmptyObject},
      {"StopCameraMediaPlay", ValidateEmptyObject},
      {"DescribeCameraMediaPlayStatus", ValidateEmptyObject},
      {"DescribeKeepAliveList", ValidateEmptyObject},
      {"ClearKeepAliveList", ValidateEmptyObject},
      {"ListUserApps", ValidateEmptyObject},
      {"Mute", ValidateMute},
      {"MediaSearch", TextKey("Keyword")},
      {"Reboot", ValidateEmptyObject},
      {"ListAllApps", ValidateEmptyObject},
      {"MoveAppBackground", ValidateEmptyObject},
      {"AddAppInstallBlackList", ValidateAppListArray},
      {"RemoveAppInstallBlackList", ValidateAppListArray},
      {"SetAppInstallBlackList", ValidateAppListArray},
      {"DescribeAppInstallBlackList", ValidateEmptyObject},
      {"ClearAppInstallBlackList", ValidateEmptyObject},
      {"GetNavVisibleStatus", ValidateEmptyObject},
      {"GetSystemMusicVolume", ValidateEmptyObject},
  };
  // emplace keeps the first entry of a name, so a second row for the same type would be ignored
  // without notice.
  for (const auto& entry : entries) table.emplace(entry.first, entry.second);
  return table;
}

}  // namespace

// Built on the first call, which C++ makes thread-safe for a local static. The table is const
// afterwards, so threads can read it without a lock.
const std::map<std::string, TaskValidator>& GetValidators() {
  static const std::map<std::string, TaskValidator> table = BuildValidators();
  return table;
}

bool ValidateTaskType(const std::string& taskType) { return GetValidators().count(taskType) != 0; }

// An empty params object passes because there is nothing to reject.
bool ValidateTaskParams(const std::string& taskType, const Json::Value& params) {
  if (!params.isObject()) return false;
  for (const auto& name : params.getMemberNames()) {
    if (!ValidateSingleTaskParam(taskType, params[name])) return false;
  }
  return true;
}

// An unknown type gives false. find is used since the table is const and a lookup must not add an
// entry.
bool ValidateSingleTaskParam(const std::string& taskType, const Json::Value& param) {
  auto found = GetValidators().find(taskType);
  return found != GetValidators().end() && found->second(param);
}

}  // namespace velksdk
