#pragma once

#include "support/ProgrammeTest.h"

#include <QObject>
#include <QString>

// The reports of the tracking page on one database kind: a suite derives from it and names the
// kind. The data module, the templates of resources/reports and a campaign of
// 10^4 recipients are made once for the suite.
class CasRapports : public QObject
{
    Q_OBJECT

protected:
    virtual InstallationClient::Genre Genre() const = 0;
    // Whether this suite saves its pictures under EMAIL_CAPTURES_DIR.
    virtual bool Captures() const { return false; }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void rapportEnPdf_data();
    void rapportEnPdf();
    void conditionsDesCompteurs_data();
    void conditionsDesCompteurs();
    void aucunEnvoi();
    void fonctionsUtilisateur_data();
    void fonctionsUtilisateur();
    void requetesEnLectureSeule();
    void gabaritHostile();
    void gabaritSansFin();
    void fermerPendantLaPreparation();
    void listeParNomsDeFichiers();
    void designerAvecCommutateur();
    void designerRouvreSonGabarit();
    void historiqueEtDetail();

private:
    ProgrammeTest m_programme;
};
