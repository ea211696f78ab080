#include "support/loopback_server.h"

#include "quorl/store/security.h"

void LoopbackServerTest::SetUp() {
  quorl::Security().SetValidationString(std::string());
  // Tests look at what the library sent.
  server_.RecordRequests(kRecordedRequests);
  server_.Start();
}

void LoopbackServerTest::TearDown() {
  server_.Stop();
  quorl::Security().SetValidationString(std::string());
}
