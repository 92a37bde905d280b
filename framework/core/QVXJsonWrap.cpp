/*
 * Makes JSON payloads whose top level is an object, with make_payload filling one pair by pair
 * before the checking constructor wraps it.
 */
#include "framework/core/QVXJsonWrap.h"

#include <stdexcept>

QVXJsonWrap::QVXJsonWrap()
    : json (nlohmann::json::object())
{
}

QVXJsonWrap::QVXJsonWrap (nlohmann::json value)
    : json (std::move (value))
{
    // Tests the member, since value has already been moved from.
    if (! json.is_object())
        throw std::invalid_argument ("QVXJsonWrap must be constructed with an object");
}

QVXJsonWrap make_payload (std::initializer_list<std::pair<std::string, nlohmann::json>> members)
{
    auto object = nlohmann::json::object();

    for (const auto& member : members)
        object[member.first] = member.second;

    return QVXJsonWrap (std::move (object));
}
