#pragma once

#include <QString>

class QWidget;

// A small card in the topmost overlay that confirms or reports a save; it never takes
// input and goes away after 2 s (or at once when a newer card arrives).
void saveFeedback(QWidget* context, QString text, bool failed = false);
// The card on screen, if any.
QWidget* currentFeedbackCard();
