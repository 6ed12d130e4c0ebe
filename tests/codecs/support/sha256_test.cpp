// Known answers of the test suite's SHA-256.
#include <gtest/gtest.h>

#include <string>

#include "sha256.h"

namespace zol::test {
namespace {

// The lengths exercise the padding: 56 bytes leave no room for the length field in the first
// 64-byte block, so a second is needed, and 1000 bytes make 15 full blocks with 40 bytes over.
TEST(Sha256, KnownAnswers) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(sha256Hex(text.data(), text.size()), digest) << text.size();
}

}  // namespace
}  // namespace zol::test
