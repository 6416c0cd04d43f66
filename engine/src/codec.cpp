#include "engine/codec.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

namespace engine {

namespace {

// Tags of the standard codec. Typed numeric lists (9, 10, 11, 14) and the legacy large
// integer (5) are not channel values of ours and decode as unknown tags.
enum Tag : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kText = 7,
    kBytes = 8,
    kList = 12,
    kMap = 13,
};

enum Envelope : std::uint8_t { kSuccess = 0, kError = 1 };

const char* kindName(const Value& value) {
    static constexpr const char* names[] = {"null", "bool",  "int32", "int64", "float64",
                                            "text", "bytes", "list",  "map"};
    return names[value.storage().index()];
}

// Containers are not hashable map keys on the other side of a channel, so they are refused.
bool isHashableKey(const Value& key) {
    return !key.isList() && !key.isMap();
}

class Writer {
public:
    explicit Writer(Message& out) : out_(out) {}

    void byte(std::uint8_t b) { out_.push_back(b); }

    template <typename T> void littleEndian(T value) {
        using U = std::make_unsigned_t<T>;
        auto bits = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }

    void size(std::size_t n) {
        if (n < 254) {
            byte(static_cast<std::uint8_t>(n));
        } else if (n <= 0xFFFF) {
            byte(254);
            littleEndian(static_cast<std::uint16_t>(n));
        } else if (n <= 0xFFFFFFFFu) {
            byte(255);
            littleEndian(static_cast<std::uint32_t>(n));
        } else {
            throw std::invalid_argument("value too large for the standard codec");
        }
    }

    void alignTo(std::size_t alignment) {
        while (out_.size() % alignment != 0)
            byte(0);
    }

    void raw(const void* data, std::size_t n) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), bytes, bytes + n);
    }

    void value(const Value& v, int depth = 0) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(kNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(x ? kTrue : kFalse);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    byte(kInt32);
                    littleEndian(x);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    byte(kInt64);
                    littleEndian(x);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(kFloat64);
                    alignTo(8);
                    littleEndian(std::bit_cast<std::uint64_t>(x));
                } else if constexpr (std::is_same_v<T, std::string>) {
                    byte(kText);
                    size(x.size());
                    raw(x.data(), x.size());
                } else if constexpr (std::is_same_v<T, Bytes>) {
                    byte(kBytes);
                    size(x.data.size());
                    raw(x.data.data(), x.data.size());
                } else if constexpr (std::is_same_v<T, List>) {
                    enter(depth);
                    byte(kList);
                    size(x.size());
                    for (const auto& item : x)
                        value(item, depth + 1);
                } else if constexpr (std::is_same_v<T, Map>) {
                    enter(depth);
                    byte(kMap);
                    size(x.size());
                    for (const auto& [key, member] : x) {
                        if (!isHashableKey(key)) {
                            throw std::invalid_argument(std::string("map key is not hashable: ") +
                                                        kindName(key));
                        }
                        value(key, depth + 1);
                        value(member, depth + 1);
                    }
                }
            },
            v.storage());
    }

