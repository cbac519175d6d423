// Password hash records: what is written can be read by libsodium and the other way round, and
// a damaged or hostile record is refused without hashing.
#include "data/password_hash.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace hw {
namespace {

TEST(PasswordHash, RecordsAreReadableByLibsodiumAndTheOtherWayRound)
{
    ASSERT_GE(sodium_init(), 0);
    const std::string ours = HashPassword("open sesame");
    EXPECT_EQ(ours.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << ours;
    EXPECT_EQ(crypto_pwhash_str_verify(ours.c_str(), "open sesame", 11), 0) << ours;
    EXPECT_NE(crypto_pwhash_str_verify(ours.c_str(), "open sesamE", 11), 0);
    EXPECT_NE(HashPassword("open sesame"), ours) << "every record has its own salt";
    EXPECT_TRUE(VerifyPasswordHash(ours, "open sesame"));
    EXPECT_FALSE(VerifyPasswordHash(ours, "open sesame "));
    EXPECT_FALSE(PasswordHashNeedsUpgrade(ours));

    char theirs[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(theirs, "", 0, 3, 8 * 1024 * 1024), 0);
    EXPECT_TRUE(VerifyPasswordHash(theirs, ""));
    EXPECT_FALSE(VerifyPasswordHash(theirs, "x"));
    EXPECT_TRUE(PasswordHashNeedsUpgrade(theirs)) << theirs;
}

// Hashes at the same moment share no working memory (one area is kept between hashes).
TEST(PasswordHash, HashesAtTheSameMomentGiveTheSameAnswersAsOneAtATime)
{
    const std::string records[] = {HashPassword("first"), HashPassword("second")};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const std::string& record = records[(t + round) % 2];
                const bool mine = VerifyPasswordHash(record, (t + round) % 2 == 0 ? "first" : "second");
                const bool other = VerifyPasswordHash(record, (t + round) % 2 == 0 ? "second" : "first");
                if (!mine || other)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(PasswordHash, DamagedRecordsAreRefusedWithoutHashing)
{
    // A valid record of "pw" at m=8 KiB, t=1 (cheap), then damaged copies of it.
    const std::string good = "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc";
    ASSERT_TRUE(VerifyPasswordHash(good, "pw"));
    const char* damaged[] = {
        "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbAND",    // hash cut
        "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc=",  // padded
        "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc$",  // trailing
        "$argon2id$v=19$m=8,t=1,p=1$c29t!XNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",   // not base64
        "$argon2id$v=19$m=8,t=1,p=1$c29t$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",          // salt too short
        "$argon2id$v=19$m=8,t=1,p=2$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",   // two lanes
        "$argon2id$v=19$m=08,t=1,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",  // leading zero
        "$argon2id$v=19$m=8,t=0,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",   // no pass
        "$argon2id$v=19$m=4294967295,t=1,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",  // 4 TiB
        "$argon2id$v=19$m=8,t=4000000000,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",  // hours
        "$argon2id$v=18$m=8,t=1,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",  // no such version
        "$argon2i$v=19$m=8,t=1,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",   // another variant
        "$argon2id$v=19$t=1,m=8,p=1$c29tZXNhbHQ$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",  // out of order
        "$argon2id$v=19$m=8,t=1,p=1$$oLR5MAEGfpggpujVlakg8jrOLGnE2ouxEqlNfMbANDc",             // no salt
        "$argon2id$v=19$m=8,t=1,p=1$c29tZXNhbHQ$",                                             // no hash
        "$argon2id$",
        "",
    };
    for (const char* record : damaged) {
        EXPECT_FALSE(VerifyPasswordHash(record, "pw")) << record;
        EXPECT_FALSE(PasswordHashNeedsUpgrade(record)) << record;
    }
}

}  // namespace
}  // namespace hw
