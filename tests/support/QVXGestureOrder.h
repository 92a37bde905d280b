#pragma once

#include <string>

/** What a host heard of one edit, in order: "(" a change gesture's begin, ")" its end, "v" a value.
    True when every value lies inside one gesture: touching a control opens and closes gestures with
    nothing in them, which a host ignores; apart from those, exactly one gesture holding values. */
inline bool qvxEveryValueInOneGesture (std::string heard)
{
    for (auto empty = heard.find ("()"); empty != std::string::npos; empty = heard.find ("()"))
        heard.erase (empty, 2);

    return heard.size() >= 3 && heard.front() == '(' && heard.back() == ')'
           && heard.find_first_not_of ('v', 1) == heard.size() - 1;
}
