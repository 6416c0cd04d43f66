#include "plugin_values.h"

namespace corvalin::plugins {

engine::Value textList(const std::vector<std::string>& texts) {
    engine::List list;
    list.reserve(texts.size());
    for (const auto& text : texts)
        list.emplace_back(text);
    return engine::Value(std::move(list));
}

std::optional<std::string> textMember(const engine::Value& argument, const std::string& key) {
    const engine::Value* member = argument.find(key);
    if (!member || !member->text())
        return std::nullopt;
    return *member->text();
}

const engine::Bytes* bytesMember(const engine::Value& argument, const std::string& key) {
    const engine::Value* member = argument.find(key);
    return member ? member->bytes() : nullptr;
}

} // namespace corvalin::plugins
