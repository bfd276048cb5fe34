// The plainest host there is: lock-step turns on the raw terminal through
// open, write and read, with none of the application's code. Its time is
// the floor that the device, the terminal and the machine set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Opens the device, makes it raw, and for each host byte writes it and
// spins until its one answer is read; then writes the end byte, which has
// no answer, and closes. Gives false when the device cannot be opened or
// an answer does not come within a second.
bool PlainHostTurns(const std::string& device, const std::vector<std::uint8_t>& hostBytes,
                    std::uint8_t endByte);

}  // namespace bench
