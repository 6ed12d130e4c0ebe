// Camera RAW through libraw.dll beside zol.dll: copies of zol.dll in
// folders of their own, with the stand-in libraw.dll (libraw_stub.cpp) of
// the right or of another LibRaw version beside them.
#pragma once

#include <string>

#include "checks.h"

namespace zol::host::test {

// buildFolder holds zol.dll and the stub folders; source is the source
// tree; work a scratch folder (a name outside ASCII) for the copies.
void rawThroughLibRawDll(Checks& checks, const std::wstring& buildFolder, const std::wstring& source,
                         const std::wstring& work);

}  // namespace zol::host::test
