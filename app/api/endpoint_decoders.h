#pragma once

#include "api/json_reading.h"
#include "backend/api_client.h"
#include "backend/api_errors.h"

#include <string>
#include <vector>

namespace corvalin::api {

// The record read from a JSON object by its reading rules.
template <typename Record> backend::Converter<Record> recordDecoder() {
    return [](const Json& data) { return Record::fromJson(data); };
}

// A list from the array under `key` of an object, or from a bare array; any other shape gives
// an empty list. Every element must be an object.
template <typename Record> backend::Converter<std::vector<Record>> listDecoder(std::string key) {
    return [key](const Json& data) {
        const Json* array = nullptr;
        if (data.is_object()) {
            const auto it = data.find(key);
            if (it != data.end() && it->is_array())
                array = &*it;
        } else if (data.is_array()) {
            array = &data;
        }
        std::vector<Record> records;
        if (!array)
            return records;
        for (const Json& element : *array) {
            records.push_back(Record::fromJson(requireObject(element, "list element")));
        }
        return records;
    };
}

// The data object as it is.
backend::Converter<Json> objectDecoder();
// The text under "config" of the data object; empty when absent or null.
backend::Converter<std::string> configTextDecoder();

} // namespace corvalin::api
