#pragma once

namespace admin {

// The console screens that the home opens.
enum class Screen { Subs, Reports, Broken, Apps, Users, Orders, Settings };

}  // namespace admin
