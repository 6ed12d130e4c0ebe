// The recovery report: named values gathered during a run and an overall
// status, handed to the host as four parallel columns of wide strings.
#pragma once

#include <memory>
#include <vector>

#include "platform/text.h"

namespace zol::VxUtils {

struct ReportItem {
    WString name;
    WString description;
    WString value;
};

class VxReport {
public:
    VxReport() = default;
    virtual ~VxReport() = default;
    VxReport(const VxReport&) = delete;
    VxReport& operator=(const VxReport&) = delete;

    // Empties the items, sets the status to 1 and releases every column set
    // built since the last reset.
    void Reset();
    // A null description is stored as a single blank.
    void AddItem(WStringView name, WStringView value, const WChar* description = nullptr);
    void SetStatus(int status) { status_ = status; }

    int Status() const { return status_; }
    const std::vector<ReportItem>& Items() const { return items_; }

    // Row 0 is the summary row, rows 1..n the items, entry n+1 null in every
    // column. The columns stay valid until the next Reset. Returns n + 1.
    size_t BuildColumns(WChar*** names, WChar*** values, WChar*** codes, WChar*** descriptions);

private:
    // One BuildColumns result: the four arrays and the strings they point to.
    struct ColumnSet {
        std::vector<std::unique_ptr<WChar[]>> strings;
        std::unique_ptr<WChar*[]> columns[4];
        WChar* keep(WStringView text);
    };

    int status_ = 1;
    std::vector<ReportItem> items_;
    std::vector<std::unique_ptr<ColumnSet>> built_;
};

}  // namespace zol::VxUtils

namespace zol {

VxUtils::VxReport& engineReport();

// Adds "Image Dimensions", "Bits per Pixel", "Image Quality",
// "Recovered Frames" and "Output Format" to report, in this order, then the
// status.
void FillRecoveryReport(VxUtils::VxReport& report, WStringView dimensions, WStringView bitsPerPixel,
                        WStringView quality, WStringView frames, WStringView outputFormat, int status);

}  // namespace zol
