#pragma once

// What the LV2 host tests made with lilv share: where the Release bundle lies, the host's URI map and
// a support folder of the suite's own. Plain hosts link none of the project, so this stands alone.
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace TovrenLV2TestHost
{
/** The build tree holding the Release bundles: TOVREN_TOOLS_BUILD_DIR from the environment, else the
    one the tests were configured with. */
inline std::filesystem::path buildDir()
{
    const auto* fromEnvironment = std::getenv ("TOVREN_TOOLS_BUILD_DIR");
    return fromEnvironment != nullptr && *fromEnvironment != 0 ? std::filesystem::path (fromEnvironment)
                                                               : std::filesystem::path (TOVREN_TOOLS_BUILD_DIR);
}

inline std::filesystem::path bundleFolder() { return buildDir() / "Tovren_artefacts/Release/LV2"; }
inline std::filesystem::path bundle() { return bundleFolder() / "Tovren.lv2"; }

/** The host's URI map and unmap; the plug-in maps from its own threads too. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<UridMap*> (self)->unmap (urid); } };

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** Makes a fresh folder under /tmp whose name starts with prefix and points the plug-in's support
    folder there, so that its settings and log never reach the real one. Empty when none was made. */
inline std::string makeSupportFolder (const std::string& prefix)
{
    auto pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    setenv ("QUORVEL_SUPPORT_DIR", pattern.c_str(), 1);
    return pattern;
}

inline void removeSupportFolder (const std::string& folder)
{
    std::error_code ignored;
    if (! folder.empty())
        std::filesystem::remove_all (folder, ignored);
}
} // namespace TovrenLV2TestHost
