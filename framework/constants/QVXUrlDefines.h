#pragma once

#include <juce_core/juce_core.h>

/** Pages of the maker's web site that the plug-in opens in the user's browser. */
namespace QVXUrlDefines
{
/** The root of the maker's web site. */
extern const juce::URL ROOT_URL;
/** ROOT_URL + "/support". */
extern const juce::URL SUPPORT_URL;
/** ROOT_URL + "/account/products": the products page of the user's account. */
extern const juce::URL ACCOUNT_PRODUCTS_URL;
} // namespace QVXUrlDefines
