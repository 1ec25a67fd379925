#pragma once

#include "catalog/repo_record.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

// The mascot jumps in from the right edge of the window and explains `repo` in a speech
// bubble, with the way to the project and its translated README. Returns at once; one
// explanation is open at a time, and what it learns is written into `repo`.
void explainRepo(QWidget* context, RepoMap repo);

// The explanation that is open, if any (its bubble's parts carry object names).
QWidget* openExplanation();

// Tests: what a retry waits through; an empty function restores the real timer.
using ExplainWait = std::function<QCoro::Task<>(int ms)>;
void setExplainWaitForTests(ExplainWait wait);
