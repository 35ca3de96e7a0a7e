#pragma once

#include <functional>
#include <map>
#include <string>

#include <json/value.h>

namespace velksdk {

using TaskValidator = std::function<bool(const Json::Value&)>;

// The batch-task types by name, each with the rule its per-instance parameters follow.
const std::map<std::string, TaskValidator>& GetValidators();
bool ValidateTaskType(const std::string& taskType);
// Every value inside params (instance id -> parameters) passes the type's rule.
bool ValidateTaskParams(const std::string& taskType, const Json::Value& params);
bool ValidateSingleTaskParam(const std::string& taskType, const Json::Value& param);

}  // namespace velksdk
