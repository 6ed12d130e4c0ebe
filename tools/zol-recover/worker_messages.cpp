#include "worker_messages.h"

#include <charconv>

#include "utf16.h"

namespace zol::host {
namespace {

template <typename Number>
Number number(const std::string &text) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) throw WireError("bad number '" + text + "'");
    return value;
}

std::string flag(bool value) { return value ? "1" : "0"; }

// Reads the fields of one frame in order.
class Fields {
public:
    Fields(const Frame &frame, char kind) : frame_(frame) {
        if (frame.kind != kind) throw WireError(std::string("expected frame ") + kind);
    }
    const std::string &text() {
        if (next_ >= frame_.fields.size()) throw WireError("frame too short");
        return frame_.fields[next_++];
    }
    template <typename Number>
    Number num() {
        return number<Number>(text());
    }
    bool flag() { return text() == "1"; }
    bool done() const { return next_ == frame_.fields.size(); }

private:
    const Frame &frame_;
    std::size_t next_ = 0;
};

}  // namespace

Frame to_frame(const WorkerSettings &s) {
    return {'C',
            {s.engine_path, utf16_to_utf8(s.engine.format_mask), flag(s.engine.log_path.has_value()),
             s.engine.log_path.value_or(""), flag(s.engine.extern_status), s.staging_dir, s.output_dir,
             s.shown_dir, s.direct_output}};
}

Frame to_frame(const WorkerTask &task) { return {'T', {std::to_string(task.index), task.input}}; }

Frame to_frame(const WorkerStatus &status) { return {'S', {std::to_string(status.index), status.text}}; }

Frame to_frame(const WorkerProgress &progress) {
    return {'P', {std::to_string(progress.index), std::to_string(progress.percent)}};
}

Frame to_frame(const WorkerOutcome &o) {
    const FileOutcome &f = o.outcome;
    Frame frame{'O',
                {std::to_string(o.index), flag(o.interrupted), f.input, std::to_string(f.result), f.problem,
                 f.failure, f.report.status, std::to_string(f.written.size())}};
    frame.fields.insert(frame.fields.end(), f.written.begin(), f.written.end());
    for (const ReportRow &row : f.report.rows) {
        frame.fields.insert(frame.fields.end(), {row.name, row.value, row.code, row.description});
    }
    return frame;
}

WorkerSettings settings_from(const Frame &frame) {
    Fields in(frame, 'C');
    WorkerSettings s;
    s.engine_path = in.text();
    s.engine.format_mask = utf8_to_utf16(in.text());
    const bool has_log = in.flag();
    const std::string &log = in.text();
    if (has_log) s.engine.log_path = log;
    s.engine.extern_status = in.flag();
    s.staging_dir = in.text();
    s.output_dir = in.text();
    s.shown_dir = in.text();
    s.direct_output = in.text();
    return s;
}

WorkerTask task_from(const Frame &frame) {
    Fields in(frame, 'T');
    WorkerTask task;
    task.index = in.num<std::size_t>();
    task.input = in.text();
    return task;
}

WorkerStatus status_from(const Frame &frame) {
    Fields in(frame, 'S');
    WorkerStatus status;
    status.index = in.num<std::size_t>();
    status.text = in.text();
    return status;
}

WorkerProgress progress_from(const Frame &frame) {
    Fields in(frame, 'P');
    WorkerProgress progress;
    progress.index = in.num<std::size_t>();
    progress.percent = in.num<int>();
    return progress;
}

WorkerOutcome outcome_from(const Frame &frame) {
    Fields in(frame, 'O');
    WorkerOutcome o;
    o.index = in.num<std::size_t>();
    o.interrupted = in.flag();
    FileOutcome &f = o.outcome;
    f.input = in.text();
    f.result = in.num<int>();
    f.problem = in.text();
    f.failure = in.text();
    f.report.status = in.text();
    const auto written = in.num<std::size_t>();
    for (std::size_t i = 0; i < written; ++i) f.written.push_back(in.text());
    while (!in.done()) {
        ReportRow row;
        row.name = in.text();
        row.value = in.text();
        row.code = in.text();
        row.description = in.text();
        f.report.rows.push_back(std::move(row));
    }
    return o;
}

}  // namespace zol::host
