#pragma once

#include "catalog/repo_record.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class Field;
class PillBtn;
class QVBoxLayout;

// The repository sheet opened from community topics; it completes its data from the
// backend and completes when it closes.
QCoro::Task<> showRepoSheet(QWidget* context, QJsonObject repo);

// Submits the repository to the store's review queue after sign-in; completes when the
// flow ends.
QCoro::Task<> recommendRepo(QWidget* context, QJsonObject repo);

// The content of the repository sheet.
class RepoSheet : public QWidget {
    Q_OBJECT
public:
    RepoSheet(QJsonObject repo, QWidget* parentContext, QWidget* parent = nullptr);
    // What the sheet shows: what it was given, completed by the backend's answer.
    const QJsonObject& data() const { return *_g; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    QCoro::Task<> complete();
    void translate();
    void toApp();

    RepoMap _g;
    QPointer<QWidget> _parent;
    QVBoxLayout* _column = nullptr;
};

// The content of the recommendation sheet.
class RecommendSheet : public QWidget {
    Q_OBJECT
public:
    RecommendSheet(QJsonObject repo, QWidget* caller, QWidget* parent = nullptr);
    Field* reasonField() const { return _reason; }
    PillBtn* submitButton() const { return _submit; }
    bool busy() const { return _busy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> submit();
    void setBusy(bool busy);

    QJsonObject _repo;
    QPointer<QWidget> _caller;
    Field* _reason = nullptr;
    PillBtn* _submit = nullptr;
    bool _busy = false;
};
