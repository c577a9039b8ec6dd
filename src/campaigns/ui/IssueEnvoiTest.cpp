/*
 * Warns the user in a box when a test campaign launched from the program ends with nothing sent or
 * with failures. A launch notice flagged as a test puts the campaign's index in m_attendues, and
 * the first one connects to the resets of the history dataset. A reset queues one pass, which
 * reads each awaited campaign's status and counts from Ent_Suivis, drops those that ended or
 * vanished, and reports a finished one if its counts call for it. Once none is awaited the
 * connection is cut, and the next test makes a new one.
 */
#include "campaigns/ui/IssueEnvoiTest.h"

#include "campaigns/ui/AnnonceLancements.h"
#include "core/BoiteMessage.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "database/dataset/DataSet.h"

#include <QAbstractItemModel>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(journalIssueTest, "email.envoi.test")

// Enough to see why; the log keeps the rest.
constexpr int RaisonsMontrees = 10;
} // namespace

IssueEnvoiTest::IssueEnvoiTest(QObject* parent) : QObject(parent)
{
    connect(&AnnonceLancements::Instance(), &AnnonceLancements::lancee, this,
            [this](int indiceSuivi, bool test) {
                if (test)
                    Attendre(indiceSuivi);
            });
}

void IssueEnvoiTest::Attendre(int indiceSuivi)
{
    // A campaign announced twice is awaited once, so it gets a single box.
    if (!dmProg || m_attendues.contains(indiceSuivi))
        return;
    if (!m_rafraichissement)
        // Once the refresh is over: the grids hear of it first, and a box inside it would come
        // while they still show the old rows.
        m_rafraichissement = connect(&dmProg->tEntSuiviEnvoye, &DataSet::rowsReset, this, [this] {
            // Several resets before the event loop runs the queued call lead to one pass.
            if (m_examenPrevu)
                return;
            m_examenPrevu = true;
            QMetaObject::invokeMethod(this, &IssueEnvoiTest::Examiner, Qt::QueuedConnection);
        });
    m_attendues << indiceSuivi;
}

QString IssueEnvoiTest::Texte(int envoyes, int echecs, const QStringList& raisons)
{
    // Zero sent and zero failed is still told, as "sent nothing"; 3 sent and 0 failed gives no
    // text.
    if (envoyes > 0 && echecs == 0)
        return {};
    QString texte =
        (envoyes == 0 ? QStringLiteral("The test send sent nothing: %1 sent, %2 failed.")
                      : QStringLiteral("The test send failed for some addresses: %1 sent, %2 failed."))
            .arg(envoyes)
            .arg(echecs);
    if (!raisons.isEmpty())
        texte += QStringLiteral("\n\n") + raisons.join(QLatin1Char('\n'));
    texte += QStringLiteral("\n\nThe Log tab of the sending page keeps what the sending client did.");
    return texte;
}

QStringList IssueEnvoiTest::Raisons(int indiceSuivi) const
{
    QStringList raisons;
    if (!m_journal)
        return raisons;
    // The colon ends the number, so campaign 1 does not pick up the lines of campaign 12.
    const QString debut = QStringLiteral("Campaign %1: ").arg(indiceSuivi);
    const QString envoi = debut + QStringLiteral("sending");
    for (int ligne = 0; ligne < m_journal->rowCount() && raisons.size() < RaisonsMontrees; ++ligne) {
        const QString texte = m_journal->index(ligne, 0).data().toString();
        // For campaign 12, "Campaign 12: mailbox full" gives "mailbox full", while "Campaign 12:
        // sending" is progress and is skipped. Text before the prefix is cut off too.
        const qsizetype position = texte.indexOf(debut);
        if (position >= 0 && texte.indexOf(envoi) != position)
            raisons << texte.mid(position + debut.size());
    }
    return raisons;
}

void IssueEnvoiTest::Examiner()
{
    // Cleared first, so a reset that comes during this pass can queue another.
    m_examenPrevu = false;
    if (!sgbd)
        return;
    // Goes through a copy, because ended campaigns are removed from m_attendues on the way.
    for (const int indiceSuivi : QList<int>(m_attendues)) {
        bool existe = false;
        int statut = 0;
        int envoyes = 0;
        int echecs = 0;
        try {
            RequeteLiberee ligne(sgbd->OuvrirRequeteFormat(
                QStringLiteral(
                    "select Status, [Nb Sent], [Nb Err] from Ent_Suivis where [Indice Suivi] = %d"),
                indiceSuivi));
            existe = !ligne->Eof();
            if (existe) {
                statut = ligne->Valeur(QStringLiteral("Status")).toInt();
                envoyes = ligne->Valeur(QStringLiteral("Nb Sent")).toInt();
                echecs = ligne->Valeur(QStringLiteral("Nb Err")).toInt();
            }
        } catch (const ErreurBaseDeDonnees& erreur) {
            // The next refresh looks again.
            qCWarning(journalIssueTest).noquote()
                << "Outcome of test campaign" << indiceSuivi << ":" << erreur.Message();
            continue;
        }
        // Queued statuses include negative ones ("Transfert waiting").
        if (existe && !EstStatutHistorique(statut))
            continue;
        // Removed before its box opens, so a pass run while the box is up does not start on this
        // campaign again.
        m_attendues.removeOne(indiceSuivi);
        // Deleted meanwhile, or cancelled: the user's own doing.
        if (!existe || statut != StatutCampagneTerminee)
            continue;
        if (const QString texte = Texte(envoyes, echecs, Raisons(indiceSuivi)); !texte.isEmpty())
            boiteMessage().avertissement(texte);
    }
    if (m_attendues.isEmpty()) {
        // The handle is emptied as well, since Attendre connects again only when it finds none.
        disconnect(m_rafraichissement);
        m_rafraichissement = {};
    }
}
