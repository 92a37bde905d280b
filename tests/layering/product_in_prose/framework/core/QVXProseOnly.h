#pragma once

/** Names the product only where the check allows it: "Tovren" and "tovren" in comments, and the
    name inside longer identifiers. */
// The log file is "Tovren.log"; the manual lives at "tovren-manual".
inline const char* proseNodeId() { return "QVXTovrenNode_Main"; }
inline const char* proseAddress() { return "https://example.invalid/a"; }   // "tovren" after an address
