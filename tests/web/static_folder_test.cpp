// The static files folder's short memory of resolved names: what it may and may not remember.
#include "web/static_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace hw::web {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StaticFolderMemory : public ::testing::Test {
protected:
    StaticFolderMemory()
    {
        root = fs::temp_directory_path() / ("hw-static-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "wwwroot");
        Write(root / "wwwroot" / "one.css", "one");
        Write(root / "wwwroot" / "two.css", "two");
        Write(root / "secret.txt", "secret");
        // A relative target is resolved from the link's own folder, so this reaches
        // wwwroot/one.css.
        fs::create_symlink("one.css", Link());
    }
    ~StaticFolderMemory() override { fs::remove_all(root); }

    static void Write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }
    fs::path Link() const { return root / "wwwroot" / "theme.css"; }
    void RePoint(const fs::path& target) const
    {
        // create_symlink fails if the name exists, so the old link goes first; remove deletes the
        // link, not its target.
        fs::remove(Link());
        fs::create_symlink(target, Link());
    }

    fs::path root;
};

TEST_F(StaticFolderMemory, AFileAddedIsFoundAtOnce)
{
    StaticFolder folder(root / "wwwroot", 1h);
    // This miss must not be remembered: held for the hour, it would hide the file written next.
    EXPECT_FALSE(folder.Resolve("/new.css"));
    Write(root / "wwwroot" / "new.css", "new");
    const auto found = folder.Resolve("/new.css");
    ASSERT_TRUE(found);
    EXPECT_TRUE(fs::equivalent(*found, root / "wwwroot" / "new.css"));
}

TEST_F(StaticFolderMemory, ARePointedLinkIsFollowedOnceTheMemoryLapses)
{
    // One hour outlasts the test and zero seconds lapses at once, so each change of the link shows
    // both behaviours side by side.
    StaticFolder remembering(root / "wwwroot", 1h), forgetting(root / "wwwroot", 0s);
    for (StaticFolder* folder : {&remembering, &forgetting})
        EXPECT_EQ(folder->Resolve("/theme.css"), fs::canonical(root / "wwwroot" / "one.css"));

    RePoint("two.css");
    EXPECT_EQ(remembering.Resolve("/theme.css"), fs::canonical(root / "wwwroot" / "one.css"));
    EXPECT_EQ(forgetting.Resolve("/theme.css"), fs::canonical(root / "wwwroot" / "two.css"));

    // Re-pointed out of the folder: what is remembered is still the file inside, and a fresh
    // look refuses the link.
    RePoint("../secret.txt");
    EXPECT_EQ(remembering.Resolve("/theme.css"), fs::canonical(root / "wwwroot" / "one.css"));
    EXPECT_FALSE(forgetting.Resolve("/theme.css"));
    EXPECT_FALSE(remembering.Resolve("/../secret.txt"));
}

}  // namespace
}  // namespace hw::web
