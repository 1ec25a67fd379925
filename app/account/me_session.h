#pragma once

#include <qcoro/qcorotask.h>

// The me page's work with the signed-in session, without the page.
namespace me {

// Starts the membership refresh, then reloads the signed-in user from GET "/me". An answer
// (or a 401) for a token that is no longer the current one is dropped; a 401 for the
// current token signs out locally. Other failures keep what is known. Never throws.
QCoro::Task<> refreshMe();

// Tells the backend (without waiting, failures dropped) and signs out locally, also when
// the backend cannot be reached. Throws only when the local sign-out could not be stored.
QCoro::Task<> signOut();

}  // namespace me
