#pragma once
// The import window: a file or the address book becomes a preview, checked against the
// main window's list, and goes into lvwTB / lvwNE or up to the handset as vCards. A fresh
// window per opening; it reaches the main window only through ImportHost.
//
// A shell around its panels: the source (FilePanel with its ColumnMapping, or the
// AddressBookPanel), the NumberRulesPanel, the PreviewPanel and the UploadPanel. The window
// lays them out, chooses the file, holds the buttons and the status bar, and runs the steps
// in their order (RefreshPreview: source, rules, marking, list).

#include "addressbookpanel.h"
#include "columnmapping.h"
#include "filepanel.h"
#include "importhost.h"
#include "numberrulespanel.h"
#include "previewpanel.h"
#include "timebase.h"
#include "uploadpanel.h"

#include <QDialog>
#include <QList>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QVBoxLayout;

class frmImportPb : public QDialog {
    Q_OBJECT
public:
    // `importType` 0 file, 1 address book; the destination is ticked in optDest.
    frmImportPb(ImportHost& host, int importType, ImportDestination destination,
                QWidget* parent = nullptr);
    ~frmImportPb() override;

    int importType() const { return m_importType; }
    bool vcfMode() const;
    // The preview rows in list order, as shown.
    QList<PreviewRow> previewRows() const;

    void RefreshPreview();
    void mnuOpen_Sel_Click(int index);
    void cmdImport_Click();
    void SaveImportSettings();

    // The panels, in the order they stand in the window.
    ColumnMapping* mapping;
    FilePanel* file;
    AddressBookPanel* addressBook;
    PreviewPanel* preview;
    NumberRulesPanel* rules;
    UploadPanel* upload;

    QLabel* lblHeader;
    QLabel* lblHelp[2];
    QLabel* lblShowHelp0;
    QRadioButton* optDest[2];
    QPushButton* cmdAbbruch;
    QPushButton* cmdImport;
    QStatusBar* sta;
    QLabel* staPanel;
    QProgressBar* prg;
    timebase::Timer* tmrStaAkt;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void buildUi();
    void buildHeader(QVBoxLayout* main);
    void buildMiddle(QVBoxLayout* main);
    void buildButtons(QVBoxLayout* main);
    void buildStatusBar(QVBoxLayout* main);
    void connectPanels();
    void showForImportType();
    void restoreSettings();
    void readCsvHeader();
    // Reads the address book once (the first activation does it); false closes the window.
    bool ReadWab();
    void setStatus(const QString& text);
    void onBytesRxed(float count);

    ImportHost& m_host;
    int m_importType;
    bool m_noRefresh = true;
};

// The import menus' timer tick: a fresh import window, modal, owned by `owner`.
void ShowImportWindow(ImportHost& host, int importType, ImportDestination destination,
                      QWidget* owner);
