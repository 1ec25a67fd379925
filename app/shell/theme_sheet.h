#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

// The appearance sheet. Completes when it has closed.
QCoro::Task<void> pickTheme(QWidget* context);
// Sets, stores and applies a theme mode; a failure to store ends it after the mode changed.
QCoro::Task<void> setThemeMode(QString mode);

// A small preview of a theme mode ("system", "light" or "dark").
class ThemeSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSwatch(QString mode, QWidget* parent = nullptr);
    // The stripes from left to right as (stripe fill, pill fill).
    static QList<QPair<QRgb, QRgb>> stripes(const QString& mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _mode;
};
