#include "FormAbout.h"

namespace orvex {

FormAbout::FormAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    resize(278, 292);
}

} // namespace orvex
