/*
 * Derives the support and account pages from one root text, so both follow when that root is
 * changed.
 */
#include "framework/constants/QVXUrlDefines.h"

namespace QVXUrlDefines
{
namespace
{
const char* const rootText = "https://quorvel.example";
}

const juce::URL ROOT_URL { rootText };
const juce::URL SUPPORT_URL { juce::String (rootText) + "/support" };
const juce::URL ACCOUNT_PRODUCTS_URL { juce::String (rootText) + "/account/products" };
} // namespace QVXUrlDefines
