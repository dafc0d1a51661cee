#include "ImpulseResponseSet.h"

#include <array>
#include <stdexcept>

// The responses are assembled into the module by the build; each symbol marks the first byte of
// one WAV file. The index lists them in layout order, then channel order.
#define TARNWELL_IMPULSE_RESPONSE(layoutId, identifier) extern "C" const unsigned char identifier[];
#include "ImpulseResponseIndex.inc"
#undef TARNWELL_IMPULSE_RESPONSE

namespace velnor
{

namespace
{
    using ImpulseResponseLibrary = std::array<ImpulseResponseSet, numSelectableLayouts>;

    ImpulseResponseLibrary buildLibrary()
    {
        ImpulseResponseLibrary library;

       #define TARNWELL_IMPULSE_RESPONSE(layoutId, identifier) \
           library[layoutId].push_back ({ identifier, impulseResponseFileSize });
       #include "ImpulseResponseIndex.inc"
       #undef TARNWELL_IMPULSE_RESPONSE

        return library;
    }

    const ImpulseResponseLibrary& getLibrary()
    {
        static const ImpulseResponseLibrary library = buildLibrary();
        return library;
    }
} // namespace

const ImpulseResponseSet& getImpulseResponseSet (SpeakerLayoutID id)
{
    const auto index = toIndex (id);

    if (index < 0 || index >= numSelectableLayouts)
        throw std::runtime_error ("Invalid SpeakerLayoutID is specified.");

    return getLibrary()[(size_t) index];
}

} // namespace velnor
