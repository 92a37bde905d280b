#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <utility>

/** The payload of a usage event: one JSON value that is always an object.

    nlohmann's default object keeps its members sorted by key (ascending byte order), so every text
    written from a payload lists its keys alphabetically, whatever the order of insertion. A plain
    value type; copy it freely on any thread. */
class QVXJsonWrap
{
public:
    /** An empty object. */
    QVXJsonWrap();

    /** Wraps value. Throws std::invalid_argument ("QVXJsonWrap must be constructed with an object")
        when value is not a JSON object. */
    explicit QVXJsonWrap (nlohmann::json value);

    const nlohmann::json& get() const noexcept { return json; }
    nlohmann::json& get() noexcept { return json; }

private:
    nlohmann::json json;
};

/** One object built from (key, value) pairs; a later pair with the same key replaces the earlier
    value. */
QVXJsonWrap make_payload (std::initializer_list<std::pair<std::string, nlohmann::json>> members);
