#pragma once

#include "core/share_data.h"

#include <QString>

// Descriptions shortened for the card: tags and entities become spaces, white space is
// folded, and a text longer than `max` UTF-16 code units keeps the whole sentences that fit,
// or else is cut (never inside a character) at a late comma and closed with "。".
QString fullSentences(QString text, int max = 110);

// The text that goes with a share: title in 【】, the text, the link and the brand line.
QString sharePlainText(const ShareData& data);

// The line under the brand on the card, by kind.
QString shareScanHint(ShareKind kind);
