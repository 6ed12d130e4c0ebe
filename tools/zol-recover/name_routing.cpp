#include "name_routing.h"

#include "native_path.h"

namespace zol::host {

std::string routing_key(const std::string &path) {
    std::string name(base_name(path));
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

TaskRouter::TaskRouter(const std::vector<std::string> &inputs) {
    keys_.reserve(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        keys_.push_back(routing_key(inputs[i]));
        waiting_.push_back(i);
    }
}

std::optional<std::size_t> TaskRouter::next_for(std::size_t worker) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const auto [owner, fresh] = owner_.try_emplace(keys_[*it], worker);
        if (!fresh && owner->second != worker) continue;
        const std::size_t index = *it;
        waiting_.erase(it);
        return index;
    }
    return std::nullopt;
}

}  // namespace zol::host
