// Which worker recovers which file.
//
// The engine names each picture "Recovered <date time> <stem>.<ext>" and
// checks the name with an exclusive create; two engines working on inputs
// of the same stem in the same second would race between that check and
// the write. So every input whose name matches an earlier one's (same
// stem, letter case ignored, any extension) goes to the worker that took
// the earlier one: same-named inputs are recovered one after another, in
// input order, by one engine. (Each worker also writes into its own
// directory first, see staging_dir.h, which keeps the final move free of
// races as well; the routing keeps the "(2)" names in input order.)
// Other inputs go to whichever worker is free, in input order.
#ifndef ZOL_HOST_NAME_ROUTING_H
#define ZOL_HOST_NAME_ROUTING_H

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zol::host {

// The file name of path without its last extension, ASCII letters folded to
// lower case: "DCIM/101/IMG_0001.JPG" and "x/img_0001.cr2" give "img_0001".
std::string routing_key(const std::string &path);

class TaskRouter {
public:
    explicit TaskRouter(const std::vector<std::string> &inputs);

    // The next input (by index) for the worker, or nothing while every
    // waiting input belongs to another worker.
    std::optional<std::size_t> next_for(std::size_t worker);

    bool empty() const { return waiting_.empty(); }

private:
    std::vector<std::string> keys_;
    std::list<std::size_t> waiting_;
    std::unordered_map<std::string, std::size_t> owner_;  // key -> worker
};

}  // namespace zol::host

#endif
