#pragma once
// The vCard entry dialog: a new entry, or an edit of one row, written to the handset at once.

#include "controls/widgetsinks.h"
#include "timebase.h"
#include "vcfrows.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class clsMmc;
class ucCalendar;
class ucHeadline;

class frmVCFneu : public QDialog {
    Q_OBJECT
public:
    // The book receives the written row; `mmc` writes it.
    frmVCFneu(VcfBook& book, clsMmc* mmc, QWidget* parent = nullptr);
    ~frmVCFneu() override;

    // Fills the dialog from the row of `key` for an edit (the row keeps being referred to
    // when its key changes).
    void fillFromRow(const QString& key);
    // Whether the last save wrote the entry.
    bool success() const { return m_success; }

    ucHeadline* headline = nullptr;
    QGroupBox* fraVCFAnschrift = nullptr;
    QLabel* lblHilf[6] = {};
    QLineEdit* txtNachName = nullptr;
    QLineEdit* txtVorname = nullptr;
    QLineEdit* txtTelPrivat = nullptr;
    QLineEdit* txtTelHandy = nullptr;
    QLineEdit* txtTelGeschaeft = nullptr; // object name "txtTelGeschäft"
    QLineEdit* txtEmail = nullptr;
    QCheckBox* chkGebu = nullptr;
    QLineEdit* txtGebu = nullptr;
    QPushButton* cmdGebuEdit = nullptr;
    QComboBox* cmbGebuTime = nullptr;
    QLabel* lblcmbGebuTimePre = nullptr;
    ucCalendar* calGebu = nullptr;
    timebase::Timer* tmrCalInvisible = nullptr;
    QLabel* lblSpNr = nullptr;
    QPushButton* cmdSpeichern = nullptr;
    QPushButton* cmdAbbruch = nullptr;
    QStatusBar* sta = nullptr;
    QProgressBar* progBarStatus = nullptr;

    void cmdSpeichern_Click();
    void cmdAbbruch_Click();
    void cmdGebuEdit_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The dialog's status panel, bar and busy state for the write.
    OperationSinks sinks();
    LabelPanel m_staSink;
    BarGauge m_prgSink;
    WindowBusy m_busy{this};
    void chkGebu_Click();
    void validateFields();
    bool namesMayBeUtf8() const;
    bool typedCharAllowed(QLineEdit* box, QChar c) const;
    QString recordBirthday() const;

    VcfBook& m_book;
    clsMmc* m_mmc;
    QString m_editKey; // current key of the edited row; "" for a new entry
    QString m_keptBirthday;
    bool m_success = false;
};
