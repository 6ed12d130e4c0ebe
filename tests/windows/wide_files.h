// Files and folders by UTF-16 path for the Windows tests.
#pragma once

#include <string>
#include <vector>

namespace zol::host::test {

// UTF-16 to UTF-8, for messages.
std::string narrow(const std::wstring& text);

// UTF-16 to the ANSI code page, as the log holds it.
std::string narrowAnsi(const std::wstring& text);

// The contents of a file; empty when it cannot be read.
std::string readFile(const std::wstring& path);

// The names (not paths) in a folder, "." and ".." left out.
std::vector<std::wstring> namesIn(const std::wstring& folder);

// A new empty folder in the temporary folder, named from prefix and the
// process id.
std::wstring makeWorkFolder(const std::wstring& prefix);

// Deletes a folder with the files in it.
void removeFolder(const std::wstring& folder);

// Whether text survives the trip to the ANSI code page and back.
bool fitsAnsiCodePage(const std::wstring& text);

}  // namespace zol::host::test
