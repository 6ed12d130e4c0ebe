// The --html page: one self-contained file (inline style, no scripts)
// showing every file of a batch with its report and recovered picture,
// grouped by outcome.
#ifndef ZOL_HOST_HTML_REPORT_H
#define ZOL_HOST_HTML_REPORT_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "file_outcome.h"

namespace zol::host {

// text with & < > " ' as character references; invalid UTF-8 becomes U+FFFD.
std::string html_escape(std::string_view text);

// A relative path as a URL path: every byte but letters, digits, "-._~"
// and "/" percent-encoded.
std::string url_path(std::string_view path);

// The page for outcomes; pictures are referred to relative to page_dir.
std::string html_report(const std::vector<FileOutcome> &outcomes, const std::filesystem::path &page_dir);

// Writes the page to path; false when it cannot.
bool write_html_report(const std::string &path, const std::vector<FileOutcome> &outcomes);

}  // namespace zol::host

#endif
