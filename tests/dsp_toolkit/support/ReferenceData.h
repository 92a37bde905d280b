#pragma once

// Reads the reference vectors written by reference/make_reference.py.
//
// File format (text): lines starting with '#' are comments (versions, the call that made the file);
// each array starts with a line "@ <name> <count>" followed by <count> values, one per line, written
// with 17 significant digits. Complex arrays are stored interleaved (re, im) with twice the count.

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovren_test
{

class ReferenceFile
{
public:
    /** Loads <reference dir>/<fileName>; throws std::runtime_error when missing or malformed. */
    explicit ReferenceFile (const std::string& fileName)
    {
        const std::string path = std::string (TOVREN_DSP_REFERENCE_DIR) + "/" + fileName;
        std::ifstream in (path);
        if (! in)
            throw std::runtime_error ("missing reference file " + path);

        std::string line, current;
        std::size_t expected = 0;
        while (std::getline (in, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            if (line[0] == '@')
            {
                std::istringstream header (line.substr (1));
                header >> current >> expected;
                arrays[current].reserve (expected);
                continue;
            }
            if (current.empty())
                throw std::runtime_error ("value before the first array in " + path);
            arrays[current].push_back (std::strtod (line.c_str(), nullptr));
        }
    }

    /** The named array; throws std::runtime_error when absent. */
    const std::vector<double>& get (const std::string& name) const
    {
        const auto found = arrays.find (name);
        if (found == arrays.end())
            throw std::runtime_error ("no reference array " + name);
        return found->second;
    }

    std::vector<float> getFloat (const std::string& name) const
    {
        const auto& values = get (name);
        return std::vector<float> (values.begin(), values.end());
    }

    bool has (const std::string& name) const { return arrays.count (name) != 0; }

private:
    std::map<std::string, std::vector<double>> arrays;
};

} // namespace tovren_test
