// The files an e-mail sent, found again in the directory --attachments names:
// by the last component of the stored DOS path, without regard to case, and
// never outside that directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "export/mail_attach.h"
#include "testing/cim_writer.h"

namespace kavrin::rescue {
namespace {

namespace fs = std::filesystem;
using Status = AttachmentLookup::Status;

class AttachmentLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("kavrin-attach-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left, since create_symlink
        // and mkfifo fail on names that exist.
        fs::remove_all(root);
        dir = root / "files";
        // This name and the next differ in case alone, so the test needs a file system that tells
        // them apart.
        writer::writeBytes(dir / "A.GIF", "GIF89a-A");
        writer::writeBytes(dir / "a.gif", "GIF89a-lower");
        writer::writeBytes(dir / "photo.jpg", "JFIF");
        writer::writeBytes(dir / "Caf\xE9.TXT", "from a DOS disk");
        writer::writeBytes(root / "secret.txt", "outside");
        fs::create_directories(dir / "SUB");
        writer::writeBytes(dir / "SUB" / "DEEP.GIF", "deep");
        // A link's target is resolved from the directory holding the link, so this one stays
        // inside dir, while "../secret.txt" leaves it.
        fs::create_symlink("photo.jpg", dir / "LINK.JPG");
        fs::create_symlink("../secret.txt", dir / "OUT.TXT");
        fs::create_symlink("SUB/DEEP.GIF", dir / "DOWN.GIF");
        fs::create_symlink("nowhere", dir / "DANGLING.GIF");
        // Opening a pipe for reading blocks until a writer appears, so find has to recognise it
        // without waiting on it.
        ASSERT_EQ(::mkfifo((dir / "PIPE.TXT").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root, dir;
};

TEST_F(AttachmentLookupTest, FindsByTheLastComponentOnlyInsideTheDirectory) {
    const AttachmentDirectory files(dir.string());
    ASSERT_EQ(files.error(), 0);
    // wanted is the last component of the stored path, cut after a backslash, slash or colon and
    // without trailing spaces: "D:PHOTO.JPG " gives PHOTO.JPG. diskName is the entry's real
    // spelling and stays empty when nothing matched. An entry that matched but cannot be used
    // still reports its diskName, with no bytes. The accented name matches although it is stored
    // as UTF-8, C3 A9, and lies on disk as the single byte E9.
    const struct {
        std::string stored;
        Status status;
        std::string wanted, diskName, bytes;
    } cases[] = {
        {"C:\\PIC\\A.GIF", Status::Found, "A.GIF", "A.GIF", "GIF89a-A"},
        {"c:\\pic\\a.gif", Status::Found, "a.gif", "a.gif", "GIF89a-lower"},  // the exact name wins
        {"C:\\PIC\\PHOTO.JPG", Status::Found, "PHOTO.JPG", "photo.jpg", "JFIF"},
        {"D:PHOTO.JPG ", Status::Found, "PHOTO.JPG", "photo.jpg", "JFIF"},
        {"/unix/style/photo.jpg", Status::Found, "photo.jpg", "photo.jpg", "JFIF"},
        {"C:\\CAF\xC3\x89.TXT", Status::NotFound, "CAF\xC3\x89.TXT", "", ""},  // only ASCII letters fold
        {"C:\\caf\xC3\xA9.txt", Status::Found, "caf\xC3\xA9.txt", "Caf\xE9.TXT", "from a DOS disk"},
        {"LINK.JPG", Status::Found, "LINK.JPG", "LINK.JPG", "JFIF"},
        {"..\\..\\secret.txt", Status::NotFound, "secret.txt", "", ""},
        {"C:\\FILES\\..", Status::NoName, "..", "", ""},
        {"C:\\", Status::NoName, "", "", ""},
        {"", Status::NoName, "", "", ""},
        {"OUT.TXT", Status::LeadsOutside, "OUT.TXT", "OUT.TXT", ""},
        {"DOWN.GIF", Status::LeadsOutside, "DOWN.GIF", "DOWN.GIF", ""},
        {"SUB", Status::NotAFile, "SUB", "SUB", ""},
        {"PIPE.TXT", Status::NotAFile, "PIPE.TXT", "PIPE.TXT", ""},
        {"DANGLING.GIF", Status::Unreadable, "DANGLING.GIF", "DANGLING.GIF", ""},
        {"MISSING.GIF", Status::NotFound, "MISSING.GIF", "", ""},
    };
    for (const auto &c : cases) {
        const AttachmentLookup found = files.find(c.stored);
        EXPECT_EQ(found.status, c.status) << c.stored;
        EXPECT_EQ(found.wanted, c.wanted) << c.stored;
        EXPECT_EQ(found.diskName, c.diskName) << c.stored;
        EXPECT_EQ(found.bytes, c.bytes) << c.stored;
    }
    // The link itself exists, so the name is found and the lookup is not NotFound; the error comes
    // from its missing target.
    EXPECT_EQ(files.find("DANGLING.GIF").error, ENOENT);
}

TEST_F(AttachmentLookupTest, ADirectoryThatCannotBeOpenedFindsNothing) {
    const AttachmentDirectory missing((root / "missing").string());
    // The constructor records the error instead of throwing, and find may still be called on such
    // an object.
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_EQ(missing.find("A.GIF").status, Status::NotFound);
}

}  // namespace
}  // namespace kavrin::rescue
