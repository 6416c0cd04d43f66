#pragma once

#include <engine/codec.h>

#include <initializer_list>

// A message written out byte by byte, for codec expectations.
inline engine::Message bytes(std::initializer_list<int> values) {
    engine::Message out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
