/*
 * Runs the wait notice as a child process: Montrer passes the text and the frame on its command
 * line, Changer sends later texts to its standard input, and Masquer ends it. A set m_processus
 * means that a notice was started, which is what the other methods test. Only the frame is shared
 * with another thread, under its own mutex.
 */
#include "shell/AvisAttenteProcessus.h"

#include "shell/FenetreAttenteServeur.h"

#include <QCoreApplication>
#include <QProcess>

AvisAttenteProcessus::AvisAttenteProcessus(QString programme)
    : m_programme(programme.isEmpty()
                      ? QCoreApplication::applicationDirPath() + u'/' + QLatin1String(NomProgramme)
                      : std::move(programme))
{
}

AvisAttenteProcessus::~AvisAttenteProcessus()
{
    Masquer();
}

void AvisAttenteProcessus::Montrer(const QString& texte)
{
    Masquer();
    m_processus = std::make_unique<QProcess>();
    m_processus->setProcessChannelMode(QProcess::ForwardedChannels);
    QRect cadre;
    {
        // The lock covers the copy alone, so DefinirCadre never holds up the window's thread
        // during the start below.
        const std::lock_guard verrou(m_verrouCadre);
        cadre = m_cadre;
    }
    m_processus->start(m_programme, {texte, FenetreAttenteServeur::TexteCadre(cadre)});
    // Without the notice the wait goes on all the same; the log says why it did not show.
    if (!m_processus->waitForStarted(5000)) {
        qWarning("The notice of a wait for the database server could not be shown: %s",
                 qUtf8Printable(m_processus->errorString()));
        m_processus.reset();
    }
}

void AvisAttenteProcessus::Masquer()
{
    if (!m_processus)
        return;
    m_processus->terminate();
    // A notice still running after five seconds is killed, and the second wait lets QProcess see
    // its end before it is destroyed.
    if (!m_processus->waitForFinished(5000)) {
        m_processus->kill();
        m_processus->waitForFinished(5000);
    }
    m_processus.reset();
}

void AvisAttenteProcessus::Changer(const QString& texte)
{
    if (!m_processus) {
        Montrer(texte);
        return;
    }
    // This thread runs no event loop: the line is written out before returning.
    m_processus->write(FenetreAttenteServeur::LigneTexte(texte));
    // Stops once all is written, or at the first wait that fails.
    while (m_processus->bytesToWrite() > 0 && m_processus->waitForBytesWritten(5000)) {
    }
}

qint64 AvisAttenteProcessus::Processus() const
{
    return m_processus ? m_processus->processId() : 0;
}

void AvisAttenteProcessus::DefinirCadre(const QRect& cadre)
{
    const std::lock_guard verrou(m_verrouCadre);
    m_cadre = cadre;
}
