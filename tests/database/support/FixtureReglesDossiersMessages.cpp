/*
 * Builds a private folder with a temporary database, or joins a first fixture's database over a
 * second connection, then puts nine datasets, the counters and the rules on that connection. Both
 * constructors end in Installer(), which readies each dataset through Preparer() before the rules
 * are made over them. If an earlier step fails, Erreur() holds the reason and nothing is
 * installed, so a test must read it first. The row helpers write through SQL, not through the
 * datasets.
 */
#include "support/FixtureReglesDossiersMessages.h"

#include "database/CompteursIdentifiants.h"
#include "database/SGBD.h"
#include "database/dataset/DialecteSGBD.h"
#include "database/regles/ReglesDossiersMessages.h"

#include <QDir>

const QString FixtureReglesDossiersMessages::Poste = QStringLiteral("PC-TEST-alice");

// The starting folder is noted in the initializer list, before setCurrent() changes it, so that
// the destructor can go back to it. If the folder step fails, m_base and m_sgbd both stay null; if
// the database step fails, only m_sgbd does.
FixtureReglesDossiersMessages::FixtureReglesDossiersMessages(BaseSchemaTemporaire::Genre genre)
    : m_dossierInitial(QDir::currentPath())
{
    const QString application = m_racine.filePath(QStringLiteral("application"));
    if (!m_racine.isValid() || !QDir().mkpath(application) || !QDir::setCurrent(application)) {
        m_erreur = QStringLiteral("no private installation folder");
        return;
    }
    m_basePropre = std::make_unique<BaseSchemaTemporaire>(genre);
    m_base = m_basePropre.get();
    m_erreur = m_base->Erreur();
    if (!m_erreur.isEmpty())
        return;
    m_sgbd = &m_base->sgbd();
    Installer();
}

// Borrows the first fixture's database without owning it: m_basePropre stays null and only the new
// connection in m_sgbdPropre belongs to this object. The current folder is not moved again, so the
// one noted here is the first fixture's.
FixtureReglesDossiersMessages::FixtureReglesDossiersMessages(FixtureReglesDossiersMessages& premier)
    : m_dossierInitial(QDir::currentPath()), m_base(premier.m_base)
{
    m_erreur = premier.Erreur();
    if (!m_erreur.isEmpty())
        return;
    m_sgbdPropre = m_base->NouveauPoste();
    m_sgbd = m_sgbdPropre.get();
    Installer();
}

void FixtureReglesDossiersMessages::Installer()
{
    // Must come before the first Preparer(), which hands this one shared dialect to each dataset.
    m_dialecte = std::make_shared<DialecteSGBD>(*m_sgbd);
    m_compteurs = std::make_unique<CompteursIdentifiants>(*m_sgbd);

    const QStringList cleMessage{QStringLiteral("Indice Message")};
    Preparer(tDossiers, QStringLiteral("Dossiers"), {QStringLiteral("Indice Dossier")});
    Preparer(tDossiersSelect, QStringLiteral("Dossiers"), {QStringLiteral("Indice Dossier")});
    Preparer(tMessages, QStringLiteral("Messages"), cleMessage);
    Preparer(tMessagesSelect, QStringLiteral("Messages"), cleMessage);
    Preparer(tMessagesDossierEnCours, QStringLiteral("Messages"), cleMessage);
    Preparer(tPiecesJointes, QStringLiteral("Attachments"),
             {QStringLiteral("Indice Message"), QStringLiteral("Attachment")});
    Preparer(tObjetsMessages, QStringLiteral("ObjetsMessages"),
             {QStringLiteral("Indice Message"), QStringLiteral("No Objet")});
    Preparer(tParamAppli, QStringLiteral("Parametres"), {QStringLiteral("Poste")});
    Preparer(tCompteurs, QStringLiteral("Compteurs"), {QStringLiteral("Indice Auto")});

    // Made last, once the nine datasets have their SQL and keys and the counters exist, since the
    // rules are built on both.
    m_regles = std::make_unique<ReglesDossiersMessages>(
        *m_sgbd, *m_compteurs,
        DataSetsDossiersMessages{tDossiers, tDossiersSelect, tMessages, tMessagesSelect,
                                 tMessagesDossierEnCours, tPiecesJointes, tObjetsMessages, tParamAppli,
                                 tCompteurs});
    m_regles->Installer();
}

