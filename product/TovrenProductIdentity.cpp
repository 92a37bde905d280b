#include "product/TovrenProductIdentity.h"

// Literals only: constant-initialised, so ready before any static constructor that might ask for it.
const QVXProductIdentity tovrenProductIdentity { TOVREN_PRODUCT_NAME, TOVREN_PRODUCT_SLUG };
