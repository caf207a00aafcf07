#pragma once
// The rules every number of the preview goes through: the own country code turned into the
// handset's form (one-number phone books only), and the digits for an outside line.

#include "importpanel.h"
#include "importrules.h"

#include <QObject>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

class NumberRulesPanel : public QObject {
    Q_OBJECT
public:
    explicit NumberRulesPanel(PreviewKind kind, QObject* parent = nullptr);

    // The country rule beside the preview, the outside line below it.
    void placeCountryRule(QBoxLayout* layout);
    void placeAmtRule(QBoxLayout* layout);
    // Checks on the typed digits and country code; leaving a box for `cancel` checks nothing.
    void checkTyped(QWidget* cancel);
    // Once placed in a window: the country rule only where the preview has one number.
    void showForKind();
    void restore();
    void save(const importpanel::IniPut& put) const;
    RuleOptions options() const;

    QCheckBox* chk49_00;
    QLabel* lbl49_00;
    QLabel* lblStatic13;
    QLineEdit* txtCountry;
    QCheckBox* chkAmt;
    QLineEdit* txtAmt;
    QCheckBox* chkAmtNurWenn;
    QComboBox* cmbAmtMinLen;
    QLabel* label1;

signals:
    // A rule changed: the preview follows when it follows every change.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_vcf;
};
