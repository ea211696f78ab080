// The password digest (EncryptPassword: the text in its single-byte code
// page, MD5, lower-case hex) against OpenSSL's EVP computing MD5 of the
// same bytes in one call (EVP_Digest) with the digest fetched once, the way
// a careful caller of OpenSSL writes it: `digest_vs_evp`. For reference,
// `digest_vs_evp_reused_context` against EVP with one context kept and reset
// for every digest too (the limit's side then gives only the raw digest, no
// text).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "quorl/store/security.h"

namespace {

constexpr int kCalls = 20000;  // per timed side

// Login keys as the object server hands them out, and short passwords.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < 64; ++i) {
    texts.push_back("3f9a" + std::to_string(1000003 * (i + 1)) + "c0ffee" + std::to_string(i) + "deadbeef");
    texts.push_back("pw" + std::to_string(i));
  }
  return texts;
}

const std::vector<std::string>& TheTexts() {
  static const std::vector<std::string> texts = Texts();
  return texts;
}

void Ours() {
  const auto& texts = TheTexts();
  for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(quorl::EncryptPassword(texts[i % texts.size()]));
}

struct Evp {
  EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Evp() {
    if (!md || !ctx) std::abort();
  }
  ~Evp() {
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
  }
};

Evp& TheEvp() {
  static Evp evp;
  return evp;
}

// One EVP_Digest call per text, MD5 fetched once.
void OneShot() {
  const EVP_MD* md = TheEvp().md;
  const auto& texts = TheTexts();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  for (int i = 0; i < kCalls; ++i) {
    const std::string& t = texts[i % texts.size()];
    if (EVP_Digest(t.data(), t.size(), out, &n, md, nullptr) != 1) std::abort();
    benchmark::DoNotOptimize(out[0]);
  }
}

// One context kept and reset for every digest.
void ReusedContext() {
  Evp& evp = TheEvp();
  const auto& texts = TheTexts();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  for (int i = 0; i < kCalls; ++i) {
    const std::string& t = texts[i % texts.size()];
    if (EVP_DigestInit_ex2(evp.ctx, evp.md, nullptr) != 1 ||
        EVP_DigestUpdate(evp.ctx, t.data(), t.size()) != 1 || EVP_DigestFinal_ex(evp.ctx, out, &n) != 1)
      std::abort();
    benchmark::DoNotOptimize(out[0]);
  }
}

void BM_EncryptPassword(benchmark::State& state) {
  for (auto _ : state) Ours();
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_EncryptPassword)->Unit(benchmark::kMillisecond);

void BM_EvpOneShot(benchmark::State& state) {
  for (auto _ : state) OneShot();
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_EvpOneShot)->Unit(benchmark::kMillisecond);

void BM_EvpReusedContext(benchmark::State& state) {
  for (auto _ : state) ReusedContext();
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_EvpReusedContext)->Unit(benchmark::kMillisecond);

void Pairs() {
  quorl::bench::RecordRatio("digest_vs_evp", quorl::bench::MedianRatio(Ours, OneShot, 21));
  quorl::bench::RecordRatio("digest_vs_evp_reused_context",
                            quorl::bench::MedianRatio(Ours, ReusedContext, 21));
  quorl::bench::RecordFigure("digest_per_call", quorl::bench::MedianSeconds(Ours) / kCalls * 1e9, "ns");
  quorl::bench::RecordFigure("evp_one_shot_per_call", quorl::bench::MedianSeconds(OneShot) / kCalls * 1e9,
                             "ns");
}

}  // namespace

QUORL_BENCH_MAIN(Pairs)
