#include "support/loopback_server.h"

#include "quorl/store/security.h"

void LoopbackServerTest::SetUp() {
  quorl::Security().SetValidationString(std::string());
  server_.Start();
}

void LoopbackServerTest::TearDown() {
  server_.Stop();
  quorl::Security().SetValidationString(std::string());
}
