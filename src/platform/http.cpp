// HTTP/1.0 GET over libcurl: the version file and the public-address lookup.
#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

// Both requests run on the GUI thread before and just after the login window appears, so a dead
// or silent service must not hold it for long: 3 s to connect, 5 s for the whole request.
constexpr long kConnectTimeoutMs = 3000;
constexpr long kRequestTimeoutMs = 5000;
// Both answers are a line of text; a body beyond this is no answer we can use, so it fails
// rather than filling memory.
constexpr std::size_t kBodyMax = 16u * 1024u * 1024u;

struct Sink {
  std::string body;
  bool saw_zero = false;
  bool too_big = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t length = size * count;
  if (const void* zero = std::memchr(data, '\0', length); zero != nullptr) {
    // The text ends at its first zero byte: keep what came before it and stop the transfer.
    sink->body.append(data, static_cast<const char*>(zero) - data);
    sink->saw_zero = true;
    return 0;
  }
  if (sink->body.size() + length > kBodyMax) {
    sink->too_big = true;
    return 0;
  }
  sink->body.append(data, length);
  return length;
}

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

}  // namespace

std::string http_get(const std::string& url) {
  if (url.empty() || !curl_ready()) return {};
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return {};
  Sink sink;
  bool set = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
  // Only web addresses: a settings value must not make this read a local file or talk SMTP.
  set = set && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs) == CURLE_OK;
  // The machine's own services are never reached through a proxy.
  set = set && curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1") == CURLE_OK;
  // No signals: curl may be called from any thread, and SIGALRM would disturb the GUI.
  set = set && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect) == CURLE_OK;
  set = set && curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  const CURLcode result = set ? curl_easy_perform(curl) : CURLE_FAILED_INIT;
  curl_easy_cleanup(curl);
  // The transfer we stopped ourselves at a zero byte is a complete answer.
  if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && sink.saw_zero)) return sink.body;
  return {};
}

}  // namespace platform
