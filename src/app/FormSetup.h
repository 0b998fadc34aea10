#pragma once

#include <QDialog>

namespace orvex {

// Program settings: curve colours, station details, past-record permission.
// Created hidden at start-up and kept until the program ends; closing it only hides it.
class FormSetup : public QDialog
{
    Q_OBJECT
public:
    explicit FormSetup(QWidget* parent = nullptr);
};

} // namespace orvex