FixtureReglesDossiersMessages::~FixtureReglesDossiersMessages()
{
    // Qt wants no copy of a connection left when it is removed, so each dataset drops its handle
    // before the objects below go.
    for (DataSet* dataset :
         {&tDossiers, &tDossiersSelect, &tMessages, &tMessagesSelect, &tMessagesDossierEnCours,
          &tPiecesJointes, &tObjetsMessages, &tParamAppli, &tCompteurs}) {
        dataset->Close();
        dataset->SetConnection(QSqlDatabase()); // the connection goes with the database
    }
    // From here on, users go before what they use: the rules before the counters, and both before
    // the connection and the database. After a failed construction some pointers are null, and
    // reset() then does nothing.
    m_regles.reset();
    m_compteurs.reset();
    m_dialecte.reset();
    m_sgbdPropre.reset();
    m_basePropre.reset();
    // Leaves the temporary tree before m_racine removes it, which happens after this body; Windows
    // refuses to delete a process's current folder.
    QDir::setCurrent(m_dossierInitial);
}

void FixtureReglesDossiersMessages::Preparer(DataSet& dataset, const QString& table, const QStringList& cles)
{
    dataset.SetConnection(m_sgbd->Connexion());
    dataset.SetDialect(m_dialecte);
    dataset.SetSQL(QStringLiteral("select * from ") + table);
    dataset.SetUpdateTable(table);
    dataset.SetKeyFields(cles);
}

int FixtureReglesDossiersMessages::Compteur(const QString& colonne)
{
    // A null or missing value reads as 0, as QVariant::toInt() gives.
    return Lire(QStringLiteral("select [%1] from Compteurs").arg(colonne)).toInt();
}

void FixtureReglesDossiersMessages::FixerCompteur(const QString& colonne, int valeur)
{
    // There is no where clause: the value goes to every row of Compteurs.
    Executer(QStringLiteral("update Compteurs set [%1] = %2").arg(colonne).arg(valeur));
}

void FixtureReglesDossiersMessages::AjouterDossier(int indice, const QString& nom, bool supprime)
{
    // The two texts go through a single arg() call, which replaces both places in one pass. A
    // folder named "Promo %3" thus keeps its "%3", where chained calls would put the Deleted value
    // into the name.
    Executer(QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier, Deleted) values (%1, %2, %3)")
                 .arg(indice)
                 .arg(m_base->sgbd().FormaterTexteSQL(nom), m_base->sgbd().FormaterBooleenSQL(supprime)));
}

void FixtureReglesDossiersMessages::AjouterMessage(int indice, int indiceDossier, const QString& nom,
                                                   bool supprime)
{
    Executer(QStringLiteral("insert into Messages ([Indice Message], [Indice Dossier], Message, Deleted, "
                            "[Chemin Msg HTML], [Chemin Msg TXT]) values (%1, %2, %3, %4, 'a.html', 'a.txt')")
                 .arg(indice)
                 .arg(indiceDossier)
                 .arg(m_base->sgbd().FormaterTexteSQL(nom), m_base->sgbd().FormaterBooleenSQL(supprime)));
}

void FixtureReglesDossiersMessages::AjouterParametres(const QString& colonnes, const QString& valeurs)
{
    // The separators are added only for non-empty arguments. With "A, B" and "1, 2" the columns
    // become (Poste, A, B); with no argument just (Poste). Both arguments must list the same
    // number of items.
    Executer(QStringLiteral("insert into Parametres (Poste%1) values (%2%3)")
                 .arg(colonnes.isEmpty() ? QString() : QStringLiteral(", ") + colonnes,
                      m_base->sgbd().FormaterTexteSQL(Poste),
                      valeurs.isEmpty() ? QString() : QStringLiteral(", ") + valeurs));
}

void FixtureReglesDossiersMessages::AjouterPieceJointe(int indiceMessage, const QString& chemin)
{
    Executer(QStringLiteral("insert into Attachments ([Indice Message], Attachment) values (%1, %2)")
                 .arg(indiceMessage)
                 .arg(m_base->sgbd().FormaterTexteSQL(chemin)));
}

bool FixtureReglesDossiersMessages::ChoisirDossier(int indiceDossier)
{
    // The dataset stays open even when the folder is not found.
    tDossiersSelect.Open();
    return tDossiersSelect.Locate(QStringLiteral("Indice Dossier"), indiceDossier);
}
