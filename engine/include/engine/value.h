#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Value;

// (No <compare> here: Qt 6.4's moc cannot read it, and this header reaches Q_OBJECT headers.)

// Raw bytes, kept apart from texts (texts are UTF-8 bytes that are never validated on decode).
struct Bytes {
    std::vector<std::uint8_t> data;
    bool operator==(const Bytes&) const = default;
    bool operator<(const Bytes& other) const { return data < other.data; }
};

using List = std::vector<Value>;
using Map = std::map<Value, Value>;

// A channel value: null, bool, int32, int64, float64, text, bytes, list or map.
class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double,
                                 std::string, Bytes, List, Map>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : storage_(v) {}
    Value(std::int32_t v) : storage_(v) {}
    Value(std::int64_t v) : storage_(v) {}
    Value(double v) : storage_(v) {}
    Value(std::string v) : storage_(std::move(v)) {}
    Value(const char* v) : storage_(std::string(v)) {}
    Value(Bytes v) : storage_(std::move(v)) {}
    Value(List v) : storage_(std::move(v)) {}
    Value(Map v) : storage_(std::move(v)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    bool isBool() const { return std::holds_alternative<bool>(storage_); }
    bool isInt() const {
        return std::holds_alternative<std::int32_t>(storage_) ||
               std::holds_alternative<std::int64_t>(storage_);
    }
    bool isDouble() const { return std::holds_alternative<double>(storage_); }
    bool isText() const { return std::holds_alternative<std::string>(storage_); }
    bool isBytes() const { return std::holds_alternative<Bytes>(storage_); }
    bool isList() const { return std::holds_alternative<List>(storage_); }
    bool isMap() const { return std::holds_alternative<Map>(storage_); }

    // Typed reads; none when the value holds another kind.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInt() const; // int32 or int64
    std::optional<double> toDouble() const;
    const std::string* text() const { return std::get_if<std::string>(&storage_); }
    const Bytes* bytes() const { return std::get_if<Bytes>(&storage_); }
    const List* list() const { return std::get_if<List>(&storage_); }
    const Map* map() const { return std::get_if<Map>(&storage_); }

    // Map member lookup by text key; null when this is no map or the key is absent.
    const Value* find(const std::string& key) const;

    const Storage& storage() const { return storage_; }
    Storage& storage() { return storage_; }

    // Total order so values can be map keys (variant index first, then the value).
    bool operator==(const Value& other) const;
    bool operator<(const Value& other) const;

private:
    Storage storage_;
};

// Readable form for logs and test failures, e.g. {"type": "status", "data": "STOPPED"}.
std::string toDebugString(const Value& value);

} // namespace engine
