#include "engine/output_location.h"

#include <algorithm>

#include "engine/engine_state.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/wide_format.h"

namespace zol {

namespace {

constexpr size_t partLimit = 255;  // stem and extension, each
constexpr size_t nameCapacity = 512;

constexpr const WChar* monthNames[12] = {ZOL_W("Jan"), ZOL_W("Feb"), ZOL_W("Mar"), ZOL_W("Apr"),
                                         ZOL_W("May"), ZOL_W("Jun"), ZOL_W("Jul"), ZOL_W("Aug"),
                                         ZOL_W("Sep"), ZOL_W("Oct"), ZOL_W("Nov"), ZOL_W("Dec")};

enum class Probe { created, accessDenied, taken };

// Creating the file proves the name is free and writable; it is removed again.
Probe probeName(const WString& name) {
    platform::FileError error = platform::FileError::none;
    platform::NativeFile file = platform::NativeFile::createNew(name, platform::Share::readWrite, &error);
    if (file.valid()) return Probe::created;
    return error == platform::FileError::accessDenied ? Probe::accessDenied : Probe::taken;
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
    if (parts.stem.size() > partLimit || parts.extension.size() > partLimit) return false;
    WString extension = parts.extension;
    if (!keepInputExtension && s.outputExtension != ZOL_W(".*")) extension = s.outputExtension;

    WString base = directory;
    if (!base.empty() && !platform::isPathSeparator(base.back())) base += platform::pathSeparator;

    const platform::SystemTime t = platform::utcTime();
    WChar name[nameCapacity] = {};
    const int month = std::clamp<int>(t.month, 1, 12);
    if (platform::formatWide(name, nameCapacity, ZOL_W("Recovered %d-%s-%d %d.%d.%d %s"), int(t.day),
                             monthNames[month - 1], t.year % 2000, int(t.hour), int(t.minute), int(t.second),
                             parts.stem.c_str()) < 0) {
        return false;
    }
    base += name;
    if (base.size() >= nameCapacity) return false;

    WString candidate = base + extension;
    if (candidate.size() >= std::min(capacity, nameCapacity)) return false;
    Probe probe = probeName(candidate);
    if (probe == Probe::taken) {
        WChar second[nameCapacity] = {};
        if (platform::formatWide(second, std::min(capacity, nameCapacity), ZOL_W("%s(%d)%s"), base.c_str(), 2,
                                 extension.c_str()) < 0) {
            return false;
        }
        candidate = second;
        probe = probeName(candidate);
    }
    // Both names taken: give up rather than touch either existing file.
    if (probe != Probe::created) return false;

    std::copy(candidate.begin(), candidate.end(), buffer);
    buffer[candidate.size()] = 0;
    platform::deleteFile(candidate);
    return true;
}

}  // namespace zol
