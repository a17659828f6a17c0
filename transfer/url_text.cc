/*
 * Parses, rewrites and prints URLs with libcurl's URL API. Each function parses into a CURLU
 * handle held by a unique_ptr with UrlDeleter, and frees every string from curl_url_get through
 * TextDeleter. When parsing fails, the functions return their input unchanged, or an empty host.
 */
#include "transfer/url_text.h"

#include <curl/curl.h>

#include <memory>

namespace orn::transfer {
namespace {

// These deleters let unique_ptr release curl objects with curl's own free functions on every
// return path.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

}  // namespace

std::string UrlForLog(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  char* password = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_PASSWORD, &password, 0) != CURLUE_OK) return url;
  // Only the password's presence matters, so its value is freed at once.
  curl_free(password);
  curl_url_set(parsed.get(), CURLUPART_PASSWORD, "****", 0);
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return url;
  std::unique_ptr<char, TextDeleter> owned(text);
  // The std::string copies the text before owned frees it.
  return owned.get();
}

}  // namespace orn::transfer

namespace orn::transfer {

std::string ResolveUrl(const std::string& base, const std::string& reference) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
    return reference;
  }
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return reference;
  std::unique_ptr<char, TextDeleter> owned(text);
  return owned.get();
}

std::string HostOfUrl(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* host = nullptr;
  // A failure here yields an empty string.
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, TextDeleter> owned(host);
  return owned.get();
}

}  // namespace orn::transfer
