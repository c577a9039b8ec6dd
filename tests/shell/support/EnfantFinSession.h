#pragma once

#include "shell/support/CadreTest.h"

#include "core/BoiteMessage.h"
#include "core/InitialisationApplication.h"
#include "core/VarGlob.h"
#include "database/ObservateurTableDestinataires.h"
#include "database/SGBD.h"
#include "database/TdmProg.h"
#include "shell/ApplicationEmail.h"
#include "shell/BoiteMessageGui.h"
#include "shell/MessageOuvert.h"
#include "shell/ServicesApplication.h"
#include "shell/SignauxFin.h"
#include "shell/TfApplication.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

// The desktop session's end tried on a child process: the test program started again as the
// window the program wires (its end signals, real boxes), which says on its output, a line at a
// time, what a user would see; the test waits for a line, never for a time, then sends the signal.

// A line of the child's output, written at once.
inline void DireEnfant(const QString& ligne)
{
    std::printf("%s\n", qPrintable(QString(ligne).replace(QLatin1Char('\n'), QLatin1Char('|'))));
    std::fflush(stdout);
}

inline QStringList LignesEnfant(const QByteArray& sortie)
{
    return QString::fromLocal8Bit(sortie).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The child's side: the window over the installation `racine` with the pages `pages` adds (the
// others empty), `filtre` watching every object's events, `demarre` run once the start-up is over.
// Returns the loop's exit code; 1 when the data module refused to start.
inline int ExecuterEnfantFinSession(int argc, char* argv[], const QString& racine, QObject& filtre,
                                    const std::function<void(TfApplication&, TdmProg&)>& pages,
                                    const std::function<void(TfApplication&, TdmProg&)>& demarre,
                                    const std::function<void(TdmProg&)>& avantFin = {})
{
    ApplicationEmail application(argc, argv);
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
    application.installEventFilter(&filtre);
    InitialisationApplication& initialisation = initialisationApplication();
    EnregistrerInitialisationVarGlob(initialisation);
    EnregistrerInitialisationDataModule(initialisation);
    initialisation.Initialiser();
    OptionsDataModule options;
    options.dossierProgramme = racine + QStringLiteral("/application");
    options.dossierExecution = racine + QStringLiteral("/run");
    auto module = std::make_unique<TdmProg>(nullptr, options);
    if (!module->Demarre())
        return 1;
    auto fenetre = std::make_unique<TfApplication>(std::make_unique<ServicesApplication>());
    InscrirePagesVides(*fenetre);
    if (pages)
        pages(*fenetre, *module);
    auto finSession = BrancherFinSession(*fenetre, *module);
    QObject::connect(fenetre.get(), &TfApplication::demarrageTermine, fenetre.get(),
                     [&fenetre, &module, &demarre] { demarre(*fenetre, *module); });
    fenetre->show();
    const int code = QApplication::exec();
    finSession.reset();
    fenetre.reset();
    if (avantFin)
        avantFin(*module);
    module.reset();
    initialisation.Terminer();
    return code;
}

// The child's side: `action` runs once the test writes a line to its input (Ecrire), on the
// window's thread, as the user's next move after something the test did meanwhile.
inline void EcouterParent(QObject& proprietaire, std::function<void()> action)
{
    auto* entree = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &proprietaire);
    QObject::connect(entree, &QSocketNotifier::activated, entree, [entree, action = std::move(action)] {
        char octets[64];
        if (::read(STDIN_FILENO, octets, sizeof octets) <= 0)
            return;
        entree->setEnabled(false);
        entree->deleteLater();
        action();
    });
}

// Message 1 of folder 4 current, its recipients opened as the message page opens them.
inline void ChoisirMessageEnfant(TdmProg& module, ObservateurTableDestinataires& observateur)
{
    module.tDossiers.Refresh();
    module.tDossiers.Locate(QStringLiteral("Indice Dossier"), 4);
    module.tMessages.Refresh();
    module.tMessages.Locate(QStringLiteral("Indice Message"), 1);
    varGlob().IndiceDossier = 4;
    varGlob().IndiceMessage = 1;
    module.DefinirObservateurTableDestinataires(&observateur);
    module.ChangerTableDestinataires({}, {});
}

