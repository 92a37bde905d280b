#pragma once

// A framework header that writes the product's name and slug as literals: the check must refuse both.
inline const char* plantedLogFileName() { return "Tovren.log"; }
inline const char* plantedManualPage() { return "tovren-manual"; }
