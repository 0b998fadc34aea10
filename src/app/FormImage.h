#pragma once

#include <QDialog>

namespace orvex {

// Picture viewer: shows an injector photo enlarged.
// Created hidden at start-up and kept until the program ends; closing it only hides it.
class FormImage : public QDialog
{
    Q_OBJECT
public:
    explicit FormImage(QWidget* parent = nullptr);
};

} // namespace orvex
