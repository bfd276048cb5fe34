// The check sums against published vectors, across SHA-1's block edges, and
// a 2048-byte image as a script would compute them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/digests.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Digests, KnownVectors) {
  EXPECT_EQ(cli::Crc32Hex(Bytes("")), "00000000");
  EXPECT_EQ(cli::Crc32Hex(Bytes("123456789")), "cbf43926");
  EXPECT_EQ(cli::Crc32(Bytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
  EXPECT_EQ(cli::Sha1Hex(Bytes("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(cli::Sha1Hex(Bytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // 56 bytes: the length no longer fits the first block.
  EXPECT_EQ(cli::Sha1Hex(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(cli::Sha1Hex(std::vector<std::uint8_t>(1000000, 'a')),
            "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Digests, AnErasedImage) {
  const std::vector<std::uint8_t> erased(2048, 0xFF);
  // As zlib's crc32 and sha1sum give them for 2048 bytes of 0xFF.
  EXPECT_EQ(cli::Crc32Hex(erased), "3f55d17f");
  EXPECT_EQ(cli::Sha1Hex(erased), "e6333e53570fb05a841a7f141872c8bd14143f9c");
}

}  // namespace
