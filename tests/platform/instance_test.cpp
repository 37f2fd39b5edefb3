#include "platform/instance_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "scripted_prompter.h"

using namespace quire::platform;

TEST(InstanceChannel, SecondStartFindsTheFirstAndStaleSocketsAreReplaced) {
    quire::testing::TempDir dir;
    {
        InstanceChannel nobody(dir.path());
        EXPECT_FALSE(nobody.ActivateRunning(100));
    }
    InstanceChannel first(dir.path());
    ASSERT_TRUE(first.Listen());
    std::atomic<bool> stop{false};
    std::atomic<int> activations{0};
    std::thread server([&] {
        while (!stop) {
            activations += first.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    InstanceChannel second(dir.path());
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(second.ActivateRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_FALSE(second.Listen());  // the first one still listens
    stop = true;
    server.join();
    EXPECT_EQ(activations, 1);
}

TEST(InstanceChannel, LeftoverSocketOfADeadProgramIsTakenOver) {
    quire::testing::TempDir dir;
    std::string path;
    {
        InstanceChannel crashed(dir.path());
        ASSERT_TRUE(crashed.Listen());
        path = crashed.SocketPath();
        // Simulate a crash: the socket file stays, nobody listens.
        ASSERT_EQ(::link(path.c_str(), (path + ".keep").c_str()), 0);
    }
    ASSERT_EQ(::rename((path + ".keep").c_str(), path.c_str()), 0);
    InstanceChannel next(dir.path());
    EXPECT_FALSE(next.ActivateRunning(100));
    EXPECT_TRUE(next.Listen());
}

// A program busy at its start (its event loop not running yet) still owns the
// settings: a second start must not run beside it.
TEST(InstanceChannel, ABusyFirstProgramStillCountsAsRunning) {
    quire::testing::TempDir dir;
    InstanceChannel busy(dir.path());
    ASSERT_TRUE(busy.Listen());
    InstanceChannel second(dir.path());
    EXPECT_TRUE(second.ActivateRunning(100));
    EXPECT_EQ(busy.Poll(), 1);  // the request is served once the first one looks again
}

TEST(InstanceChannel, FilesOfALaterStartReachTheRunningOne) {
    quire::testing::TempDir dir;
    InstanceChannel first(dir.path());
    ASSERT_TRUE(first.Listen());
    const std::vector<std::string> sent{"/my docs/b.tex", "/odd\nname.tex", std::string(5000, 'x')};
    std::vector<std::string> received;
    std::atomic<bool> stop{false};
    std::atomic<int> activations{0};
    std::thread server([&] {
        while (!stop) {
            activations += first.Poll(&received);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    InstanceChannel second(dir.path());
    EXPECT_TRUE(second.ActivateRunning(sent));
    EXPECT_TRUE(second.ActivateRunning());  // a plain start only activates
    stop = true;
    server.join();
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(received, sent);
}
