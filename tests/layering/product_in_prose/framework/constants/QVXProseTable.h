#pragma once

// The constant tables may hold the product's name.
inline const char* proseTableName() { return "Tovren"; }
