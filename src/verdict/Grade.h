#pragma once

#include <QString>

namespace orvex {

// A figure's or an injector's judgement. The order is the order of severity, so the worst of
// several is their maximum; NotChecked only stands for "no figure at all", never for a good one.
enum class Grade {
    NotChecked, // «не проверялось» / «нет данных»
    Normal, // «норма»
    Attention, // «внимание»
    Replace, // «замена»
};

// «не проверялось», «норма», «внимание», «замена».
QString gradeText(Grade grade);

// The worse of two grades; NotChecked gives way to any real grade.
constexpr Grade worse(Grade a, Grade b)
{
    return int(a) > int(b) ? a : b;
}

} // namespace orvex
