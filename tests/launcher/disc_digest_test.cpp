// Linked with the launcher library as the product is built: the digest of the
// HBT_BOOT_SHA1 cache variable must reach the disc check, and the synthetic
// disc of the other tests must not pass for the supported one here.
#include "fixtures/iso_writer.h"
#include "fixtures/test_files.h"
#include "launcher/disc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ProductDigest, IsTheConfiguredOne) {
    EXPECT_EQ(launcher::expectedBootSha1(), HBT_CONFIGURED_BOOT_SHA1);
    EXPECT_EQ(launcher::bootDigestConfigured(),
              std::string(HBT_CONFIGURED_BOOT_SHA1) != "0000000000000000000000000000000000000000");
}

TEST(ProductDigest, SyntheticDiscIsNotTheSupportedOne) {
    if (std::string(HBT_CONFIGURED_BOOT_SHA1) == isofix::kSyntheticBootSha1)
        GTEST_SKIP() << "this build was configured to accept the synthetic disc";
    testfiles::TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const auto path = tmp.path / "synthetic.iso";
    ASSERT_TRUE(isofix::writeImage(path, isofix::layout(isofix::supportedDisc())));
    const launcher::DiscCheck d = launcher::checkIso(path);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.code, "unsupported_build");
    EXPECT_EQ(d.message, std::string("an unsupported build of the game's executable (sha1 ") +
                             isofix::kSyntheticBootSha1 + "): a modified or damaged copy?");
}

}  // namespace
