// tests/debug_output_test.cpp: what dprintf sends to standard error, and in how many writes.
#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "diag/debug_output.h"

// Standard error becomes one end of a packet socket, so every write arrives as its own packet.
class DebugOutput : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
        saved_stderr = dup(STDERR_FILENO);
        ASSERT_GE(saved_stderr, 0);
        ASSERT_EQ(dup2(ends[0], STDERR_FILENO), STDERR_FILENO);
    }

    void TearDown() override
    {
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
        close(ends[0]);
        close(ends[1]);
    }

    // Every packet written so far, one string per write.
    std::vector<std::string> writes()
    {
        std::vector<std::string> packets;
        char packet[4096];
        for (;;) {
            ssize_t got = recv(ends[1], packet, sizeof packet, MSG_DONTWAIT);
            if (got <= 0)
                return packets;
            packets.emplace_back(packet, size_t(got));
        }
    }

    int ends[2] = {-1, -1};
    int saved_stderr = -1;
};

TEST_F(DebugOutput, EmptyTextSendsTheErrorLineInstead)
{
    // An empty format, and a format whose arguments produce nothing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    EXPECT_FALSE(dprintf(""));
#pragma GCC diagnostic pop
    EXPECT_FALSE(dprintf("%s", ""));
    EXPECT_EQ(writes(), (std::vector<std::string>{"dprintf error.", "dprintf error."}));
}

TEST_F(DebugOutput, LinesAreSentAsFormattedInOneWrite)
{
    EXPECT_TRUE(dprintf("logo loaded %d x %d\n", 256, 64));
    EXPECT_EQ(writes(), std::vector<std::string>{"logo loaded 256 x 64\n"});

    // The longest line the buffer holds: 1022 characters and a line break.
    std::string longest(1022, 'x');
    EXPECT_TRUE(dprintf("%s\n", longest.c_str()));
    EXPECT_EQ(writes(), std::vector<std::string>{longest + "\n"});
}
