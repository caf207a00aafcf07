#pragma once
// The import window: a file or the address book becomes a preview, checked against the
// main window's list, and goes into lvwTB / lvwNE or up to the handset as vCards. A fresh
// window per opening; it reaches the main window only through ImportHost.

#include "clswab.h"
#include "importfile.h"
#include "importhost.h"
#include "importrules.h"
#include "timebase.h"
#include "wabrows.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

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
    // Reads the address book once (the first activation does it); false closes the window.
    bool ReadWab();

    QLabel* lblHeader;
    QLabel* lblHelp[2];
    QLabel* lblShowHelp0;
    QRadioButton* optDest[2];
    QFrame* fraCSV;
    QLineEdit* txtCsvPath;
    QPushButton* cmdCsvOpen;
    QMenu* mnuOpen;
    QComboBox* cmbCsvSep;
    QCheckBox* chkCsvImportUmklammernd;
    QLineEdit* txtCsvImportUmklammernd;
    QWidget* fraCsvPb;
    QComboBox* cmbCsvField[3];
    QFrame* fraCsvVcf;
    QComboBox* cmbCsvFieldVCF[7];
    QComboBox* cmbGebuTimeDefault;
    QFrame* fraWab;
    QCheckBox* chkProcessNr[5];
    QComboBox* cmbCount1[5];
    QComboBox* cmbField1[5];
    QLineEdit* txtMiddle[5];
    QComboBox* cmbCount2[5];
    QComboBox* cmbField2[5];
    QLineEdit* txtEnd[5];
    QCheckBox* chkBirthdays;
    QLabel* lblcmbWabTimeGebu;
    QComboBox* cmbWabTimeGebu;
    QFrame* fraWabVcf;
    QComboBox* cmbWabVCF[6];
    QCheckBox* chkWabVcfUseGebu;
    QComboBox* cmbGebuTimeDefaultWaB;
    QLabel* lblStatic24;
    QLabel* lblStatic25;
    QTreeWidget* lvwPreview;
    QTreeWidget* lvwVCF;
    QFrame* fraRefreshOptions;
    QPushButton* cmdRefresh;
    QPushButton* cmdSelNon;
    QPushButton* cmdSelAll;
    QPushButton* cmdSelSet;
    QPushButton* cmdSelUnset;
    QCheckBox* chkPreviewAutoRefresh;
    QCheckBox* chk49_00;
    QLabel* lbl49_00;
    QLabel* lblStatic13;
    QLineEdit* txtCountry;
    QCheckBox* chkMarkExistingContacts[2];
    QCheckBox* chkAmt;
    QLineEdit* txtAmt;
    QCheckBox* chkAmtNurWenn;
    QComboBox* cmbAmtMinLen;
    QLabel* label1;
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void restoreSettings();
    void connectHandlers();
    // One group of controls each, built in tab order; its handlers beside it.
    void buildHeader(QVBoxLayout* main);
    QGridLayout* buildFileChoice();
    void connectFileChoice();
    void buildCsvColumns(QGridLayout* csv);
    void buildCsvVcfColumns(QGridLayout* csv);
    void connectCsvColumns();
    void buildWabColumns();
    void buildWabRow(QGridLayout* wab, int i);
    void connectWabColumns();
    void connectWabRow(int i);
    void buildWabVcfColumns();
    void connectWabVcfColumns();
    void buildPreviewLists(QHBoxLayout* middle);
    void buildSelectionButtons(QVBoxLayout* right);
    void connectSelectionButtons();
    void buildCountryRule(QVBoxLayout* right);
    void buildMarking(QVBoxLayout* main);
    void connectMarking();
    void buildAmtRule(QVBoxLayout* main);
    void connectNumberRules();
    void buildButtons(QVBoxLayout* main);
    void connectButtons();
    void buildStatusBar(QVBoxLayout* main);
    void showForImportType();
    void autoRefresh();
    void pressRefresh();
    QTreeWidget* activeList() const;
    PreviewKind kind() const;
    void showRows();
    void applyStates();
    QList<int> listOrder() const;
    QList<int> mouseSelection() const;
    RuleOptions ruleOptions() const;
    WabOptions wabOptions() const;
    FileMapping fileMapping() const;
    void readCsvHeader(const QString& path, QChar sep, const QString& enclosing);
    QChar separator() const;
    void ImportVcfToHandset();
    void setStatus(const QString& text);
    void onItemChanged(QTreeWidgetItem* item, int column);
    void onBytesRxed(float count);
    QString addressBookPath();
    void saveMarkOptions();
    QString m_dialogFile;

    ImportHost& m_host;
    int m_importType;
    bool m_noRefresh = true;
    bool m_noItemEvents = false;
    bool m_uploading = false;
    bool m_closeAfterUpload = false;
    bool m_wabRead = false;
    QList<PreviewRow> m_rows;
    QList<WabContact> m_contacts;
    ImportFile::Cache m_cache;
    clsWab* cWab = nullptr;
};

// The import menus' timer tick: a fresh import window, modal, owned by `owner`.
void ShowImportWindow(ImportHost& host, int importType, ImportDestination destination,
                      QWidget* owner);
