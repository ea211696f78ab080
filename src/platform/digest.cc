/*
 * Hashes with OpenSSL's one-shot EVP call and sizes the result by the length that call reports.
 */
#include "platform/digest.h"

#include <openssl/evp.h>

namespace quorl::platform {

std::string Sha256(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1) return "";
  return std::string(reinterpret_cast<const char*>(md), len);
}

}  // namespace quorl::platform
