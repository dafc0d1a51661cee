#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velnor
{

/** Writes what links the library into the module without generated C++ arrays, which would
    take the compiler minutes:

    - an assembler file that pulls every WAV file in with .incbin under a global symbol named by
      the resource identifier, in a read-only section, 16-byte aligned; it assembles for ELF and
      for COFF (MinGW-w64) alike;
    - an X-macro index, one TARNWELL_IMPULSE_RESPONSE (layoutId, identifier) line per resource in
      layout and channel order, for the C++ side to declare and list the symbols.
*/
class EmbeddingWriter
{
public:
    void add (int layoutId, const std::string& identifier, const std::filesystem::path& file, size_t size);

    void writeAssembly (const std::filesystem::path& target) const;
    void writeIndex (const std::filesystem::path& target) const;

private:
    struct Resource
    {
        int layoutId;
        std::string identifier;
        std::string absolutePath;
        size_t size;
    };

    std::vector<Resource> resources;
};

} // namespace velnor
