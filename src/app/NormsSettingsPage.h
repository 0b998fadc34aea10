#pragma once

#include <QWidget>

namespace orvex {

class NormsBook;
class NormsEditor;
class OperatorDialogs;

// «Нормы» of the settings: the workshop's norms of the base, per injector type. An accepted
// value is stored at once, «По умолчанию» deletes the type's rows; whatever changes the norms
// (this page, another station) shows the page again.
class NormsSettingsPage : public QWidget
{
    Q_OBJECT
public:
    NormsSettingsPage(NormsBook& book, OperatorDialogs& dialogs, QWidget* parent = nullptr);

    NormsEditor* editor() const { return m_editor; }
    // Reads the chosen type's norms from the base again.
    void reload();

private:
    NormsBook& m_book;
    NormsEditor* m_editor = nullptr;
};

} // namespace orvex
