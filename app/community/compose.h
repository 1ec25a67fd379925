#pragma once

#include "downloads/download_lines.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class ElidedLabel;
class Field;
class PillBtn;
class QVBoxLayout;

// Opens the compose sheet over the context's page: a post in `board` (chat when none), or a
// project share when `project`; `onDone` runs after a successful submission. Returns at once.
void composeSheet(QWidget* context, QString board = {}, std::function<void()> onDone = {},
                  bool project = false);

struct ComposeArgs {
    QString board = {};
    bool project = false;
    std::function<void()> onDone = {};
    // Where the repository autofill asks GitHub; the environment's hosts by default.
    GithubHosts github = AcceleratorSetup::fromEnvironment().github;
};

// The two forms of a new topic, a post and a project share, with their pictures. Nothing
// typed here outlives the sheet.
class Compose : public QWidget {
    Q_OBJECT
public:
    Compose(ComposeArgs args, QWidget* opener, QWidget* parent = nullptr);

    bool isProject() const { return _project; }
    void setProject(bool project);
    QString board() const { return _board; }
    void setBoard(QString key);
    QString category() const { return _category; }
    void setCategory(QString label);
    QStringList platforms() const { return _platforms; }
    void togglePlatform(QString label);
    const QStringList& images() const { return _images; }
    void removeImage(int index);
    bool busy() const { return _busy; }
    bool uploading() const { return _uploading; }
    QString repoStatus() const;

    Field* titleField() const { return _title; }
    Field* contentField() const { return _content; }
    Field* linkField() const { return _link; }
    Field* repoField() const { return _repo; }
    Field* nameField() const { return _name; }
    Field* summaryField() const { return _summary; }
    Field* introField() const { return _intro; }
    Field* homepageField() const { return _homepage; }
    PillBtn* submitButton() const { return _submitBtn; }

    QCoro::Task<> submit();
    QCoro::Task<> pickImages();
    void addLink();
    void pasteRepo();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildPostForm();
    QWidget* buildProjectForm();
    void buildTabs();
    void buildBoards();
    void buildCategories();
    void buildPlatforms();
    void buildImages();
    void buildButtons();
    QCoro::Task<> readRepo();
    QCoro::Task<> fetchRepo(QString key);
    QCoro::Task<> uploadAll(QStringList files);

    ComposeArgs _args;
    QPointer<QWidget> _opener;
    bool _admin = false;
    bool _project = false;
    QString _board;
    QString _category;
    QStringList _platforms;
    QStringList _images;
    QString _lastKey;
    bool _busy = false;
    bool _uploading = false;

    QList<QWidget*> _tabs;
    QWidget* _postForm = nullptr;
    QWidget* _projectForm = nullptr;
    QVBoxLayout* _boardBox = nullptr;
    QVBoxLayout* _categoryBox = nullptr;
    QVBoxLayout* _platformBox = nullptr;
    QVBoxLayout* _thumbBox = nullptr;
    Field* _title = nullptr;
    Field* _content = nullptr;
    Field* _repo = nullptr;
    Field* _name = nullptr;
    Field* _summary = nullptr;
    Field* _intro = nullptr;
    Field* _homepage = nullptr;
    Field* _link = nullptr;
    PillBtn* _pickBtn = nullptr;
    PillBtn* _submitBtn = nullptr;
};
