#pragma once

#include "demo/demo.h"

#include <QJsonObject>
#include <QList>

// GitHub repositories of the demo backend, as its GitHub look-ups answer them. A
// repository whose address is a catalogue app's carries that app's id as "post_id".
namespace dev {

QList<QJsonObject> demoRepos(DemoState& state);

}  // namespace dev
