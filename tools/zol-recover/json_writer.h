// The --json document: an array with one object per input file.
#ifndef ZOL_HOST_JSON_WRITER_H
#define ZOL_HOST_JSON_WRITER_H

#include <string>
#include <string_view>
#include <vector>

#include "file_outcome.h"

namespace zol::host {

// A JSON string literal, quotes included; invalid UTF-8 becomes U+FFFD.
std::string json_string(std::string_view utf8);

std::string json_document(const std::vector<FileOutcome> &outcomes);

}  // namespace zol::host

#endif
