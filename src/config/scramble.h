#pragma once
// Reversible transforms of the passwords kept in option files. They hide a password from a
// casual glance at the file; they are not encryption. The files that hold them are written
// readable by their owner only.
//
// Both work on the Windows-1252 bytes of the text: characters outside Windows-1252 become "?"
// and do not come back.
#include <string>
#include <string_view>

namespace hw {

// Database password of the machine options file: a fixed amount added to every byte.
std::string ScrambleText(std::string_view text);
std::string UnscrambleText(std::string_view text);

// Mail password of the shared options file: every byte XORed with the high byte of a 16-bit
// running key, which then advances with the enciphered byte.
std::string EncipherText(std::string_view text);
std::string DecipherText(std::string_view text);

}  // namespace hw
