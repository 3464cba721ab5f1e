// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The credits and the banner line, in scrambled form only; read them through
// UnscrambleText. The bytes are generated at build time from app/texts/.

#include <string_view>

namespace zorvane {

extern const std::string_view CreditsText;  // shown by the credits switch
extern const std::string_view BannerText;   // one line drawn on the scene

}  // namespace zorvane
