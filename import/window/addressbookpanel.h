#pragma once
// The import's source when it is the address book: how each kind of number becomes an entry
// of its own with a name built from two fields (one-number phone books), or which field fills
// which vCard field (vCard phone books). It reads the book once and makes its rows.

#include "clswab.h"
#include "importpanel.h"
#include "importrules.h"
#include "wabrows.h"

#include <QList>
#include <QObject>

class ProgressSink;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;
class StatusSink;

class AddressBookPanel : public QObject {
    Q_OBJECT
public:
    explicit AddressBookPanel(QObject* parent = nullptr);

    // Checks on the typed counts; leaving a box for `cancel` checks nothing.
    void checkTypedCounts(QWidget* cancel);
    // Which of its frames shows: none for a file import.
    void showFor(bool addressBook, bool vcf);
    void restore();
    // Three parts, in the order the window's settings are written.
    void saveNumberRows(const importpanel::IniPut& put) const;
    void saveBirthdays(const importpanel::IniPut& put) const;
    void saveVcfFields(const importpanel::IniPut& put) const;
    WabOptions options() const;

    // Reads the book once (false: it could not be read); `owner` owns the file choice of a
    // book not found where the desktop keeps it.
    bool read(QWidget* owner, StatusSink& status, ProgressSink& progress);
    bool wasRead() const { return m_read; }
    QList<PreviewRow> rows(PreviewKind kind, StatusSink* status) const;

    // ---- one-number preview: one row per kind of number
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
    // ---- vCard preview
    QFrame* fraWabVcf;
    QComboBox* cmbWabVCF[6];
    QCheckBox* chkWabVcfUseGebu;
    QComboBox* cmbGebuTimeDefaultWaB;
    QLabel* lblStatic24;
    QLabel* lblStatic25;

signals:
    // An option changed: the preview follows when it follows every change.
    void changed();
    // A name part lost the characters the handset cannot show: the preview is rebuilt.
    void rebuild();

private:
    void buildNumberRows();
    void buildRow(QGridLayout* wab, int i);
    QComboBox* nameFieldBox(const QString& name);
    void connectRow(int i);
    void buildVcfFields();
    QString bookPath(QWidget* owner);

    bool m_read = false;
    QList<WabContact> m_contacts;
    clsWab* m_wab = nullptr;
};
