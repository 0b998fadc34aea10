#include "FormImage.h"

namespace orvex {

FormImage::FormImage(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormImage"));
    setWindowTitle(QStringLiteral("Фото"));
    resize(640, 480);
}

} // namespace orvex
