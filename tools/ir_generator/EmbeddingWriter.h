#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velnor
{

/** Writes what links the library into the module without generated C++ arrays, which would
    take the compiler minutes:

    - an assembler file that pulls every distinct WAV file in once with .incbin, in a read-only
      section, 16-byte aligned, under a global symbol named by the resource identifier; a
      resource whose bytes equal an earlier one's gets its identifier as an alias of those bytes
      (many layouts share speakers, so 414 resources hold only a few dozen distinct responses);
      it assembles for ELF and for COFF (MinGW-w64) alike;
    - an X-macro index, one TARNWELL_IMPULSE_RESPONSE (layoutId, identifier) line per resource in
      layout and channel order, for the C++ side to declare and list the symbols.
*/
class EmbeddingWriter
{
public:
    /** Adds a resource; contentKey identifies its bytes (equal keys: equal bytes). */
    void add (int layoutId, const std::string& identifier, const std::filesystem::path& file, size_t size,
              const std::string& contentKey);

    /** How many distinct files the assembly embeds. */
    size_t getNumDistinct() const noexcept;

    /** Adds a file embedded on its own, outside the layouts' index, under its own identifier. */
    void addBlob (const std::string& identifier, const std::filesystem::path& file, size_t size);

    /** "#define <identifier>_SIZE <size>" and the symbol's declaration, for each blob. */
    void writeBlobIndex (const std::filesystem::path& target) const;

    void writeAssembly (const std::filesystem::path& target) const;
    void writeIndex (const std::filesystem::path& target) const;

private:
    struct Resource
    {
        int layoutId;
        std::string identifier;
        std::string absolutePath;
        size_t size;
        std::string sharesBytesOf; // empty for the first resource with these bytes
    };

    std::vector<Resource> resources, blobs;
    std::map<std::string, std::string> firstIdentifierOfContent;
};

} // namespace velnor
