#include "json_writer.h"

#include <cstdio>

#include "utf16.h"

namespace zol::host {
namespace {

std::string json_object(const FileOutcome &outcome) {
    std::string out = "{\"input\":" + json_string(outcome.input);
    out += ",\"result\":" + std::to_string(outcome.result);
    out += ",\"result_text\":" + json_string(outcome_text(outcome));
    out += ",\"status\":" + json_string(outcome.report.status);
    out += ",\"written\":[";
    for (std::size_t i = 0; i < outcome.written.size(); ++i) {
        if (i) out += ',';
        out += json_string(outcome.written[i]);
    }
    out += "],\"rows\":[";
    for (std::size_t i = 0; i < outcome.report.rows.size(); ++i) {
        const ReportRow &row = outcome.report.rows[i];
        if (i) out += ',';
        out += "{\"name\":" + json_string(row.name);
        out += ",\"value\":" + json_string(row.value);
        out += ",\"code\":" + json_string(row.code);
        out += ",\"description\":" + json_string(row.description) + "}";
    }
    out += "]}";
    return out;
}

}  // namespace

std::string json_string(std::string_view utf8) {
    const std::string text = sanitize_utf8(utf8);
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string json_document(const std::vector<FileOutcome> &outcomes) {
    std::string out = "[";
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        out += i ? ",\n" : "\n";
        out += json_object(outcomes[i]);
    }
    out += "\n]\n";
    return out;
}

}  // namespace zol::host
