#include "recovery_report.h"

#include <algorithm>

#include "utf16.h"

namespace zol::host {
namespace {

std::vector<std::string> column(zol_char **strings) {
    std::vector<std::string> out;
    for (; strings && *strings; ++strings) out.push_back(utf16_to_utf8(*strings));
    return out;
}

std::string cell(const std::vector<std::string> &col, std::size_t row) {
    return row < col.size() ? col[row] : std::string();
}

}  // namespace

RecoveryReport read_recovery_report(const EngineExports &engine) {
    zol_char **names = nullptr;
    zol_char **values = nullptr;
    zol_char **codes = nullptr;
    zol_char **descriptions = nullptr;
    engine.RecoveryReport(&names, &values, &codes, &descriptions);

    const auto name_col = column(names);
    const auto value_col = column(values);
    const auto code_col = column(codes);
    const auto description_col = column(descriptions);
    const std::size_t count = std::max({name_col.size(), value_col.size(), code_col.size(),
                                        description_col.size()});

    RecoveryReport report;
    report.status = cell(code_col, 0);
    for (std::size_t row = 1; row < count; ++row) {
        report.rows.push_back({cell(name_col, row), cell(value_col, row), cell(code_col, row),
                               cell(description_col, row)});
    }
    return report;
}

}  // namespace zol::host
