#include "engine/output_location.h"

#include <algorithm>

#include "engine/engine_state.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/wide_format.h"

namespace zol {

namespace {

constexpr size_t partLimit = 255;  // the extension
constexpr size_t nameCapacity = 512;
constexpr int maxAlternative = 9999;
// Room a name keeps below the file systems' limit for the numbers added to
// it later: "(9999)" here, "_(99999)" of a page and "(99)" of a taken page
// name, and a number the host may add when it moves the picture.
constexpr size_t numberRoom = 24;

constexpr const WChar* monthNames[12] = {ZOL_W("Jan"), ZOL_W("Feb"), ZOL_W("Mar"), ZOL_W("Apr"),
                                         ZOL_W("May"), ZOL_W("Jun"), ZOL_W("Jul"), ZOL_W("Aug"),
                                         ZOL_W("Sep"), ZOL_W("Oct"), ZOL_W("Nov"), ZOL_W("Dec")};

enum class Probe { created, accessDenied, taken };

// Creating the file proves the name is free and writable, and claims it.
Probe probeName(const WString& name) {
    platform::FileError error = platform::FileError::none;
    platform::NativeFile file = platform::NativeFile::createNew(name, platform::Share::readWrite, &error);
    if (file.valid()) return Probe::created;
    return error == platform::FileError::accessDenied ? Probe::accessDenied : Probe::taken;
}

// prefix + stem, with the stem shortened (never inside a character) until
// the name and its extension fit a file name with room for numbers; empty
// when even the prefix alone does not fit.
WString fittingName(const WString& prefix, WString stem, const WString& extension) {
    const size_t budget = platform::maxFileNameLength - numberRoom;
    // Each UTF-16 unit takes at least one unit of any spelling.
    if (stem.size() > budget) stem.resize(budget);
    while (platform::fileNameLength(prefix + stem + extension) > budget) {
        if (stem.empty()) return {};
        stem.pop_back();
    }
    // A pair cut in two leaves its high surrogate behind.
    if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
    return prefix + stem;
}

}  // namespace

void SetOutputFormatMask(const WString& mask) {
    EngineState& s = engineState();
    s.keepBitmap = 0;
    if (platform::equalsIgnoreCase(mask, ZOL_W("*.*/bmp"))) {
        s.outputExtension = ZOL_W(".*");
        s.keepBitmap = 1;
        return;
    }
    if (mask.size() > 1) s.outputExtension = mask[0] == '*' ? mask.substr(1) : mask;
}

bool IsDirectory(const WString& path) {
    const auto attributes = platform::fileAttributes(path);
    return attributes && attributes->directory;
}

bool BuildRecoveredPath(const WString& directory, const WString& inputPath, WChar* buffer, size_t capacity,
                        bool keepInputExtension) {
    const EngineState& s = engineState();
    platform::PathParts parts = platform::splitPath(inputPath);
    if (parts.extension.size() > partLimit) return false;
    WString extension = parts.extension;
    if (!keepInputExtension && s.outputExtension != ZOL_W(".*")) extension = s.outputExtension;

    WString base = directory;
    if (!base.empty() && !platform::isPathSeparator(base.back())) base += platform::pathSeparator;

    const platform::SystemTime t = platform::utcTime();
    WChar prefix[nameCapacity] = {};
    const int month = std::clamp<int>(t.month, 1, 12);
    if (platform::formatWide(prefix, nameCapacity, ZOL_W("Recovered %d-%s-%d %d.%d.%d "), int(t.day),
                             monthNames[month - 1], t.year % 2000, int(t.hour), int(t.minute), int(t.second)) < 0) {
        return false;
    }
    const WString name = fittingName(prefix, parts.stem, extension);
    if (name.empty()) return false;
    base += name;
    if (base.size() >= nameCapacity) return false;

    const size_t limit = std::min(capacity, nameCapacity);
    WString candidate = base + extension;
    Probe probe = candidate.size() < limit ? probeName(candidate) : Probe::taken;
    // Taken names are passed over, never touched: "x(2)", "x(3)", ...
    for (int n = 2; probe == Probe::taken && n <= maxAlternative; ++n) {
        WChar numbered[nameCapacity] = {};
        if (platform::formatWide(numbered, limit, ZOL_W("%s(%d)%s"), base.c_str(), n, extension.c_str()) < 0) {
            return false;
        }
        candidate = numbered;
        probe = probeName(candidate);
    }
    if (probe != Probe::created) return false;

    std::copy(candidate.begin(), candidate.end(), buffer);
    buffer[candidate.size()] = 0;
    return true;
}

ClaimedOutput::~ClaimedOutput() {
    if (path_.empty()) return;
    std::optional<uint64_t> size;
    {
        // Closed before the name goes: Windows deletes no open file.
        platform::NativeFile file = platform::NativeFile::openRead(path_, platform::Share::readWrite);
        if (file.valid()) size = file.size();
    }
    if (size && *size == 0) platform::deleteFile(path_);
}

}  // namespace zol
