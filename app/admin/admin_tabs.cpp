/*
 * Builds a horizontally scrolling row of chips, one for each tab, and reports taps through a
 * callback. A tap does not move the selection here: the owner reacts to the key and calls
 * setCurrent().
 */
#include "admin/admin_tabs.h"

#include "core/theme.h"
#include "ui/ui.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace admin {

Tabs::Tabs(QList<Tab> items, QString current, std::function<void(QString)> onChanged, QWidget* parent)
    : QWidget(parent),
      _items(std::move(items)),
      _current(std::move(current)),
      _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("adminTabs"));
    setFixedHeight(kHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);

    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    // The chips keep their own gap on the right and below.
    row->setContentsMargins(16, 4, 16 - int(PickChip::kGap), 4);
    row->setSpacing(0);
    for (const Tab& tab : _items) {
        const QString key = tab.first;
        auto* chip = new PickChip({.label = tab.second,
                                   .selected = tab.first == _current,
                                   .onTap =
                                       [this, key] {
                                           // _onChanged is read at the time of the tap, so a
                                           // callback replaced through setOnChanged() also serves
                                           // chips that already exist.
                                           if (_onChanged) _onChanged(key);
                                       },
                                   .color = &C::ink});
        chip->setObjectName(QStringLiteral("adminTab_") + key);
        _chips.append(chip);
        row->addWidget(chip, 0, Qt::AlignVCenter);
    }
    // Takes up the spare width, so few chips stay at the left instead of spreading out.
    row->addStretch(1);
    scroll->setWidget(strip);
}

void Tabs::setCurrent(QString current) {
    _current = std::move(current);
    // Chips and items share their indexes because the constructor appends one chip per item. With
    // pending, approved and rejected, "approved" selects chip 1 and clears 0 and 2; an unknown key
    // clears them all.
    for (int i = 0; i < _chips.size(); ++i) _chips[i]->setSelected(_items[i].first == _current);
}

}  // namespace admin
