#pragma once

#include "support/BaseDeTest.h"

#include <QObject>

// The recipient-library cases (verification, deletion by category, domain fill, last import,
// filtered delete-all), one table of cases for every kind: a suite derives from it and names the
// kind.
class CasDestinataires : public QObject
{
    Q_OBJECT

protected:
    virtual BaseDeTest::Genre genre() const = 0;

private Q_SLOTS:
    // The scan fixture gives exactly the expected problem rows, with duplicates allowed and not.
    void scanDuJeu_data();
    void scanDuJeu();
    // The message's filter rules narrow the scan.
    void scanFiltre();
    // More addresses than a page: null addresses over a whole page, duplicate pairs on both sides
    // of a page's end; every row seen once, the duplicates found in address order.
    void scanParPages();
    // The remove lists, hard bounces and excluded domains over more than a page of recipients:
    // matches on a page's first address, on both sides of a page's end, on the last address, in another
    // folder's list, with and without a filter rule; every match found once and no other.
    void scanListesParPages_data();
    void scanListesParPages();
    // A used mandatory column left empty makes a recipient incomplete (campaign check form).
    void scanIncomplets();
    // Every kind of problem on one recipient and in pairs: one row each, with all its flags, its
    // address lower-cased by the program; addresses that differ only in accents or a trailing space
    // are no duplicates on any kind.
    void scanDrapeauxReunis();
    // A stop during one of the scan's statements: the scan ends there, the statements after it
    // never run and the rows written before it stay.
    void arretPendantLeScan_data();
    void arretPendantLeScan();
    // Deletion by category removes only the recipients this workstation flagged, then the rescan.
    void suppressionParCategorie();
    void suppressionParTranchesDeCles();
    void arretPendantUneTrancheFinie();
    // The rescan after a deletion flags the recipients of an excluded domain whatever their key.
    void suppressionPuisDomainesExclus_data();
    void suppressionPuisDomainesExclus();
    // The rescan's clean-up of a workstation's previous rows, more than a deletion range of them.
    void nettoyageParTranches_data();
    void nettoyageParTranches();
    // Deleting one problem recipient: the copy of its address left alone loses its duplicate flag
    // (its row too when nothing else is wrong); another workstation's rows stay.
    void suppressionProbleme_data();
    void suppressionProbleme();
    // Two workstations verifying the same message keep their own rows.
    void deuxPostes();
    // The worker thread on its own connection: counts after the run; a database error ends it as
    // failed with the driver's text.
    void tacheVerification();
    void tacheVerificationEchec();
    void progressionHorsDuVerrou();
    // The domain fill: the text after the first "@", "@" alone without one, every row rewritten.
    void remplirDomaines();
    // The last import of a table, with and without a condition; -10 without imported rows.
    void dernierImport();
    // Delete-all under the filter rules (Contain, Do not contain keeping NULL values) and without.
    void suppressionFiltree();
};
