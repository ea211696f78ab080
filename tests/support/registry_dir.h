// RegistryDirTest: a fixture whose registry store lives in a fresh temporary
// folder for the length of one test (the setting registry.dir).
#pragma once

#include <gtest/gtest.h>

#include "quorl/platform/settings.h"
#include "support/temp_dir.h"

class RegistryDirTest : public ::testing::Test {
 protected:
  void SetUp() override { quorl::settings::Set("registry.dir", registry_.File("registry")); }
  void TearDown() override { quorl::settings::Reload(); }

  const TempDir& registry_dir() const { return registry_; }

 private:
  TempDir registry_;
};
