// The fixture of the tests that open windows: each test starts with an
// empty record, no modifier held and no main window, and must leave no
// window open and no WM_QUIT in the queue (which would end the next test's
// modal loop at once).
#pragma once

#include "ThreadWindows.h"

#include <gtest/gtest.h>

class FrameworkTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
