/*
 * Builds the workstation in order: global state, installation, data module, then rows written
 * straight into its database with SQL. A failure returns early and leaves what was already made in
 * the members until Fermer or destruction.
 */
#include "PosteCampagneTest.h"

#include "core/VarGlob.h"
#include "database/SGBD.h"
#include "database/dataset/DataSet.h"

#include <QFile>

bool PosteCampagneTest::Preparer(const QByteArray& corpsHtml, const std::function<void()>& avantDestinataires)
{
    // A new VarGlob drops values left by an earlier test; the indices set here match the rows with
    // key 1 inserted below.
    VarGlob::Installer(std::make_unique<VarGlob>());
    varGlob().NomUtilisateur = QStringLiteral("alice");
    varGlob().IndiceMessage = 1;
    varGlob().IndiceDossier = 1;
    varGlob().DefinirIndicePoste(1);
    varGlob().ServeurSuiviParDefaut = true;
    m_installation = std::make_unique<Installation>();
    m_module = std::make_unique<TdmProg>(nullptr, m_installation->options());
    if (!m_module->Demarre())
        return false;
    const QString html = m_installation->chemin(QStringLiteral("msg.html"));
    QFile fichier(html);
    // A short write also returns false, so false does not always mean the module failed to start.
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(corpsHtml) != corpsHtml.size())
        return false;
    fichier.close();
    sgbd->ExecuterRequeteFormat(
        QStringLiteral("insert into Messages ([Indice Message],[Indice Dossier],Message,"
                       "Titre,[Msg HTML],[Chemin Msg HTML],[Msg TXT]) values "
                       "(1,1,'News','Our news',%s,%s,%s)"),
        sgbd->FormaterBooleenSQL(true), sgbd->FormaterTexteSQL(html), sgbd->FormaterBooleenSQL(false));
    if (avantDestinataires)
        avantDestinataires();
    dmProg->SynchroniserTableDestinataires(1, dmProg->sqlConnectionTachePrincipale, false);
    sgbd->ExecuterRequete(QStringLiteral("insert into Destinataires1 ([Indice Auto],[Indice Message],Email) "
                                         "values (1,1,'ana@shop.test')"));
    // Leaves one settings row, whose IndicePoste 1 matches DefinirIndicePoste(1) above.
    sgbd->ExecuterRequete(QStringLiteral("delete from Parametres"));
    sgbd->ExecuterRequete(QStringLiteral("insert into Parametres (IndicePoste,Poste,Smtp,[Email CVL]) "
                                         "values (1,'PC-alice','127.0.0.1','b@x.test')"));
    sgbd->ExecuterRequete(QStringLiteral("update ParamsGenerauxAppli set URLTrackingServer='http://t.test'"));
    // Opened after the SQL above, so that they read the values it wrote.
    for (DataSet* d : {&dmProg->tParamAppli, &dmProg->tParamsGenerauxAppli, &dmProg->tCompteurs})
        d->Open();
    return true;
}

void PosteCampagneTest::Fermer()
{
    // The module was built from the installation's options, so it goes first.
    m_module.reset();
    m_installation.reset();
}
