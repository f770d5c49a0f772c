// A test fixture: a freshly loaded library with its link open to a running
// fake lock service.
#pragma once

#include <gtest/gtest.h>

#include "fake_service.h"
#include "zamrel_dll.h"

namespace zamrel::test {

class LibraryWithALink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dll.module);
        ASSERT_TRUE(service.Listening());
        ASSERT_EQ(dll.initializeUSB(1), 0);
    }
    ZamrelDll dll = LoadFreshZamrel();
    FakeLockService service;
};

}  // namespace zamrel::test
