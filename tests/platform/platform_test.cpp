// The platform layer's text, path and formatting helpers.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/wide_format.h"
#include "test_support.h"

namespace zol::test {
namespace {

// Each case converts in both directions and compares the units in between, so two conversions that
// are wrong in the same way would still be caught.
TEST(CodePage, RoundTripsEveryPlaneAndBytesThatAreNotUtf8) {
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    const WString w = platform::fromAnsi(utf8);
    // The emoji U+1F600 lies beyond 16 bits and becomes a pair: 0xF600 remains after taking off
    // 0x10000, its top ten bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
    EXPECT_EQ(w, (WString{'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 'z'}));
    EXPECT_EQ(platform::toAnsi(w), utf8);
    // A surrogate without its partner has no UTF-8 form and turns into '?'. 0xDC00 also falls
    // outside the range that carries raw bytes, so it is not turned back into a byte.
    EXPECT_EQ(platform::toAnsi(WString{'x', 0xD800, 'y', 0xDC00}), "x?y?");
    // A byte that is not part of valid UTF-8 travels as U+DC80..U+DCFF and comes back as itself.
    const std::string notUtf8 = "\xC3(\xFF\xE2\x82";
    // 0xC3 wants a continuation byte and '(' is none, so 0xC3 is carried as 0xDC00 + 0xC3 and '('
    // stays itself. The three-byte sequence begun by 0xE2 0x82 is cut off, so both of its bytes
    // are carried singly.
    EXPECT_EQ(platform::fromAnsi(notUtf8), (WString{0xDCC3, '(', 0xDCFF, 0xDCE2, 0xDC82}));
    EXPECT_EQ(platform::toAnsi(platform::fromAnsi(notUtf8)), notUtf8);
    EXPECT_EQ(platform::fromAnsi("\xC0\xAF"), (WString{0xDCC0, 0xDCAF}));  // overlong '/' is not a '/'
    EXPECT_EQ(platform::fromAnsi("\xED\xA0\x80"), (WString{0xDCED, 0xDCA0, 0xDC80}));  // an encoded surrogate
}

TEST(CodePage, UnencodableNameIsNeverOpened) {
    ScratchDir dir;
    // This is the file a lossy conversion would hit: the name built below has a lone surrogate
    // where this one has '?', and toAnsi writes '?' for such a unit.
    writeFile(dir / "x?y", "data");
    WString name = wide(dir / "x");
    name += WChar(0xD800);
    name += wide("y");
    EXPECT_FALSE(platform::fileAttributes(name).has_value());
}

struct SplitCase {
    const char* path;
    const char* directory;
    const char* stem;
    const char* extension;
};

TEST(SplitPath, DirectoryStemAndExtension) {
    const SplitCase cases[] = {
        {"/cam/IMG_7.jpg", "/cam/", "IMG_7", ".jpg"},
        {"IMG_7.JPG", "", "IMG_7", ".JPG"},
        {"/a.b/file", "/a.b/", "file", ""},
        {"/x/archive.tar.gz", "/x/", "archive.tar", ".gz"},
        {"/x/.hidden", "/x/", "", ".hidden"},
        {"/x/", "/x/", "", ""},
    };
    for (const SplitCase& c : cases) {
        const platform::PathParts parts = platform::splitPath(wide(c.path));
        EXPECT_EQ(narrow(parts.directory), c.directory) << c.path;
        EXPECT_EQ(narrow(parts.stem), c.stem) << c.path;
        EXPECT_EQ(narrow(parts.extension), c.extension) << c.path;
    }
}

TEST(FormatWide, FormatsAndRefusesWhatDoesNotFit) {
    WChar buffer[32];
    // The count is that of the characters without the terminator: four for base, four for (-2),
    // four for .png, then a space, 7 and %, which makes 15.
    EXPECT_EQ(platform::formatWide(buffer, 32, ZOL_W("%s(%d)%s %u%%"), ZOL_W("base"), -2, ZOL_W(".png"), 7u), 15);
    EXPECT_EQ(narrow(buffer), "base(-2).png 7%");
    // Six characters need seven units with the terminator. A capacity of 6 therefore gives -1 and
    // an empty string rather than a shortened one, and 7 is the smallest that works.
    EXPECT_EQ(platform::formatWide(buffer, 6, ZOL_W("%s"), ZOL_W("123456")), -1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(platform::formatWide(buffer, 7, ZOL_W("%s"), ZOL_W("123456")), 6);
}

// The free space of the folder a path names or is in; nothing for a folder
// that does not exist; the tests' stand-in value while it is set.
TEST(FreeSpace, OfTheFolderOfAPath) {
    ScratchDir dir;
    const auto folder = platform::freeDiskSpace(wide(dir.path()));
    ASSERT_TRUE(folder.has_value());
    EXPECT_GT(*folder, 0u);
    EXPECT_TRUE(platform::freeDiskSpace(wide(dir / "not-yet.bmp")).has_value());
    EXPECT_FALSE(platform::freeDiskSpace(wide(dir / "missing" / "x.bmp")).has_value());
    platform::overrideFreeDiskSpace(12345);
    // The folder is still missing, so the answer shows that the override is used without asking
    // the disk. It has to be cleared afterwards, or later tests would read 12345 as well.
    EXPECT_EQ(platform::freeDiskSpace(wide(dir / "missing" / "x.bmp")), std::optional<uint64_t>(12345));
    platform::overrideFreeDiskSpace(std::nullopt);
    EXPECT_FALSE(platform::freeDiskSpace(wide(dir / "missing" / "x.bmp")).has_value());
}

TEST(Memory, SomethingIsAvailableAndReadabilityIsTold) {
    EXPECT_GT(platform::availableMemory(), 0u);
    const int value = 5;
    EXPECT_TRUE(platform::isReadableMemory(&value, sizeof value));
    EXPECT_FALSE(platform::isReadableMemory(nullptr, 4));
}

}  // namespace
}  // namespace zol::test
