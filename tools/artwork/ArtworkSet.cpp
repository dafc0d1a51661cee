#include "ArtworkSet.h"

#include "ControlArtwork.h"
#include "LogoArtwork.h"
#include "SkinArtwork.h"
#include "SpeakerIconArtwork.h"

namespace velnor::artwork
{
namespace
{
    void addSpeakerIcons (std::vector<ArtworkItem>& items, const Typography& typography)
    {
        for (const auto& name : SpeakerIconArtwork::names())
        {
            items.push_back ({"speaker_icons/active/" + name + ".png", [&typography, name]
                              { return SpeakerIconArtwork (typography).draw (name, SpeakerState::active); }});
            items.push_back ({"speaker_icons/inactive/" + name + ".png", [&typography, name]
                              { return SpeakerIconArtwork (typography).draw (name, SpeakerState::inactive); }});
        }
    }

    void addSkins (std::vector<ArtworkItem>& items, const Typography& typography)
    {
        items.push_back (
            {"ui/Light Mode Skin.png", [&typography] { return SkinArtwork (typography).draw (SkinTheme::light()); }});
        items.push_back (
            {"ui/Dark Mode Skin.png", [&typography] { return SkinArtwork (typography).draw (SkinTheme::dark()); }});
    }

    void addControls (std::vector<ArtworkItem>& items, const Typography& typography)
    {
        items.push_back ({"ui/Light Mode Active.png",
                          [&typography] { return ControlArtwork (typography).drawSkinSwitch (SkinChoice::light); }});
        items.push_back ({"ui/Dark Mode Active.png",
                          [&typography] { return ControlArtwork (typography).drawSkinSwitch (SkinChoice::dark); }});
        items.push_back ({"ui/Info Icon.png", [&typography] { return ControlArtwork (typography).drawInfoIcon(); }});
        items.push_back ({"ui/Help Icon.png", [&typography] { return ControlArtwork (typography).drawHelpIcon(); }});
        items.push_back (
            {"ui/Slider Thumb.png", [&typography] { return ControlArtwork (typography).drawSliderThumb(); }});
        items.push_back (
            {"ui/Navigation Close.png", [&typography] { return ControlArtwork (typography).drawCloseIcon(); }});
    }

    void addLogos (std::vector<ArtworkItem>& items, const Typography& typography)
    {
        items.push_back ({"ui/Plugin Logo.png", [&typography] { return LogoArtwork (typography).drawWordMark(); }});
        items.push_back ({"ui/Tarn Logo.png", [&typography] { return LogoArtwork (typography).drawFamilyLogo(); }});
    }
} // namespace

std::vector<ArtworkItem> allArtwork (const Typography& typography)
{
    std::vector<ArtworkItem> items;
    addSpeakerIcons (items, typography);
    addSkins (items, typography);
    addControls (items, typography);
    addLogos (items, typography);
    return items;
}
} // namespace velnor::artwork
