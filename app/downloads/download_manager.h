#pragma once

#include "downloads/download_view.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class ElidedLabel;
class PickChip;
class PageScroll;
class QVBoxLayout;

// Every download of the process with its progress, under four filters; each card pauses,
// resumes, cancels, retries, opens or removes its task. Embedded it is the shell's
// downloads tab (no back button); pushed it has one.
class DownloadManagerPage : public QWidget {
    Q_OBJECT
public:
    explicit DownloadManagerPage(bool embedded = false, QWidget* parent = nullptr);

    bool embedded() const { return _embedded; }
    ManagerFilter filter() const { return _filter; }
    // As a tap on the filter's chip.
    void setFilter(ManagerFilter filter);
    // The cards shown, top to bottom.
    QList<QWidget*> cards() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildChips();
    void buildList();

    bool _embedded;
    ManagerFilter _filter = ManagerFilter::All;
    QList<PickChip*> _chips;
    PageScroll* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    ElidedLabel* _empty = nullptr;
    QHash<QString, QPointer<QWidget>> _cards;  // by task id
    QList<QWidget*> _shown;
};
