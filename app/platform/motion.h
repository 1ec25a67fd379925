#pragma once

// Whether the user asked the system to turn animations off (Windows: "Show animations in
// Windows"). Elsewhere nothing asks, and animations stay on.
namespace motion {

bool animationsDisabled();

}  // namespace motion
