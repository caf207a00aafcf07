#pragma once
// The export window: writes one list of the main window to a CSV file, to an HTML page from
// a template, or to a new spreadsheet or document file. A fresh window per opening: the
// caller runs formPresent with the list, then exec(). The list's object name ("lvwTB",
// "lvwNE", "lvwVCF") is the prefix of its stored settings.

#include "controls/widgetsinks.h"
#include "exportjobs.h"

#include <QDialog>
#include <QList>
#include <QVector>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;
class ucHeadline;

class frmExport : public QDialog {
    Q_OBJECT
public:
    explicit frmExport(QWidget* parent = nullptr);
    ~frmExport() override;

    void formPresent(QTreeWidget* lvw, const QString& strLvwFriendlyName,
                     const QList<int>& colIgnoreH = {}, const QList<int>& colGreyH = {},
                     int16_t iPreferedCsvSepListIndex = 0);
    // False when the folders were not stored.
    [[nodiscard]] bool SetLastDirAllCmdlg();
    int GetColExportState(int column) const;

    ucHeadline* ucHeadline1 = nullptr;
    QVector<QRadioButton*> optDest;
    QVector<QLabel*> imgOptDest;
    QVector<QRadioButton*> optRows;
    QTreeWidget* lvwCols = nullptr;
    QPushButton* cmdSelAllCols = nullptr;
    QCheckBox* chkUseHeader = nullptr;
    QCheckBox* chkAddEmptyCol = nullptr;
    QCheckBox* chkOptimizeColWidth = nullptr;
    QCheckBox* chkAutoOpenExportFile = nullptr;
    QCheckBox* chkCloseAfterExport = nullptr;
    QVector<QLabel*> lblCsvPreStatic;
    QComboBox* cmbCsvSep = nullptr;
    QLineEdit* txtCsvPath = nullptr;
    QToolButton* cmdPathSet = nullptr;
    QLineEdit* txtCsvReplace = nullptr;
    QWidget* picDestHtml = nullptr;
    QLineEdit* txtHtmlTemplatePath = nullptr;
    QToolButton* cmdSelHtmlTemplate = nullptr;
    QLineEdit* txtHtmlDestPath = nullptr;
    QToolButton* cmdSelHtmlDestPath = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdAbbruch = nullptr;
    QVector<QLabel*> lblStaticComment;
    QStatusBar* sta = nullptr;
    QProgressBar* prg = nullptr;
    QVector<QWidget*> picXP;

    // The separator text of the selected entry ("" before one is chosen).
    QString strCsvSep() const { return m_csvSep; }
    // Where the spreadsheet and document exports put their files (storage folder + "/Export").
    static QString officeFolder();

public slots:
    void cmdExport_Click();
    void cmdAbbruch_Click();
    void cmdSelAllCols_Click();
    void cmdPathSet_Click();
    void cmdSelHtmlTemplate_Click();
    void cmdSelHtmlDestPath_Click();
    void optDest_Click(int index);
    void imgOptDest_Click(int index);
    void chkUseHeader_Click();
    void cmbCsvSep_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void buildControls();
    QGroupBox* buildDestinations();
    QWidget* buildCsvFields(QWidget* dest);
    void buildHtmlFields(QWidget* dest);
    QGroupBox* buildRowsAndColumns();
    void buildOptions(QVBoxLayout* main);
    void buildButtonsAndStatus(QVBoxLayout* main);
    void connectControls();
    void setFocusRules();
    void LoadExportSettings(int16_t iPreferedCsvSepListIndex);
    void SaveExportSettings();
    ExportList sourceList() const;
    ExportChoice choice() const;
    bool Export2Csv();
    bool Export2Excel();
    bool Export2Word();
    bool Export2Html();
    // The picker steps shared by the three buttons; `save` asks for a file to write.
    void pickFile(QLineEdit* box, const QString& title, const QString& filter, bool save,
                  QString& lastPath, const QString& startFolder);

    // The "status" panel, the bar and the window as an export's sinks.
    OperationSinks sinks();
    class PanelGauge;

    QTreeWidget* lvwSrc = nullptr;
    QString strListName;
    QList<int> colIgnore;
    QList<int> colGrey;
    QString m_csvSep;
    QWidget* lngPrgParent = nullptr;
    LabelPanel m_statusSink;
    std::unique_ptr<PanelGauge> m_gauge;
    WindowBusy m_busy{this};
    // The paths the three dialogs last worked with, and their start folders.
    QString m_lastPath, m_lastTemplate, m_lastDest;
    QString m_dirPath, m_dirTemplate, m_dirDest;
};
