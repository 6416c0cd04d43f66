/*
 * Gives Value a total order, typed reads and a printable form. Equality and less-than both go
 * through compare, which recurses into lists and maps, so the two operators agree with each other
 * and values of different types can be ordered too. The debug text is built by a similar recursion
 * over the stored alternative.
 */
#include "engine/value.h"

#include <bit>
#include <cstdio>
#include <sstream>

namespace engine {

namespace {

// A total order on doubles (by their bits, with the sign folded in) so that NaN keys and
// signed zeros keep a map consistent: equal exactly when the bits are equal.
std::int64_t orderedBits(double value) {
    // Negative doubles grow in magnitude as their bits grow, so their lower 63 bits are flipped to
    // reverse them. -0.0 has only the sign bit set and becomes -1, just below +0.0, which stays 0;
    // -2.0 likewise lands below -1.0.
    auto bits = std::bit_cast<std::int64_t>(value);
    return bits < 0 ? (bits ^ INT64_MAX) : bits;
}

template <typename T> int compareScalars(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compare(const Value& a, const Value& b);

// The first differing element decides, and length counts only when one list is a prefix of the
// other: [1, 5] comes before [2], but [1] comes before [1, 5].
int compareLists(const List& a, const List& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (int c = compare(a[i], b[i]); c != 0)
            return c;
    }
    return compareScalars(a.size(), b.size());
}

// Walks both maps in iteration order. At each step the key is compared before its value, and the
// number of entries decides only when one map runs out with no difference found.
int compareMaps(const Map& a, const Map& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        if (int c = compare(ia->first, ib->first); c != 0)
            return c;
        if (int c = compare(ia->second, ib->second); c != 0)
            return c;
    }
    return compareScalars(a.size(), b.size());
}

int compare(const Value& a, const Value& b) {
    const auto& sa = a.storage();
    const auto& sb = b.storage();
    // Values of different types are ordered by their position in the variant, without numeric
    // conversion: a 32-bit 1 and a 64-bit 1 are unequal, also as map keys. The std::get below
    // relies on this check, as it would throw on another alternative.
    if (sa.index() != sb.index())
        return compareScalars(sa.index(), sb.index());
    return std::visit(
        [&](const auto& left) -> int {
            using T = std::decay_t<decltype(left)>;
            const auto& right = std::get<T>(sb);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, double>) {
                return compareScalars(orderedBits(left), orderedBits(right));
            } else if constexpr (std::is_same_v<T, List>) {
                return compareLists(left, right);
            } else if constexpr (std::is_same_v<T, Map>) {
                return compareMaps(left, right);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return compareScalars(left.data, right.data);
            } else {
                return compareScalars(left, right);
            }
        },
        sa);
}

void appendQuoted(std::ostringstream& out, const std::string& text) {
    out << '"';
    // The bytes must be unsigned here: where char is signed, a UTF-8 byte such as 0xC3 would be
    // negative, pass the test for c < 0x20 and be escaped.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out << escaped;
        } else {
            out << c;
        }
    }
    out << '"';
}

void appendDebug(std::ostringstream& out, const Value& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out << "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out << (v ? "true" : "false");
            } else if constexpr (std::is_same_v<T, std::int32_t> ||
                                 std::is_same_v<T, std::int64_t>) {
                out << v;
            } else if constexpr (std::is_same_v<T, double>) {
                // Uses the stream's default of six significant digits: 0.1234567 prints as
                // 0.123457, and 1.0 prints as 1, just like an integer.
                out << v;
            } else if constexpr (std::is_same_v<T, std::string>) {
                appendQuoted(out, v);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                // Only the byte count is printed, not the content.
                out << "bytes(" << v.data.size() << ")";
            } else if constexpr (std::is_same_v<T, List>) {
                out << '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out << ", ";
                    appendDebug(out, v[i]);
                }
                out << ']';
            } else if constexpr (std::is_same_v<T, Map>) {
                out << '{';
                bool first = true;
                for (const auto& [key, member] : v) {
                    if (!first)
                        out << ", ";
                    first = false;
                    appendDebug(out, key);
                    out << ": ";
                    appendDebug(out, member);
                }
                out << '}';
            }
        },
        value.storage());
}

} // namespace

std::optional<bool> Value::toBool() const {
    if (const auto* v = std::get_if<bool>(&storage_))
        return *v;
    return std::nullopt;
}

// Accepts both integer widths and widens the 32-bit one; a double gives nullopt, even if it is
// whole.
std::optional<std::int64_t> Value::toInt() const {
    if (const auto* v = std::get_if<std::int32_t>(&storage_))
        return *v;
    if (const auto* v = std::get_if<std::int64_t>(&storage_))
        return *v;
    return std::nullopt;
}

// Integers are not converted: a value holding the integer 3 gives nullopt here.
std::optional<double> Value::toDouble() const {
    if (const auto* v = std::get_if<double>(&storage_))
        return *v;
    return std::nullopt;
}

// Returns null both when this is not a map and when the key is absent. A member that holds the
// null value still gives a valid pointer. The pointer refers into this value's own map, so it must
// not be used after that entry is gone.
const Value* Value::find(const std::string& key) const {
    const auto* members = map();
    if (!members)
        return nullptr;
    auto it = members->find(Value(key));
    return it == members->end() ? nullptr : &it->second;
}

bool Value::operator==(const Value& other) const {
    return compare(*this, other) == 0;
}
bool Value::operator<(const Value& other) const {
    return compare(*this, other) < 0;
}

std::string toDebugString(const Value& value) {
    std::ostringstream out;
    appendDebug(out, value);
    return out.str();
}

} // namespace engine
