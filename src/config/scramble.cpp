#include "config/scramble.h"

#include <cstdint>

#include "config/codepage.h"

namespace hw {
namespace {

// Printable ASCII lands on 0xA1..0xFF and Latin-1 letters on 0x21..0x80, so the usual password
// characters never become control characters or blanks in the file.
constexpr unsigned kScrambleAmount = 0x81;

constexpr uint16_t kCipherStartKey = 0x7A1D;
constexpr uint16_t kCipherMultiplier = 52845;
constexpr uint16_t kCipherAddend = 22719;

std::string AddToEveryByte(std::string_view text, unsigned amount)
{
    std::string bytes = Utf8ToCp1252(text);
    for (char& c : bytes)
        c = static_cast<char>((static_cast<unsigned char>(c) + amount) & 0xFF);
    return Cp1252ToUtf8(bytes);
}

// In unsigned 32-bit arithmetic: uint16_t operands would be promoted to int, whose product can
// overflow (undefined behaviour); only the low 16 bits count either way.
uint16_t NextKey(uint16_t key, unsigned char cipherByte)
{
    return static_cast<uint16_t>((uint32_t{key} + cipherByte) * kCipherMultiplier + kCipherAddend);
}

}  // namespace

std::string ScrambleText(std::string_view text)
{
    return AddToEveryByte(text, kScrambleAmount);
}

std::string UnscrambleText(std::string_view text)
{
    return AddToEveryByte(text, 256 - kScrambleAmount);
}

std::string EncipherText(std::string_view text)
{
    std::string bytes = Utf8ToCp1252(text);
    uint16_t key = kCipherStartKey;
    for (char& c : bytes) {
        const auto out = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ (key >> 8));
        c = static_cast<char>(out);
        key = NextKey(key, out);
    }
    return Cp1252ToUtf8(bytes);
}

std::string DecipherText(std::string_view text)
{
    std::string bytes = Utf8ToCp1252(text);
    uint16_t key = kCipherStartKey;
    for (char& c : bytes) {
        const auto in = static_cast<unsigned char>(c);
        c = static_cast<char>(in ^ (key >> 8));
        key = NextKey(key, in);
    }
    return Cp1252ToUtf8(bytes);
}

}  // namespace hw
