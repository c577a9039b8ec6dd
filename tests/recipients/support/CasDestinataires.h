#pragma once

#include "support/BaseDeTest.h"

// The recipient-library cases, run on each kind by its suite (SQLite, MariaDB).
namespace CasDestinataires {

// The scan fixture gives exactly the expected problem rows, with duplicates allowed and not.
void ScanDuJeu(BaseDeTest::Genre genre, bool doublonsAutorises);
// The message's filter rules narrow the scan.
void ScanFiltre(BaseDeTest::Genre genre);
// A used mandatory column left empty makes a recipient incomplete (campaign check form).
void ScanIncomplets(BaseDeTest::Genre genre);
// Deletion by category removes only the recipients this workstation flagged, then the rescan.
void SuppressionParCategorie(BaseDeTest::Genre genre);
// Two workstations verifying the same message keep their own rows.
void DeuxPostes(BaseDeTest::Genre genre);
// The worker thread on its own connection: counts after the run; a database error ends it as
// failed with the driver's text.
void TacheVerification(BaseDeTest::Genre genre);
void TacheVerificationEchec(BaseDeTest::Genre genre);
// The domain fill: the text after the first "@", "@" alone without one, every row rewritten.
void RemplirDomaines(BaseDeTest::Genre genre);
// The last import of a table, with and without a condition; -10 without imported rows.
void DernierImport(BaseDeTest::Genre genre);
// Delete-all under the filter rules (Contain, Do not contain keeping NULL values) and without.
void SuppressionFiltree(BaseDeTest::Genre genre);

} // namespace CasDestinataires
