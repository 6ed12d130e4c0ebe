// The Pillow oracle of tests/support/pillow_oracle.h in the Windows build:
// no Python runs inside Wine, so the tests that need it skip.
#include "pillow_oracle.h"

namespace zol::test {

bool pillowAvailable() { return false; }

std::optional<DecodedPicture> decodeWithPillow(const std::filesystem::path&, int) { return std::nullopt; }

}  // namespace zol::test
