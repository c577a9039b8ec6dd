#pragma once

#include "core/VarGlob.h"
#include "database/VerrousAppli.h"
#include "support/BaseSchemaTemporaire.h"

#include <QObject>

#include <memory>

// Workstation locks, one table of cases for every kind: a suite derives from it and names the kind.
// These cases hold on every kind (the sending-list refusals, the questions, the clean-ups, the
// holder's texts); the takes and releases write only on the multi-user kinds, so the cases of
// writing or not writing a lock stay in the suite of their kind. No case may show a box: the
// refusals are read from Refus().
class CasVerrousAppli : public QObject
{
    Q_OBJECT

protected:
    static const QString DansListeEnvoi;

    virtual BaseSchemaTemporaire::Genre genre() const = 0;
    // The suite's own workstations, made after each case's rows and freed before the database.
    virtual void PreparerPostes() {}
    virtual void LibererPostes() {}

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void verrouGeneralRefuseSiEnvoiPose_data();
    void verrouGeneralRefuseSiEnvoiPose();
    void destructeurEffaceSeulementSesVerrousMessage_data();
    void destructeurEffaceSeulementSesVerrousMessage();
    void libererTousVerrous();
    void questionsListeEnvoi_data();
    void questionsListeEnvoi();
    void destinataireEnAttenteEnvoi_data();
    void destinataireEnAttenteEnvoi();
    void destinataireSansChampsRequis();
    void campagnesDeLUtilisateur_data();
    void campagnesDeLUtilisateur();
    void etatVerrousGeneraux();
    void etatVerrousMessage();
    void detenteurVerrouMessage_data();
    void detenteurVerrouMessage();
    void detenteurVerrouGeneral_data();
    void detenteurVerrouGeneral();
    void verrouCompteursActifPendantLaVieDeLObjet();

protected:
    std::unique_ptr<VerrousAppli> creerVerrous(const QString& utilisateur = QStringLiteral("alice"));
    QString texteMessage(int indiceMessage, const QString& colonne);
    QString texteGeneral(const QString& colonne);

    std::unique_ptr<BaseSchemaTemporaire> m_base;
    std::unique_ptr<VarGlob> m_etat;
};
