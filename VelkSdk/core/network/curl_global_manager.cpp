/*
 * Ties libcurl's global set-up and clean-up to a function-local static, initialised once even
 * under concurrent calls.
 */
#include "core/network/curl_global_manager.h"

#include <curl/curl.h>

namespace velksdk {

CurlGlobalManager::CurlGlobalManager() { curl_global_init(CURL_GLOBAL_ALL); }

CurlGlobalManager::~CurlGlobalManager() { curl_global_cleanup(); }

void CurlGlobalManager::Ensure() { static CurlGlobalManager manager; }

}  // namespace velksdk
