#pragma once

#include "device/HidTransport.h"

#include <QDialog>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class QListWidget;

namespace orvex {

// About the program: the stand's identity and the program's version.
// Created hidden at start-up and kept until the program ends; closing it only hides it, and the
// list keeps its last content while hidden.
class FormAbout : public QDialog
{
    Q_OBJECT
public:
    // The maker's addresses. Placeholders: the maker has not given its own yet.
    static constexpr char WebAddress[] = "https://example.invalid/orvex";
    static constexpr char MailAddress[] = "service@example.invalid";
    // Shown for a report length the device's descriptor did not give away.
    static constexpr char UnknownLength[] = "неизвестно";

    explicit FormAbout(QWidget* parent = nullptr);

    // The program's version text, as set in CMake: "ver " and the package version, so that
    // the list, which drops the first four characters, shows the package version.
    static QString programVersionText();

    // The information lines: the stand's nine (when `stand` is not null), the separator, the
    // program version from the fifth character of `versionText`, the module, the compatibility
    // code.
    // `base`: the open base as shown (a folder, a server URI without its password).
    static QStringList informationLines(
        const HidIdentity* stand, const QString& versionText, const QString& base = {});

    // Rebuilds the list for `stand` (null: none checked out) and shows the dialog modeless, or
    // brings it to the front when it is already shown. Without a version text only the stand's
    // lines are listed and the dialog is not shown.
    void AboutProgramClick(const HidIdentity* stand);

    void ListBox1DblClick();
    void Label1Click(); // a new mail to the maker
    void Label2Click(); // the maker's web site

    // The program's version text; a test may put another in.
    QString versionText;
    QString baseText; // the base the terminal opened, as shown
    // Hands an address to the desktop; its result is not looked at. A test puts a recorder in.
    std::function<void(const QUrl&)> openUrl;

    QListWidget* ListBox1 = nullptr;
    QLabel* Label1 = nullptr; // e-mail address
    QLabel* Label2 = nullptr; // web address
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;

protected:
    // Escape closes on its release (FormKeyUp): closing on the press would hand the release to
    // the window beneath.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_placed = false;
};

} // namespace orvex
