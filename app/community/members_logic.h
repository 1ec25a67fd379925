#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <optional>

// The rules of the active-members strip and the member page.
namespace members {

// Each avatar of the strip takes this much width; it moves 18 per second.
inline constexpr double kItemWidth = 54;
inline constexpr double kSpeed = 18;
// A frame later than this after the one before (the app was busy or paused) moves nothing.
inline constexpr double kMaxStep = 0.1;

// The ring hue of member `index` of `count`: red for the first, blue-violet (255°) for the last.
double ringHue(int index, int count);
QColor ringColor(int index, int count);

// A member's id as it may go into a path: a positive whole number, else none.
std::optional<qint64> pathId(const QString& id);
QString profilePath(qint64 id);
QString worksPath(qint64 id);

// The header's name: the profile's, else the one the opener knew.
QString shownName(const QJsonObject& profile, const QString& given);
// The trimmed introduction, "" when there is none.
QString shownBio(const QJsonObject& profile);

// The strip's auto-scroll: fed the time of every frame, it answers where the strip moves to,
// or nothing for a frame that moves nothing.
class StripMotion {
public:
    struct Frame {
        double seconds = 0;  // since the ticker started
        double offset = 0;
        int count = 0;
        bool hovering = false;
        bool pressing = false;
        // The list has a position and laid-out extents.
        bool ready = true;
        bool userScrolling = false;
        bool animationsOff = false;
    };
    std::optional<double> tick(const Frame& f);
    // Forgets the previous frame (the strip was away).
    void reset() { _previous.reset(); }

private:
    std::optional<double> _previous;
};

}  // namespace members
