#pragma once
// The preview: the rows the source gives after the rules, in one list per preview kind (one
// shown), each row ticked for the import or not, red where it cannot go to the handset and
// green where the main window's list holds it already. Beside it the refresh and the ticks
// by hand; below it whether the rows the list holds are marked.

#include "importpanel.h"
#include "importrules.h"

#include <QList>
#include <QObject>

#include <array>

class QBoxLayout;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class PreviewPanel : public QObject {
    Q_OBJECT
public:
    explicit PreviewPanel(PreviewKind kind, QObject* parent = nullptr);

    // Its parts in the window's layouts, in tab order: the lists, the buttons beside them and
    // the marking below.
    void placeLists(QBoxLayout* layout);
    void placeButtons(QBoxLayout* layout);
    void placeMarking(QBoxLayout* layout);

    // Once placed in a window: only the list of its kind shows.
    void showActiveList();
    PreviewKind kind() const { return m_kind; }
    QTreeWidget* activeList() const;
    void show(const QList<PreviewRow>& rows);
    // The rows as the source gave them; `listOrder` says where each stands in the list.
    QList<PreviewRow>& rows() { return m_rows; }
    QList<int> listOrder() const;
    // The rows in list order, as shown.
    QList<PreviewRow> previewRows() const;
    // The list shows the rows' ticks, texts and colours again.
    void applyStates();

    // The preview follows a changed option when it follows every change.
    void autoRefresh();
    bool marksExisting() const;
    bool comparesNumbersOnly() const;
    void restore();
    void restoreMarks();
    void saveAutoRefresh(const importpanel::IniPut& put) const;
    void saveMarkOptions() const;

    QTreeWidget* lvwPreview;
    QTreeWidget* lvwVCF;
    QPushButton* cmdRefresh;
    QPushButton* cmdSelNon;
    QPushButton* cmdSelAll;
    QPushButton* cmdSelSet;
    QPushButton* cmdSelUnset;
    QCheckBox* chkPreviewAutoRefresh;
    QCheckBox* chkMarkExistingContacts[2];

signals:
    // Build the preview again: "Aktualisieren", F5, or an option that always rebuilds it.
    void refreshRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressRefresh();
    void showRows();
    void measureVcfColumns();
    void fitColumns(QTreeWidget* list);
    QList<int> mouseSelection() const;
    void onItemChanged(QTreeWidgetItem* item, int column);

    PreviewKind m_kind;
    bool m_noItemEvents = false;
    QList<PreviewRow> m_rows;
    std::array<int, 7> m_vcfWidths{}; // measured by measureVcfColumns
};
