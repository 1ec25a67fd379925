#pragma once

#include "catalog/repo_record.h"
#include "ui/ui.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

class ElidedLabel;
class PillBtn;

struct TagPillArgs {
    QString text = {};
    ColorRef fill = {};       // empty: none
    ColorRef textColor = {};  // empty: C.ink
    ColorRef line = {};       // empty: no border
    double border = 0;
    double px = 12;
    int weight = 800;
    std::optional<ColorRef> dot = {};  // a 9-pixel dot before the text
    double height = 24;
    std::function<void()> onTap = {};
};

// A small rounded label of the repository screens: stars, category, language.
class TagPill : public QWidget {
    Q_OBJECT
public:
    explicit TagPill(TagPillArgs args, QWidget* parent = nullptr);
    QString text() const { return _a.text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TagPillArgs _a;
};

// The full card of a GitHub repository: the plain-language summary, the figures and the
// actions (explanation, the app when the store has it, GitHub, share, recommend). A tap
// outside its buttons opens the explanation, which writes into `repo`.
class RepoCard : public Brutal {
    Q_OBJECT
public:
    RepoCard(RepoMap repo, std::optional<int> rank = std::nullopt, QWidget* parent = nullptr);
    RepoCard(QJsonObject repo, std::optional<int> rank = std::nullopt, QWidget* parent = nullptr);

    const RepoMap& repo() const { return _repo; }
    ElidedLabel* rankLabel() const { return _rank; }
    PillBtn* downloadButton() const { return _download; }
    PillBtn* recommendButton() const { return _recommend; }

private:
    void build(std::optional<int> rank);

    RepoMap _repo;
    ElidedLabel* _rank = nullptr;
    PillBtn* _download = nullptr;
    PillBtn* _recommend = nullptr;
};

// The compact row of a repository (or of a topic's repository reference).
class RepoMini : public Brutal {
    Q_OBJECT
public:
    explicit RepoMini(QJsonObject ref, std::function<void()> onTap = {}, QWidget* parent = nullptr);
};

// The GitHub outline drawn where a repository has no avatar.
QWidget* githubOutline(double size);
