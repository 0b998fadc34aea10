#pragma once

#include <QDialog>

namespace orvex {

// About the program: the stand's identity and the program's version.
// Created hidden at start-up and kept until the program ends; closing it only hides it.
class FormAbout : public QDialog
{
    Q_OBJECT
public:
    explicit FormAbout(QWidget* parent = nullptr);
};

} // namespace orvex
