#pragma once

// The per-machine window scale in a test's own support folder, read and written as text: the window
// tests' hosts link none of the project, so this stands alone.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace TovrenWindowScaleSetting
{
/** The settings file the plug-in keeps in a support folder. */
inline std::filesystem::path settingsFileIn (const std::string& supportFolder)
{
    return std::filesystem::path (supportFolder) / "Tovren" / "global.settings";
}

/** The stored scale; nothing while the settings file or the key is missing. */
inline std::optional<double> storedIn (const std::string& supportFolder)
{
    std::ifstream file (settingsFileIn (supportFolder));
    std::stringstream text;
    text << file.rdbuf();
    const auto content = text.str();
    std::smatch found;
    if (! std::regex_search (content, found, std::regex ("EDITOR_SCALE_FACTOR=\"([^\"]*)\"")))
        return std::nullopt;
    return std::strtod (found[1].str().c_str(), nullptr);
}

/** Replaces the settings file with one holding only this scale, as the window-size menu stores it, or
    removes it for none. */
inline void storeIn (const std::string& supportFolder, std::optional<double> scale)
{
    const auto file = settingsFileIn (supportFolder);
    std::error_code ignored;
    std::filesystem::remove (file, ignored);
    if (! scale.has_value())
        return;
    std::filesystem::create_directories (file.parent_path(), ignored);
    std::ofstream (file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<GLOBAL_INFO EDITOR_SCALE_FACTOR=\"" << *scale << "\"/>\n";
}
} // namespace TovrenWindowScaleSetting
