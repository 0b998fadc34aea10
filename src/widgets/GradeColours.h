#pragma once

#include "verdict/Grade.h"

#include <QColor>

namespace orvex {

// A grade's colours wherever a verdict is shown (the terminal's marks, the client tab's lines):
// the background of its mark and the text on it.
struct GradeColours
{
    QColor background;
    QColor text;
};

inline GradeColours gradeColours(Grade grade)
{
    switch (grade) {
    case Grade::Normal:
        return {QColor(198, 239, 206), QColor(0, 97, 0)};
    case Grade::Attention:
        return {QColor(255, 235, 156), QColor(120, 80, 0)};
    case Grade::Replace:
        return {QColor(255, 199, 206), QColor(156, 0, 6)};
    case Grade::NotChecked:
        break;
    }
    return {QColor(226, 226, 226), QColor(100, 100, 100)};
}

} // namespace orvex
