#include "client/ReservationPoste.h"

#include "core/Horloge.h"
#include "core/UtilsAppli.h"
#include "database/ContratClientEnvoi.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/FormatChaine.h"
#include "database/Requete.h"
#include "database/SGBD.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>

#include <sys/stat.h>

namespace {

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks since boot; -1 when gone.
qint64 debutProcessus(qint64 pid)
{
    QFile fichier(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!fichier.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray contenu = fichier.readAll();
    // The name between parentheses may hold blanks: fields are counted after its closing one.
    const qsizetype fin = contenu.lastIndexOf(')');
    if (fin < 0)
        return -1;
    const QList<QByteArray> champs = contenu.mid(fin + 2).split(' ');
    // Field 3 (state) is the first after the name: field 22 is at index 19.
    return champs.size() > 19 ? champs.at(19).toLongLong() : -1;
}

QString identifiantMachine()
{
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (!machine.isEmpty())
        return QString::fromLatin1(machine);
    // Minimal roots and containers may have no machine id: this boot and the host name stand in
    // (another container on the same kernel has another name, so its holders stay unknown).
    const QByteArray demarrage = QSysInfo::bootUniqueId();
    if (demarrage.isEmpty())
        return {};
    QString hote = QHostInfo::localHostName();
    hote.replace(QRegularExpression(QStringLiteral("\\s")), QStringLiteral("_"));
    return QStringLiteral("boot-%1-%2").arg(QString::fromLatin1(demarrage), hote);
}

QString identifiantDemarrage()
{
    return QString::fromLatin1(QSysInfo::bootUniqueId());
}

// The inode of one of this process's namespaces ("pid", "time"); "-" when /proc does not tell.
QString espaceDeNoms(const char* genre)
{
    struct stat etat
    {
    };
    if (::stat((QByteArrayLiteral("/proc/self/ns/") + genre).constData(), &etat) != 0)
        return QStringLiteral("-");
    return QString::number(etat.st_ino);
}

// "... [machine boot pid-namespace time-namespace start token]": what tells this machine's
// processes apart, and whose clocks and process numbers mean the same as here.
const QRegularExpression& formeTechnique()
{
    static const QRegularExpression forme(
        QStringLiteral("pid (\\d+) .*\\[(\\S*) (\\S*) (\\S+) (\\S+) (-?\\d+) [0-9a-f]+\\]$"));
    return forme;
}

} // namespace

ReservationPoste::ReservationPoste(int idNumber, int delaiObservationMs)
    : m_idNumber(idNumber), m_delaiObservationMs(delaiObservationMs)
{
    const qint64 pid = QCoreApplication::applicationPid();
    // The token tells apart two claimants of one process (tests).
    m_description =
        QStringLiteral("%1 pid %2 on %3 since %4 [%5 %6 %7 %8 %9 %10]")
            .arg(QCoreApplication::applicationName().left(40))
            .arg(pid)
            .arg(QHostInfo::localHostName().left(60))
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .arg(identifiantMachine(), identifiantDemarrage(), espaceDeNoms("pid"), espaceDeNoms("time"))
            .arg(debutProcessus(pid))
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    m_description = m_description.right(LongueurMaxInfosAvis);
}

QString ReservationPoste::NomLisible(const QString& description)
{
    const qsizetype crochet = description.lastIndexOf(QLatin1String(" ["));
    return crochet < 0 ? description : description.left(crochet);
}

qint64 ReservationPoste::SecondesHorloge()
{
    return Horloge::Courante().MaintenantMs() / 1000;
}

ReservationPoste::EtatDetenteur ReservationPoste::Etat(const QString& description, qint64 battementS,
                                                       int delaiObservationMs, qint64* observationMs)
{
    if (observationMs)
        *observationMs = delaiObservationMs;
    const QRegularExpressionMatch m = formeTechnique().match(description);
    if (!m.hasMatch() || m.captured(2).isEmpty() || m.captured(2) != identifiantMachine())
        return EtatDetenteur::Inconnu;
    // Another boot of this machine: every process of the earlier one has ended.
    if (m.captured(3) != identifiantDemarrage())
        return EtatDetenteur::Disparu;
    // Its beat's clock is this one: how long ago it beat is known (its second was cut: it may
    // have beaten up to a second later).
    const bool memeHorloge = m.captured(5) != QLatin1String("-") && m.captured(5) == espaceDeNoms("time");
    const qint64 ageMs = Horloge::Courante().MaintenantMs() - (battementS + 1) * 1000;
    if (memeHorloge) {
        if (ageMs >= delaiObservationMs)
            return EtatDetenteur::Disparu;
        if (observationMs)
            *observationMs = delaiObservationMs - std::max<qint64>(ageMs, 0);
    }
    // Its process number names another process, or none, in another pid namespace.
    if (m.captured(4) == QLatin1String("-") || m.captured(4) != espaceDeNoms("pid"))
        return EtatDetenteur::Inconnu;
    const qint64 pid = m.captured(1).toLongLong();
    // The start time tells a reused process number apart.
    if (!EstProcessusVivant(pid) || debutProcessus(pid) != m.captured(6).toLongLong())
        return EtatDetenteur::Disparu;
    // A stopped process runs too: only a beat just now says that it works.
    if (memeHorloge && ageMs < 2 * IntervalleBattementMs)
        return EtatDetenteur::Vivant;
    return EtatDetenteur::Inconnu;
}

QList<ReservationPoste::Ligne> ReservationPoste::LireLignes(SGBD& sgbd) const
{
    QList<Ligne> lignes;
    const RequeteLiberee requete = sgbd.OuvrirRequeteFormat(
        QStringLiteral("select IdAuto, Param1, Param2, Infos from DmdInterProcess where Destination=%d and "
                       "IdNumber=%d order by IdAuto"),
        static_cast<int>(DestinationReservationClient), m_idNumber);
    for (; !requete->Eof(); requete->Suivant())
        lignes.append({requete->Valeur(0).toInt(), requete->Valeur(1).toInt(),
                       requete->Valeur(2).toLongLong(), requete->Texte(3)});
    return lignes;
}

void ReservationPoste::Inserer(SGBD& sgbd)
{
    sgbd.ExecuterRequeteFormat(
        QStringLiteral("insert into DmdInterProcess (IdNumber,Dmd,Param1,Param2,"
                       "Destination,Infos,[Date]) values (%d,0,0,%d,%d,%s,%s)"),
        m_idNumber, static_cast<int>(SecondesHorloge()), static_cast<int>(DestinationReservationClient),
        sgbd.FormaterTexteSQL(m_description), sgbd.FormaterDateHeureSQL(QDateTime::currentDateTime()));
}

bool ReservationPoste::Reprendre(SGBD& sgbd, const Ligne& ligne)
{
    const qint64 debut = Horloge::Courante().MaintenantMs();
    if (sgbd.ExecuterRequeteFormat(
            QStringLiteral("update DmdInterProcess set Infos=%s, Param1=0, Param2=%d, [Date]=%s where "
                           "IdAuto=%d and Param1=%d and Infos=%s"),
            sgbd.FormaterTexteSQL(m_description), static_cast<int>(debut / 1000),
            sgbd.FormaterDateHeureSQL(QDateTime::currentDateTime()), ligne.idAuto, ligne.battements,
            sgbd.FormaterTexteSQL(ligne.infos)) != 1)
        return false;
    m_idAuto = ligne.idAuto;
    m_precedent = ligne.infos;
    BattementValide(debut);
    return true;
}

bool ReservationPoste::DetenteurBat(SGBD& sgbd, const Ligne& ligne, qint64 observationMs,
                                    const std::atomic_bool* arret, bool* arrete)
{
    // On the clock seam: tests move the time instead of waiting out the watch.
    const Horloge& horloge = Horloge::Courante();
    const qint64 debut = horloge.MaintenantMs();
    const auto arreter = [arret] { return arret && arret->load(); };
    while (horloge.MaintenantMs() - debut < observationMs) {
        if (arreter() || !horloge.Dormir(200, arreter)) {
            *arrete = true;
            return true;
        }
        const QList<Ligne> lignes = LireLignes(sgbd);
        const auto meme = std::find_if(lignes.cbegin(), lignes.cend(),
                                       [&](const Ligne& l) { return l.idAuto == ligne.idAuto; });
        if (meme == lignes.cend() || meme->battements != ligne.battements || meme->infos != ligne.infos)
            return true;
    }
    return false;
}

ReservationPoste::Issue ReservationPoste::Prendre(SGBD& sgbd, QString* detenteur,
                                                  const std::atomic_bool* arret)
{
    bool insere = false;
    for (int tour = 0; tour < 50; ++tour) {
        const qint64 debut = Horloge::Courante().MaintenantMs();
        const QList<Ligne> lignes = LireLignes(sgbd);
        if (lignes.isEmpty()) {
            Inserer(sgbd);
            insere = true;
            continue;
        }
        const Ligne& premiere = lignes.first();
        if (premiere.infos == m_description) {
            m_idAuto = premiere.idAuto;
            BattementValide(debut);
            return Issue::Prise;
        }
        // Of two rows inserted together the first counts: the other claimant gives its row up.
        if (insere) {
            sgbd.ExecuterRequeteFormat(
                QStringLiteral(
                    "delete from DmdInterProcess where Destination=%d and IdNumber=%d and Infos=%s"),
                static_cast<int>(DestinationReservationClient), m_idNumber,
                sgbd.FormaterTexteSQL(m_description));
            insere = false;
        }
        qint64 observation = 0;
        const EtatDetenteur etat = Etat(premiere.infos, premiere.horloge, m_delaiObservationMs, &observation);
        bool vivant = etat == EtatDetenteur::Vivant;
        if (etat == EtatDetenteur::Inconnu) {
            bool arrete = false;
            vivant = DetenteurBat(sgbd, premiere, observation, arret, &arrete);
            if (arrete)
                return Issue::Abandon;
        }
        if (vivant) {
            // The row may have changed hands meanwhile: the holder named is the one there now.
            const QList<Ligne> maintenant = LireLignes(sgbd);
            if (maintenant.isEmpty())
                continue;
            if (detenteur)
                *detenteur = maintenant.first().infos;
            return Issue::Occupee;
        }
        if (Reprendre(sgbd, premiere))
            return Issue::Prise;
    }
    throw ErreurBaseDeDonnees(QStringLiteral("The claim on the workstation could not be settled."));
}

QString ReservationPoste::RequeteBattement(const SGBD& sgbd, qint64* debutMs) const
{
    const qint64 debut = Horloge::Courante().MaintenantMs();
    if (debutMs)
        *debutMs = debut;
    return FormaterChaine(
        QStringLiteral("update DmdInterProcess set Param1=Param1+1, Param2=%d, [Date]=%s where IdAuto=%d and "
                       "Infos=%s"),
        {ArgumentFormat(static_cast<int>(debut / 1000)),
         ArgumentFormat(sgbd.FormaterDateHeureSQL(QDateTime::currentDateTime())), ArgumentFormat(m_idAuto),
         ArgumentFormat(sgbd.FormaterTexteSQL(m_description))});
}

void ReservationPoste::BattementValide(qint64 debutMs)
{
    // Beats of two threads may end out of order: the lease only moves on.
    qint64 avant = m_dernierBattementMs.load();
    while (avant < debutMs && !m_dernierBattementMs.compare_exchange_weak(avant, debutMs)) {
    }
}

bool ReservationPoste::BailValide() const
{
    const qint64 dernier = m_dernierBattementMs.load();
    return dernier >= 0 && Horloge::Courante().MaintenantMs() - dernier < DureeBailMs;
}

void ReservationPoste::NommerDetenteur(SGBD& sgbd, QString* detenteur) const
{
    if (!detenteur)
        return;
    const QList<Ligne> lignes = LireLignes(sgbd);
    *detenteur = lignes.isEmpty() ? QString() : lignes.first().infos;
}

bool ReservationPoste::Battre(SGBD& sgbd, QString* detenteur)
{
    qint64 debut = 0;
    if (m_idAuto != 0 && sgbd.ExecuterRequete(RequeteBattement(sgbd, &debut)) == 1) {
        BattementValide(debut);
        return true;
    }
    NommerDetenteur(sgbd, detenteur);
    return false;
}

bool ReservationPoste::Confirmer(SGBD& sgbd, QString* detenteur)
{
    if (!BailValide())
        return Battre(sgbd, detenteur);
    int tenue = 0;
    sgbd.LireEntierFormat(tenue,
                          QStringLiteral("select count(*) from DmdInterProcess where IdAuto=%d and Infos=%s"),
                          m_idAuto, sgbd.FormaterTexteSQL(m_description));
    if (tenue == 1)
        return true;
    NommerDetenteur(sgbd, detenteur);
    return false;
}

void ReservationPoste::Liberer(SGBD& sgbd)
{
    if (m_idAuto == 0)
        return;
    sgbd.ExecuterRequeteFormat(QStringLiteral("delete from DmdInterProcess where IdAuto=%d and Infos=%s"),
                               m_idAuto, sgbd.FormaterTexteSQL(m_description));
    m_idAuto = 0;
}
