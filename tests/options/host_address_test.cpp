/*
 * Pins down which texts IsValidHostAddress takes as a server address: one test lists texts it must
 * accept, the other near misses it must refuse. A failed check prints the text concerned.
 */
#include <gtest/gtest.h>

#include <string>

#include "options/config_page.h"

namespace hw {
namespace {

TEST(IsValidHostAddress, AcceptsEmptyAddressesAndHostNames)
{
    for (const char* text : {"", "127.0.0.1", "10.0.0.255", "::1", "fe80::1:2", "2001:db8::8a2e:370:7334", "localhost",
                             "DB-Server", "db1.example.com", "a", "xn--bcher-kva.example"})
        EXPECT_TRUE(IsValidHostAddress(text)) << text;
}

TEST(IsValidHostAddress, RefusesEverythingElse)
{
    // One character past the 63 that a DNS label may have.
    const std::string longLabel(64, 'a');
    // Each label keeps to 63 characters, so only the total, 4 * 63 + 3 = 255, can be the reason
    // for refusal.
    const std::string longName = std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
                                 std::string(63, 'd');  // 255 characters
    for (const std::string& text :
         {std::string("300.1.1.1"), std::string("1.2.3"), std::string("1.2.3.4."), std::string("db server"),
          std::string("db_1"), std::string("-db"), std::string("db-"), std::string("a..b"), std::string(".db"),
          std::string("::1::2"), std::string("[::1]"), std::string("db;drop"), std::string("bücher.example"), longLabel,
          longName})
        EXPECT_FALSE(IsValidHostAddress(text)) << text;
}

}  // namespace
}  // namespace hw
