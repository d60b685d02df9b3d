// A test of the stand-in's GDI that finds no bitmap and no memory DC alive,
// and leaves none.
#pragma once

#include <gtest/gtest.h>

#include "platform/device.h"

namespace kvtest {

class GdiCensusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kvLiveGdiObjects(), 0);
    ASSERT_EQ(kvLiveDCs(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(kvLiveGdiObjects(), 0) << "a bitmap is still alive at the end of the test";
    EXPECT_EQ(kvLiveDCs(), 0) << "a memory DC is still alive at the end of the test";
  }
};

}  // namespace kvtest
