// The e-mail plausibility test of the client and employee pages.
#include <gtest/gtest.h>

#include "admin/email_address.h"

namespace hw {
namespace {

// Runs two lists of literal addresses through IsInvalidEMailAddress, which returns true for a bad
// one, and prints the address concerned when a check fails.
TEST(EMailAddress, AcceptsPlausibleAddresses)
{
    for (const char* address : {"a@b.c", "ann.lee@example.com", "x@b.c.", "first-last+tag@mail.example.org"})
        EXPECT_FALSE(IsInvalidEMailAddress(address)) << address;
}

TEST(EMailAddress, RejectsImplausibleAddresses)
{
    // The last three entries hold bytes outside ASCII before the @.
    for (const char* address :
         {"", "  \t", "ann", "@b.c", "a@", "a@b@c.d", "a@b", "a@.bc", "a@bc.", "a@c", "a b@c.d", "a..b@c.d", "a@b..c",
          "a(b)@c.d", "a[1]@c.d", "a:b@c.d", "m\xC3\xBCller@c.d", "M\xC3\x9CLLER@c.d", "gro\xC3\x9F@c.d"})
        EXPECT_TRUE(IsInvalidEMailAddress(address)) << address;
}

}  // namespace
}  // namespace hw