// Message 1 of folder 4 "Clients" open on the recipient page, `nombre` recipients in its list, as
// the message page leaves them (`observateur` does its part): every seventh address has no domain.
inline void OuvrirMessageEnfant(TdmProg& module, TfApplication& fenetre,
                                ObservateurTableDestinataires& observateur, int nombre)
{
    sgbd->ExecuterRequete(
        QStringLiteral("insert into Dossiers ([Indice Dossier], Dossier) values (4, 'Clients')"));
    sgbd->ExecuterRequete(QStringLiteral(
        "insert into Messages ([Indice Message], [Indice Dossier], Message) values (1, 4, 'Spring offer')"));
    ChoisirMessageEnfant(module, observateur);
    if (nombre > 0)
        sgbd->ExecuterRequete(
            QStringLiteral(
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                "insert into Destinataires1 ([Indice Auto], [Indice Message], [Indice Import], Email, "
                "Domaine) select i, 1, -1, 'user' || i || case when i % 7 = 0 then '' else '@ex.fr' end, "
                "'ex.fr' from n")
                .arg(nombre));
    module.ChangerTableDestinataires({}, {});
    module.RouvrirFiltresDestinataires();
    fenetre.MessageCourant().DefinirCharge(true);
    fenetre.AllerALaPage(TfApplication::PageDestinataires);
}

// The test's side: the child started in a process group of its own (whatever it leaves is ended
// with it, killed if the test stops first), its output read as it comes, its log (stderr) kept.
class EnfantFinSession
{
public:
    static constexpr int AttenteMs = 120000;

    EnfantFinSession(const QProcessEnvironment& environnement, const QStringList& arguments)
    {
        m_enfant.setProcessEnvironment(environnement);
        m_enfant.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_enfant.start(QCoreApplication::applicationFilePath(), arguments);
    }
    ~EnfantFinSession()
    {
        if (m_enfant.state() != QProcess::NotRunning) {
            ::kill(-Groupe(), SIGKILL);
            m_enfant.waitForFinished(AttenteMs);
        }
        if (QTest::currentTestFailed())
            qWarning("The child said:\n%s\nIts log:\n%s", m_sortie.constData(),
                     (m_journal + m_enfant.readAllStandardError()).constData());
    }
    EnfantFinSession(const EnfantFinSession&) = delete;
    EnfantFinSession& operator=(const EnfantFinSession&) = delete;

    bool Demarre() { return m_enfant.waitForStarted(); }
    // A line to the child's input, which it reads as the word to go on (EcouterParent).
    bool Ecrire(const QByteArray& ligne)
    {
        return m_enfant.write(ligne + '\n') == ligne.size() + 1 && m_enfant.waitForBytesWritten(AttenteMs);
    }
    // Reads until the child says `ligne` (false when it ended or stayed silent meanwhile).
    bool Attendre(const QString& ligne)
    {
        const QDeadlineTimer limite(AttenteMs);
        while (!Lignes().contains(ligne) && m_enfant.waitForReadyRead(int(limite.remainingTime())))
            m_sortie += m_enfant.readAllStandardOutput();
        return Lignes().contains(ligne);
    }
    // Sends `signal` to the child's group and waits for its end: false when it did not end.
    bool Terminer(int signal = SIGTERM)
    {
        m_avant = Lignes().size();
        QElapsedTimer chrono;
        chrono.start();
        if (::kill(-Groupe(), signal) != 0 || !m_enfant.waitForFinished(AttenteMs))
            return false;
        m_dureeFinMs = chrono.elapsed();
        m_sortie += m_enfant.readAllStandardOutput();
        m_journal += m_enfant.readAllStandardError();
        return true;
    }

    QStringList Lignes() const { return LignesEnfant(m_sortie); }
    // What it said after the signal.
    QStringList LignesApres() const { return Lignes().mid(m_avant); }
    QStringList Journal() const { return LignesEnfant(m_journal); }
    qint64 DureeFinMs() const { return m_dureeFinMs; }
    QProcess::ExitStatus Sortie() const { return m_enfant.exitStatus(); }
    int Code() const { return m_enfant.exitCode(); }

private:
    pid_t Groupe() const { return static_cast<pid_t>(m_enfant.processId()); }

    QProcess m_enfant;
    QByteArray m_sortie;
    QByteArray m_journal;
    qsizetype m_avant = 0;
    qint64 m_dureeFinMs = -1;
};
