// Stepping over UTF-8 text a character at a time without decoding it.
#pragma once

#include <cstddef>

namespace hw {

// Byte length of the UTF-8 sequence that starts with `lead`: 1 for ASCII and for a byte that
// cannot start a sequence (a continuation byte), so that a walk over broken text still advances.
constexpr std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

}  // namespace hw
