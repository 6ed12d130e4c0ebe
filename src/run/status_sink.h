// Where a routine sends its progress: the host's callbacks in a run of the
// engine (src/engine/status.*), nothing or a recorder elsewhere.
#pragma once

namespace zol {

class StatusSink {
public:
    // The end of pass 2 and the start of pass 3, which begins at percent.
    virtual void Pass3(int percent) = 0;
    // A percentage without text.
    virtual void Percent(int percent) = 0;

protected:
    ~StatusSink() = default;
};

// A sink that drops everything.
class SilentStatus final : public StatusSink {
public:
    void Pass3(int) override {}
    void Percent(int) override {}
};

}  // namespace zol
