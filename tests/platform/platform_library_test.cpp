// The platform layer's shared libraries: the folder of the engine's own
// module (where libraw.dll is looked for) and libraries that are not there.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/path.h"
#include "test_support.h"

namespace zol::test {
namespace {

TEST(SharedLibrary, EngineModuleFolderIsAnExistingFolderWithItsSeparator) {
    const WString folder = platform::engineModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(platform::isPathSeparator(folder.back()));
    const auto attributes = platform::fileAttributes(folder.substr(0, folder.size() - 1));
    ASSERT_TRUE(attributes.has_value());
    EXPECT_TRUE(attributes->directory);
}

TEST(SharedLibrary, WhatCannotBeLoadedGivesNull) {
    ScratchDir dir;
    writeFile(dir / "not-a-library.dll", "MZ but nothing more");
    for (const WString& path : {wide(dir / "missing.dll"), wide(dir / "not-a-library.dll"), WString()}) {
        EXPECT_EQ(platform::loadLibraryForProcess(path), nullptr);
    }
    EXPECT_EQ(platform::librarySymbol(nullptr, "libraw_init"), nullptr);
}

}  // namespace
}  // namespace zol::test
