#pragma once

#include <QLatin1String>

// Every preference key the app reads or writes. The texts are what the preferences file
// holds, so they never change.
namespace prefkeys {

inline constexpr QLatin1String token{"bv_token"};
// Whether the credential store holds the current token.
inline constexpr QLatin1String tokenInStore{"bv_token_in_store"};
inline constexpr QLatin1String user{"bv_user"};
inline constexpr QLatin1String deviceId{"bv_did"};
inline constexpr QLatin1String syncAt{"bv_sync_at"};
inline constexpr QLatin1String theme{"bv_theme"};
inline constexpr QLatin1String agree{"bv_agree"};
inline constexpr QLatin1String catTalks{"bv_n_cat"};
// The date text of the newest notification the user has seen.
inline constexpr QLatin1String notifySeen{"bv_n_seen"};
// Followed by a notification type: whether that type is shown and counted.
inline constexpr QLatin1String notifyTypePrefix{"bv_n_"};
// The browsing history: the apps whose detail page was opened, newest first.
inline constexpr QLatin1String seen{"bv_seen"};
// The favourite folders of one account: this prefix and the user's id; a JSON object from
// app id to folder name, in the order the entries were made.
inline constexpr QLatin1String foldersPrefix{"bv_folders_"};
// The search history: a JSON list of texts, newest first.
inline constexpr QLatin1String searchHistory{"bv_hist"};
// The download choices made on detail pages, newest first; written only.
inline constexpr QLatin1String downloadChoices{"bv_dls"};
inline constexpr QLatin1String downloadDirectory{"bv_download_directory"};
inline constexpr QLatin1String downloadRecords{"bv_download_records_v2"};
// False silences the automatic update offers.
inline constexpr QLatin1String notifyUpdate{"bv_n_update"};
// The offered version the user declined.
inline constexpr QLatin1String skipVersion{"bv_skip_ver"};
// The assistant's conversations of every scope: a JSON list of threads.
inline constexpr QLatin1String aiThreads{"bv_ai_threads"};
// The single conversation kept before threads existed; read for migration, never written.
inline constexpr QLatin1String aiLegacy{"bv_ai"};

}  // namespace prefkeys