private:
    // The peer refuses deeper nesting, so it is never produced either.
    static void enter(int depth) {
        if (depth >= kMaxDecodeDepth) {
            throw std::invalid_argument("value nested deeper than " +
                                        std::to_string(kMaxDecodeDepth) + " levels");
        }
    }

    Message& out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool atEnd() const { return pos_ == bytes_.size(); }
    std::size_t left() const { return bytes_.size() - pos_; }

    void expectEnd() const {
        if (!atEnd())
            fail("unexpected " + std::to_string(left()) + " bytes after the message");
    }

    std::uint8_t byte() {
        need(1);
        return bytes_[pos_++];
    }

    template <typename T> T littleEndian() {
        need(sizeof(T));
        std::make_unsigned_t<T> bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bits |= static_cast<std::make_unsigned_t<T>>(bytes_[pos_ + i]) << (8 * i);
        }
        pos_ += sizeof(T);
        return static_cast<T>(bits);
    }

    std::size_t size() {
        const std::uint8_t first = byte();
        if (first < 254)
            return first;
        if (first == 254)
            return littleEndian<std::uint16_t>();
        return littleEndian<std::uint32_t>();
    }

    // A size that claims more items or bytes than the message still holds.
    void checkFits(std::size_t count, std::size_t minimumBytesEach, std::size_t at) const {
        if (count > left() / minimumBytesEach) {
            fail("size " + std::to_string(count) + " at offset " + std::to_string(at) +
                 " is beyond the " + std::to_string(left()) + " bytes left");
        }
    }

    Value value(int depth = 0) {
        const std::size_t at = pos_;
        const std::uint8_t tag = byte();
        switch (tag) {
        case kNull:
            return Value();
        case kTrue:
            return Value(true);
        case kFalse:
            return Value(false);
        case kInt32:
            return Value(littleEndian<std::int32_t>());
        case kInt64:
            return Value(littleEndian<std::int64_t>());
        case kFloat64: {
            skipPadding(8);
            return Value(std::bit_cast<double>(littleEndian<std::uint64_t>()));
        }
        case kText: {
            const std::size_t n = size();
            checkFits(n, 1, at);
            std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
            pos_ += n;
            return Value(std::move(text));
        }
        case kBytes: {
            const std::size_t n = size();
            checkFits(n, 1, at);
            Bytes data{{bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n)}};
            pos_ += n;
            return Value(std::move(data));
        }
        case kList: {
            enter(depth, at);
            const std::size_t n = size();
            checkFits(n, 1, at);
            List items;
            items.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                items.push_back(value(depth + 1));
            return Value(std::move(items));
        }
        case kMap: {
            enter(depth, at);
            const std::size_t n = size();
            checkFits(n, 2, at);
            Map members;
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t keyAt = pos_;
                Value key = value(depth + 1);
                if (!isHashableKey(key)) {
                    fail("map key at offset " + std::to_string(keyAt) + " is not hashable (" +
                         kindName(key) + ")");
                }
                Value member = value(depth + 1);
                // Our encoder writes keys in order, so appending at the end is the usual
                // case (one comparison); a repeated key keeps its last value.
                if (members.empty() || members.rbegin()->first < key) {
                    members.emplace_hint(members.end(), std::move(key), std::move(member));
                } else {
                    members.insert_or_assign(std::move(key), std::move(member));
                }
            }
            return Value(std::move(members));
        }
        default:
            fail("unknown value tag " + std::to_string(tag) + " at offset " + std::to_string(at));
        }
    }

    std::string text(const char* what) {
        const std::size_t at = pos_;
        Value v = value();
        if (auto* t = v.text())
            return std::move(*t);
        fail(std::string(what) + " at offset " + std::to_string(at) + " is not a text");
    }

private:
    [[noreturn]] void fail(const std::string& message) const { throw DecodeError(message); }

    void need(std::size_t n) const {
        if (n > left()) {
            fail("truncated message: " + std::to_string(n) + " bytes needed at offset " +
                 std::to_string(pos_) + ", " + std::to_string(left()) + " left");
        }
    }

    void skipPadding(std::size_t alignment) {
        const std::size_t padding = (alignment - pos_ % alignment) % alignment;
        need(padding);
        pos_ += padding;
    }

    void enter(int depth, std::size_t at) const {
        if (depth >= kMaxDecodeDepth) {
            fail("nesting deeper than " + std::to_string(kMaxDecodeDepth) + " levels at offset " +
                 std::to_string(at));
        }
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

} // namespace

Message encodeValue(const Value& value) {
    Message out;
    Writer(out).value(value);
    return out;
}

Value decodeValue(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    Value value = reader.value();
    reader.expectEnd();
    return value;
}

Message encodeMethodCall(const MethodCall& call) {
    Message out;
    Writer writer(out);
    writer.value(Value(call.method));
    writer.value(call.argument);
    return out;
}

MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    MethodCall call;
    call.method = reader.text("method name");
    call.argument = reader.value();
    reader.expectEnd();
    return call;
}

Message encodeSuccessEnvelope(const Value& value) {
    Message out;
    Writer writer(out);
    writer.byte(kSuccess);
    writer.value(value);
    return out;
}

Message encodeErrorEnvelope(const MethodError& error) {
    Message out;
    Writer writer(out);
    writer.byte(kError);
    writer.value(Value(error.code));
    writer.value(Value(error.message));
    writer.value(error.details);
    return out;
}

MethodResult decodeEnvelope(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return MethodResult::notImplemented();
    Reader reader(bytes);
    const std::uint8_t kind = reader.byte();
    if (kind == kSuccess) {
        Value value = reader.value();
        reader.expectEnd();
        return MethodResult::success(std::move(value));
    }
    if (kind == kError) {
        std::string code = reader.text("error code");
        Value message = reader.value(); // a text, or null for none
        if (!message.isNull() && !message.isText()) {
            throw DecodeError("error message is neither a text nor null");
        }
        Value details = reader.value();
        reader.expectEnd();
        return MethodResult::error(std::move(code), message.isText() ? *message.text() : "",
                                   std::move(details));
    }
    throw DecodeError("unknown reply envelope " + std::to_string(kind));
}

MethodResult decodeReply(const std::optional<Message>& reply) {
    if (!reply)
        return MethodResult::notImplemented();
    return decodeEnvelope(*reply);
}

} // namespace engine
