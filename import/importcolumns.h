#pragma once
// Which file column feeds which preview column: the candidates tried for each choice box,
// the fixed column names of phone book backups, and the choice among candidates.

#include <QString>
#include <QStringList>

namespace ImportColumns {

inline const QString kNotUsed = QStringLiteral("<nicht verwenden>");

// Built-in candidates, "|"-separated, for cmbCsvField(0..2) and cmbCsvFieldVCF(0..6).
QString DefaultCandidatesPb(int index);
QString DefaultCandidatesVcf(int index);
// Whether the choice box offers "<nicht verwenden>".
bool HasNotUsedPb(int index);
bool HasNotUsedVcf(int index);
// The first line a backup with this path's extension stands for; "" for other files.
QString FixedHeader(const QString& path, bool vcf);

// The position of the earliest candidate that `entries` holds (letter case ignored); -1
// when none. Empty candidates match nothing.
int SelectFromCandidates(const QStringList& entries, const QString& candidates);

} // namespace ImportColumns
