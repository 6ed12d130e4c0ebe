#include "html_report.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "batch_summary.h"
#include "native_path.h"
#include "utf16.h"

namespace zol::host {
namespace {

namespace fs = std::filesystem;

constexpr const char *kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.5em; margin: 0 0 .3em; }
h2 { font-size: 1.2em; border-bottom: 2px solid #ccc; padding-bottom: .2em; margin-top: 1.5em; }
.totals span { margin-right: 1.2em; }
.files { display: flex; flex-wrap: wrap; gap: 1em; }
.file { background: #fff; border: 1px solid #ddd; border-left: 6px solid #999; border-radius: 4px;
        padding: .8em; width: 26em; max-width: 100%; box-sizing: border-box; min-width: 0; }
.recovered .file { border-left-color: #2e8b3a; }
.partly .file { border-left-color: #d49a00; }
.failed .file { border-left-color: #c0392b; }
.file h3 { font-size: 1em; margin: 0 0 .3em; word-break: break-all; }
.meta { color: #555; font-size: .9em; margin: 0 0 .5em; }
.result { font-weight: bold; }
figure { margin: .5em 0; }
figure img { display: block; width: 100%; height: 14em; object-fit: contain; border: 1px solid #ccc;
             box-sizing: border-box;
             background: repeating-conic-gradient(#eee 0 25%, #fff 0 50%) 0 0 / 16px 16px; }
figcaption, .note { font-size: .8em; color: #555; word-break: break-all; }
.reason { margin: .3em 0 .5em; }
table { border-collapse: collapse; font-size: .85em; width: 100%; table-layout: fixed; }
th, td { text-align: left; border-top: 1px solid #eee; padding: .15em .3em; vertical-align: top;
         overflow-wrap: anywhere; }
th { color: #555; font-weight: normal; }
th:first-child { width: 35%; }
.true-size { color: #555; }
@media (max-width: 30em) { body { margin: .6em; } .file { width: 100%; } }
)";

struct Group {
    OutcomeGroup group;
    const char *css_class;
    const char *title;
};

constexpr std::array<Group, 3> kGroups{{
    {OutcomeGroup::Recovered, "recovered", "Recovered"},
    {OutcomeGroup::PartlyRecovered, "partly", "Partly recovered"},
    {OutcomeGroup::Failed, "failed", "Failed"},
}};

std::string lower_extension(const std::string &path) {
    std::string ext = utf8_of(path_from_utf8(path).extension());
    for (char &c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

// What a failed result means, for someone looking through a rescued card.
std::string reason_in_words(const FileOutcome &outcome) {
    if (!outcome.failure.empty()) return {};
    switch (outcome.result) {
        case -2: return "The file could not be read, or its recovery failed.";
        case -3: return "No picture could be recovered from what the file holds.";
        case -4: return "The file is not a picture of a known kind (GIF, JPEG, TIFF, BMP, PNG or camera RAW).";
        case -5: return "The recovered picture could not be written; the disk may be full.";
        case -6: return "There was not enough memory for this picture.";
        case -1000: return "The recovery was stopped before this file was done.";
        default: return {};
    }
}

bool blank(const std::string &text) { return text.find_first_not_of(' ') == std::string::npos; }

bool browser_shows(const std::string &ext) {
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif" || ext == ".bmp";
}

std::string size_text(const std::string &input) {
    std::error_code ec;
    const auto size = fs::file_size(path_from_utf8(input), ec);
    if (ec) return "missing";
    const auto bytes = static_cast<unsigned long long>(size);
    if (bytes == 1) return "1 byte";
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    char text[64];
    const double kib = static_cast<double>(bytes) / 1024.0;
    if (kib < 1024.0) {
        std::snprintf(text, sizeof text, "%.1f KiB (%llu bytes)", kib, bytes);
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB (%llu bytes)", kib / 1024.0, bytes);
    }
    return text;
}

// The URL of written as seen from the page: relative, with '/' between the
// parts on every system. A picture on another drive than the page (Windows)
// has no relative path and gets a file URL.
std::string relative_url(const std::string &written, const fs::path &page_dir) {
    std::error_code ec;
    const fs::path target = fs::absolute(path_from_utf8(written), ec).lexically_normal();
    const fs::path relative = target.lexically_relative(page_dir);
    if (!relative.empty()) return url_path(generic_utf8_of(relative));
    if (!target.has_root_name()) return url_path(generic_utf8_of(target));
    return "file:///" + generic_utf8_of(target.root_name()) +
           url_path(generic_utf8_of(target.root_directory() / target.relative_path()));
}

void picture(std::string &out, const std::string &written, const fs::path &page_dir) {
    const std::string url = html_escape(relative_url(written, page_dir));
    const std::string name = html_escape(std::string(base_name(written)));
    const std::string ext = lower_extension(written);
    if (browser_shows(ext)) {
        out += "<figure><img src=\"" + url + "\" alt=\"" + name + "\" loading=\"lazy\"><figcaption>" + name +
               "</figcaption></figure>\n";
    } else if (ext == ".tif" || ext == ".tiff") {
        out += "<p class=\"note\">TIFF picture, not shown by browsers: <a href=\"" + url + "\">" + name +
               "</a></p>\n";
    } else {
        out += "<p class=\"note\">Written: <a href=\"" + url + "\">" + name + "</a></p>\n";
    }
}

void file_card(std::string &out, const FileOutcome &outcome, const fs::path &page_dir) {
    const std::string type = detected_type(outcome);
    out += "<article class=\"file\">\n<h3>" + html_escape(outcome.input) + "</h3>\n";
    out += "<p class=\"meta\">" + html_escape(size_text(outcome.input));
    out += " &middot; " + (type.empty() ? std::string("type not detected") : html_escape(type));
    out += " &middot; <span class=\"result\">" + html_escape(outcome_text(outcome)) + "</span> (result " +
           std::to_string(outcome.result) + ")</p>\n";
    if (const std::string reason = reason_in_words(outcome); !reason.empty() && outcome.result != 0) {
        out += "<p class=\"reason\">" + html_escape(reason) + "</p>\n";
    }
    if (!outcome.problem.empty()) out += "<p class=\"note\">" + html_escape(outcome.problem) + "</p>\n";
    for (const std::string &written : outcome.written) picture(out, written, page_dir);
    if (outcome.written.empty()) out += "<p class=\"note\">Nothing written.</p>\n";
    if (!outcome.report.rows.empty()) {
        // The engine's Code and Description columns are shown only where some row fills them.
        bool codes = false;
        for (const ReportRow &row : outcome.report.rows) codes = codes || !blank(row.code) || !blank(row.description);
        out += codes ? "<table>\n<tr><th>Item</th><th>Value</th><th>Code</th><th>Description</th></tr>\n"
                     : "<table>\n<tr><th>Item</th><th>Value</th></tr>\n";
        std::error_code ec;
        const auto bytes = fs::file_size(path_from_utf8(outcome.input), ec);
        const std::string exact = std::to_string(static_cast<unsigned long long>(bytes)) + " bytes";
        for (const ReportRow &row : outcome.report.rows) {
            out += "<tr><td>" + html_escape(row.name) + "</td><td>" + html_escape(row.value);
            // The report counts whole KiB; the file's own size goes beside it.
            if (row.name == "Size" && !ec && row.value != exact) {
                out += " <span class=\"true-size\">(the file has " + exact + ")</span>";
            }
            out += "</td>";
            if (codes) out += "<td>" + html_escape(row.code) + "</td><td>" + html_escape(row.description) + "</td>";
            out += "</tr>\n";
        }
        out += "</table>\n";
    }
    out += "</article>\n";
}

}  // namespace

std::string html_escape(std::string_view text) {
    const std::string clean = sanitize_utf8(text);
    std::string out;
    out.reserve(clean.size());
    for (const char c : clean) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string url_path(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string html_report(const std::vector<FileOutcome> &outcomes, const fs::path &page_dir) {
    const BatchSummary summary = BatchSummary::of(outcomes);
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<title>zol-recover: " + std::to_string(summary.files) + " files</title>\n";
    out += "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
    out += "<h1>Recovery report</h1>\n<p class=\"totals\"><span>" + std::to_string(summary.files) +
           " files</span><span>" + std::to_string(summary.recovered) + " recovered</span><span>" +
           std::to_string(summary.partly) + " partly recovered</span><span>" + std::to_string(summary.failed) +
           " failed</span></p>\n";
    for (const Group &group : kGroups) {
        std::string cards;
        std::size_t count = 0;
        for (const FileOutcome &outcome : outcomes) {
            if (group_of(outcome) != group.group) continue;
            file_card(cards, outcome, page_dir);
            ++count;
        }
        if (count == 0) continue;
        out += "<section class=\"" + std::string(group.css_class) + "\">\n<h2>" + group.title + " (" +
               std::to_string(count) + ")</h2>\n<div class=\"files\">\n" + cards + "</div>\n</section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

bool write_html_report(const std::string &path, const std::vector<FileOutcome> &outcomes) {
    std::error_code ec;
    const fs::path native = path_from_utf8(path);
    const fs::path page_dir = fs::absolute(native, ec).lexically_normal().parent_path();
    const std::string page = html_report(outcomes, page_dir);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace zol::host
