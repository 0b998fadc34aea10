#include "FormSetup.h"

namespace orvex {

FormSetup::FormSetup(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("Настройки программы"));
    resize(510, 201);
}

} // namespace orvex
