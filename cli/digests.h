// The check sums a script compares images by: CRC32 (the one of zip and
// PNG: reflected, polynomial 0xEDB88320) and SHA-1, in lower-case hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace cli {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
std::string Crc32Hex(std::span<const std::uint8_t> bytes);  // 8 digits
std::string Sha1Hex(std::span<const std::uint8_t> bytes);   // 40 digits

}  // namespace cli
