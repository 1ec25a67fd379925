#pragma once

#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>

class CellGrid;
class ElidedLabel;
class HomeState;
class IconBtn;
class MasonryView;
class NoticeBar;
class PageScroll;
class QShortcut;
class QStackedLayout;
class QVBoxLayout;

// Tab 0 of the shell: the brand row, the sections the backend curates in "/home" and below
// them the endless feed of the catalogue by downloads. It lives as long as the shell, so its
// sections, feed and scroll position survive tab switches. The refresh button and F5 fetch
// the sections again.
class HomePage : public QWidget {
    Q_OBJECT
public:
    // The sections in the order they are shown.
    enum class Section {
        Notices,
        Latest,
        Categories,
        Featured,
        Specials,
        Articles,
        Rising,
        TopDownloads,
        TopStars,
        Projects
    };
    static constexpr int kSections = 10;

    explicit HomePage(QWidget* parent = nullptr);
    ~HomePage() override;

    HomeState* state() const { return _state; }
    PageScroll* scroll() const { return _scroll; }
    MasonryView* feed() const { return _feed; }
    // The box of a section; hidden while it has nothing to show.
    QWidget* section(Section which) const { return _boxes[size_t(which)]; }
    NoticeBar* noticeBar() const { return _notices; }
    // The cell grids of the folder section and of the three vertical lists, when shown.
    CellGrid* folderGrid() const { return _folderGrid; }
    CellGrid* listGrid(Section which) const;
    IconBtn* refreshButton() const { return _refresh; }
    // The footer's end text, "" while more can come.
    QString footerText() const;

    // The refresh button and F5.
    QCoro::Task<> refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBrand();
    void buildTop();
    void buildSections();
    void buildSection(Section which, const QJsonArray& input);
    void buildList(QVBoxLayout* box, Section which, const QJsonArray& apps);
    void buildFolders(QVBoxLayout* box, const QJsonArray& categories);
    void buildFeed();
    void appendFeed(int from);
    void buildFooter();
    void applyWidth();
    void onScrolled();
    void checkMore();
    void showRefreshing(bool running);
    void endRefreshLook();

    HomeState* _state = nullptr;
    PageScroll* _scroll = nullptr;
    QWidget* _top = nullptr;  // failure text and skeletons before the first answer
    std::array<QWidget*, kSections> _boxes{};
    // What each section was last built from; the same input leaves it as it is.
    std::array<QJsonArray, kSections> _inputs{};
    std::array<bool, kSections> _built{};
    std::array<CellGrid*, kSections> _grids{};
    NoticeBar* _notices = nullptr;
    CellGrid* _folderGrid = nullptr;
    QWidget* _feedBox = nullptr;
    MasonryView* _feed = nullptr;
    QWidget* _footer = nullptr;
    QStackedLayout* _footerState = nullptr;
    ElidedLabel* _endText = nullptr;
    IconBtn* _refresh = nullptr;
    QStackedLayout* _refreshLook = nullptr;
    QElapsedTimer _refreshShown;
    // What the refresh ended with, said once its spin is over.
    QString _refreshNote;
    QShortcut* _f5 = nullptr;
    int _widthClass = -1;
    int _moreCheckTurn = 0;
};
