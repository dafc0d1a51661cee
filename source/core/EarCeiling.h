#pragma once

namespace velnor
{

/** Both ears leave the plug-in clipped to plus or minus this (+6 dBFS): however hot the mix and
    the gain, a host never gets more. */
inline constexpr float earCeiling = 2.0f;

} // namespace velnor
