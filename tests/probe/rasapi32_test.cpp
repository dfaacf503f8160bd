/*
 * Calls the library's connection enumeration through a loaded function pointer and checks its
 * contract at the edges: bad record sizes, null arguments, and agreement between return code,
 * size, count and buffer. Each test loads its own RasLibrary and asserts the pointer before
 * calling it, since a null call would crash the whole program.
 */
#include "RasLibrary.h"

#include <gtest/gtest.h>

using namespace dialmera;
using namespace dialmera::test;

// What holds on any machine, whatever links it has up. The namespace tests check the counts.

TEST(RasLibraryTest, ExportsTheEntry) {
    RasLibrary lib;
    ASSERT_NE(lib.Handle, nullptr) << dlerror();
    EXPECT_NE(lib.Enum, nullptr);
}

struct SizeCase {
    std::uint32_t firstSize;
    std::uint32_t bufferSize;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in SizeCase's namespace;
// without it a failing case prints as raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << "dwSize " << c.firstSize << " cb " << c.bufferSize;
}

class RasInvalidSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RasInvalidSizeTest, Answers632AndLeavesTheOutputsAlone) {
    RasLibrary lib;
    ASSERT_NE(lib.Enum, nullptr);
    std::vector<unsigned char> buffer = RasBuffer(4, GetParam().firstSize);
    std::uint32_t size = GetParam().bufferSize;
    // A start value no refusal would plausibly write, so even a count reset to 0 shows up.
    std::uint32_t count = 77;
    EXPECT_EQ(lib.Enum(buffer.data(), &size, &count), ras::ErrorInvalidSize);
    EXPECT_EQ(size, GetParam().bufferSize);
    EXPECT_EQ(count, 77u);
    // Nothing past the size field was written.
    for (std::size_t i = 4; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xCD) << i;
}

// The first five have room for four records (4 * 412 = 1648), so only the size field can be the
// reason for refusal.
INSTANTIATE_TEST_SUITE_P(Sizes, RasInvalidSizeTest,
                         ::testing::Values(SizeCase{0, 1648}, SizeCase{411, 1648}, SizeCase{413, 1648},
                                           SizeCase{1648, 1648}, SizeCase{0xFFFFFFFF, 1648},
                                           // Room for less than the first record.
                                           SizeCase{412, 0}, SizeCase{412, 411}));

TEST(RasLibraryTest, NullArgumentsAreRefused) {
    RasLibrary lib;
    ASSERT_NE(lib.Enum, nullptr);
    std::vector<unsigned char> buffer = RasBuffer(4);
    std::uint32_t size = 1648, count = 0;
    // One null per call, the other two arguments valid, so each check is tested by itself.
    EXPECT_EQ(lib.Enum(nullptr, &size, &count), ras::ErrorInvalidBuffer);
    EXPECT_EQ(lib.Enum(buffer.data(), nullptr, &count), ras::ErrorInvalidBuffer);
    EXPECT_EQ(lib.Enum(buffer.data(), &size, nullptr), ras::ErrorInvalidBuffer);
}

TEST(RasLibraryTest, SizeAndCountAgreeWithTheAnswer) {
    RasLibrary lib;
    ASSERT_NE(lib.Enum, nullptr);
    std::vector<unsigned char> buffer = RasBuffer(4);
    std::uint32_t size = 1648, count = 77;
    const std::uint32_t code = lib.Enum(buffer.data(), &size, &count);
    ASSERT_TRUE(code == ras::Success || code == ras::ErrorBufferTooSmall) << code;
    EXPECT_EQ(size, count * ras::ConnRecSize);
    // Exactly 4 still succeeds; 5 connections give size 2060 and the too-small code.
    EXPECT_EQ(code == ras::ErrorBufferTooSmall, count > 4);
    // Records up to the count are filled, each with its size; the rest is untouched.
    for (std::uint32_t i = 0; i < std::min(count, 4u); ++i)
        EXPECT_EQ(ReadU32(&buffer[i * ras::ConnRecSize]), ras::ConnRecSize) << i;
    if (count < 4) {
        // With count 2 this is byte 828, just past the third record's size field; at count 4 it
        // would lie outside the buffer.
        EXPECT_EQ(buffer[count * ras::ConnRecSize + 4], 0xCD);
    }
}
