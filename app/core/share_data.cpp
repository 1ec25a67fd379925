/*
 * Maps each share kind to its fixed text; a value outside the four enumerators falls back to
 * "app".
 */
#include "core/share_data.h"

QString shareKindText(ShareKind kind) {
    switch (kind) {
        case ShareKind::App:
            return QStringLiteral("app");
        case ShareKind::Topic:
            return QStringLiteral("topic");
        case ShareKind::Article:
            return QStringLiteral("article");
        case ShareKind::Repo:
            return QStringLiteral("repo");
    }
    return QStringLiteral("app");
}
