/*
 * Defines PhoneConfig's default construction and memberwise copying outside its header.
 */
#include "corvane/PhoneConfig.h"

namespace corvane {

PhoneConfig::PhoneConfig() = default;
PhoneConfig::PhoneConfig(const PhoneConfig& other) = default;
PhoneConfig& PhoneConfig::operator=(const PhoneConfig& other) = default;

}  // namespace corvane
