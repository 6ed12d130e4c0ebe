#include "diagnostics/vx_report.h"

#include <algorithm>

namespace zol::VxUtils {

void VxReport::Reset() {
    items_.clear();
    status_ = 1;
    built_.clear();
}

void VxReport::AddItem(WStringView name, WStringView value, const WChar* description) {
    ReportItem item;
    item.name = WString(name);
    item.value = WString(value);
    item.description = description ? WString(description) : WString(ZOL_W(" "));
    items_.push_back(std::move(item));
}

WChar* VxReport::ColumnSet::keep(WStringView text) {
    auto copy = std::make_unique<WChar[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), copy.get());
    copy[text.size()] = 0;
    strings.push_back(std::move(copy));
    return strings.back().get();
}

size_t VxReport::BuildColumns(WChar*** names, WChar*** values, WChar*** codes, WChar*** descriptions) {
    const size_t n = items_.size();
    auto set = std::make_unique<ColumnSet>();
    for (auto& column : set->columns) {
        column = std::make_unique<WChar*[]>(n + 2);  // value-initialised: all null
    }
    const WChar* statusText = status_ == 2 ? ZOL_W("2") : status_ == 3 ? ZOL_W("3") : ZOL_W("1");
    set->columns[0][0] = set->keep(ZOL_W(""));
    set->columns[1][0] = set->keep(ZOL_W(""));
    set->columns[2][0] = set->keep(statusText);
    set->columns[3][0] = set->keep(ZOL_W(""));
    for (size_t i = 0; i < n; ++i) {
        set->columns[0][i + 1] = set->keep(items_[i].name);
        set->columns[1][i + 1] = set->keep(items_[i].value);
        set->columns[2][i + 1] = set->keep(ZOL_W(""));
        set->columns[3][i + 1] = set->keep(items_[i].description);
    }
    WChar*** out[4] = {names, values, codes, descriptions};
    for (int c = 0; c < 4; ++c) {
        if (out[c]) *out[c] = set->columns[c].get();
    }
    built_.push_back(std::move(set));
    return n + 1;
}

}  // namespace zol::VxUtils

namespace zol {

namespace {
VxUtils::VxReport theEngineReport;
}  // namespace

VxUtils::VxReport& engineReport() { return theEngineReport; }

void FillRecoveryReport(VxUtils::VxReport& report, WStringView dimensions, WStringView bitsPerPixel,
                        WStringView quality, WStringView frames, WStringView outputFormat, int status) {
    report.AddItem(ZOL_W("Image Dimensions"), dimensions);
    report.AddItem(ZOL_W("Bits per Pixel"), bitsPerPixel);
    report.AddItem(ZOL_W("Image Quality"), quality);
    report.AddItem(ZOL_W("Recovered Frames"), frames);
    report.AddItem(ZOL_W("Output Format"), outputFormat);
    report.SetStatus(status);
}

}  // namespace zol
