/*
 * Fetches one file from a web server on a worker thread while a modal dialog shows how far it has
 * got. TelechargerFichier builds the dialog, publishes it in fTelechargement and repeats
 * Telecharger until an attempt succeeds or none is left. An attempt checks the connection and the
 * address first, then starts a TacheTelechargement whose signals move the bar and close the
 * dialog. The task is a local object, so the attempt returns only once its thread has ended.
 * Failures come back as a sentence in the caller's IssueTelechargement.
 */
#include "shell/TfTelechargement.h"

#include "shell/ApplicationEmail.h"

#include "core/PassageEntreFils.h"
#include "core/StockRegistre.h"
#include "core/Utils.h"
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"
#include "shell/TacheTelechargement.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(journalTelechargements, "email.downloads")

TfTelechargement* fTelechargement = nullptr;

namespace {

// Keeps the replacement connection check in a function-local static, shared by all dialogs. While
// it is empty, Telecharger asks EstConnecteInternet instead.
std::function<bool()>& testConnexion()
{
    static std::function<bool()> test;
    return test;
}

QString raisonEchec(const TacheTelechargement& tache, const QString& cheminDistant, const QString& serveur)
{
    switch (tache.Resultat()) {
    // No sentence for these two: when the attempt did not succeed, Telecharger replaces the empty
    // string with its "cancelled" wording.
    case TacheTelechargement::Issue::Remplace:
    case TacheTelechargement::Issue::EnCours:
        return {};
    case TacheTelechargement::Issue::Empreinte:
        return QStringLiteral("The file %1 does not match the checksum its server publishes: it "
                              "was not installed.")
            .arg(cheminDistant);
    case TacheTelechargement::Issue::NonSecurise:
        return QStringLiteral("The file %1 was not installed: its server must be reached over HTTPS.")
            .arg(cheminDistant);
    case TacheTelechargement::Issue::Incomplet:
        break;
    }
    // The three values go through one arg call, which substitutes them in a single pass, so a "%1"
    // or "%20" inside the path is not taken for a placeholder.
    return QStringLiteral("The file %1 could not be fetched from %2: %3.")
        .arg(cheminDistant, serveur, tache.Erreur());
}

} // namespace

TfTelechargement::TfTelechargement(QWidget* proprietaire)
    : QDialog(proprietaire, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fTelechargement"));
    setModal(true);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setMinimum(0);
    progressBar->setTextVisible(false);
    affNomFichier = new QLabel(this);
    affNomFichier->setObjectName(QStringLiteral("affNomFichier"));
    affProgression = new QLabel(this);
    affProgression->setObjectName(QStringLiteral("affProgression"));
    affProgression->setFont(QFont(QStringLiteral("monospace")));
    bpAnnuler = new EmplacementImage(this);
    bpAnnuler->setObjectName(QStringLiteral("bpAnnuler"));
    bpAnnuler->setFixedSize(84, 26);
    auto* boutons = new QHBoxLayout;
    boutons->addWidget(affProgression);
    boutons->addStretch();
    boutons->addWidget(bpAnnuler);
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(affNomFichier);
    colonne->addWidget(progressBar);
    colonne->addLayout(boutons);
    setMinimumWidth(420);
    ConnecterGarde(bpAnnuler, &EmplacementImage::clic, this, &TfTelechargement::bpAnnulerClick);
}

TfTelechargement::~TfTelechargement()
{
    // Clears the global only while it still names this dialog; destroying another instance leaves
    // the published one alone.
    if (fTelechargement == this)
        fTelechargement = nullptr;
}

void TfTelechargement::DefinirTestConnexion(std::function<bool()> test)
{
    testConnexion() = std::move(test);
}

// Divides before narrowing to int and drops the remainder: 1536000 of 3072000 bytes reads as 1500
// and 3000. Padding to six characters, with the label's fixed-width font, keeps the text from
// shifting as it grows.
QString TfTelechargement::TexteProgression(qint64 position, qint64 annoncee)
{
    return QString::asprintf("%6d Ko / %6d Ko", int(position / 1024), int(annoncee / 1024));
}

void TfTelechargement::showEvent(QShowEvent* evenement)
{
    FormShow();
    QDialog::showEvent(evenement);
}

void TfTelechargement::hideEvent(QHideEvent* evenement)
{
    QDialog::hideEvent(evenement);
    FormHide();
}

void TfTelechargement::FormShow()
{
    progressBar->setValue(0);
    affProgression->clear();
    affNomFichier->setText(m_nomFichier);
    // The same dialog is shown again for a further attempt, so any earlier rollover on the button
    // goes before a new one is attached.
    ListeBoutons.clear();
    ListeBoutons.push_back(std::make_unique<BpRollover>(bpAnnuler, QStringLiteral("Btn_cancel_off"),
                                                        QStringLiteral("Btn_cancel_on")));
}

void TfTelechargement::FormHide()
{
    ListeBoutons.clear();
}

void TfTelechargement::bpAnnulerClick()
{
    // Goes straight to done because reject is overridden to do nothing. This ends exec, after
    // which Telecharger stops the thread.
    done(QDialog::Rejected);
}

bool TfTelechargement::Telecharger(const QString& caption, const QString& serveur,
                                   const QString& cheminDistant, const QString& cheminLocal,
                                   bool verifierEmpreinte, IssueTelechargement* issue)
{
    setWindowTitle(caption);
    const bool connecte = testConnexion() ? testConnexion()() : EstConnecteInternet();
    const QString adresse = AdresseSurServeur(serveur, cheminDistant);
    // When both server and network are missing, the sentence about the server wins. The task is
    // not created in either case.
    if (!connecte || adresse.isEmpty()) {
        if (issue)
            *issue = {TacheTelechargement::Issue::Incomplet,
                      adresse.isEmpty()
                          ? QStringLiteral("The file %1 was not fetched: no update server is set.")
                                .arg(cheminDistant)
                          : QStringLiteral("The file %1 was not fetched: this computer has no "
                                           "network connection.")
                                .arg(cheminDistant)};
        return false;
    }
    // Must be set before exec: showing the dialog runs FormShow, which copies it into the label.
    m_nomFichier = cheminLocal;
    TacheTelechargement tache(adresse, cheminLocal, verifierEmpreinte);
    // The bar counts in int, so an announced 3221225472 bytes gives a maximum of 2147483647.
    connect(&tache, &TacheTelechargement::debutTransfert, this,
            [this](qint64 maximum) { progressBar->setMaximum(int(qMin<qint64>(maximum, INT_MAX))); });
    // QProgressBar ignores a value above its maximum, so the position is capped to it. The text
    // gets the uncapped figures and stays exact once the bar is full.
    connect(&tache, &TacheTelechargement::progression, this, [this](qint64 position, qint64 annoncee) {
        progressBar->setValue(int(qMin<qint64>(position, progressBar->maximum())));
        affProgression->setText(TexteProgression(position, annoncee));
    });
    connect(&tache, &TacheTelechargement::termine, this, [this, &tache] {
        done(tache.Resultat() == TacheTelechargement::Issue::Remplace ? QDialog::Accepted
                                                                      : QDialog::Rejected);
    });
    PassageEntreFils::SuivreFin(tache);
    tache.start();
    // The outcome is kept here, before the wait below: a termine delivered in that local loop
    // calls done again and must not turn a cancel into a success.
    const bool ok = exec() == QDialog::Accepted;
    // Cancel: the transfer breaks at its next progress call. The thread only emits queued
    // signals, so waiting here in a local loop is safe.
    tache.requestInterruption();
    // The second test, made after connecting, covers a thread that ends between the first test and
    // the connection; its finished signal would be missed and the loop would never quit. An end
    // after that is queued and quits the loop once it runs.
    if (!tache.isFinished()) {
        QEventLoop attente;
        connect(&tache, &QThread::finished, &attente, &QEventLoop::quit);
        if (!tache.isFinished())
            attente.exec();
    }
    PassageEntreFils::Attendre(tache);
    hide();
    // Success needs both an accepted dialog and a replaced target. Otherwise raison is never left
    // empty, so callers can show or log it as it is.
    const bool remplace = ok && tache.Resultat() == TacheTelechargement::Issue::Remplace;
    if (issue) {
        issue->issue = tache.Resultat();
        issue->raison = remplace ? QString() : raisonEchec(tache, cheminDistant, serveur);
        if (!remplace && issue->raison.isEmpty())
            issue->raison = QStringLiteral("The download of %1 was cancelled.").arg(cheminDistant);
    }
    return remplace;
}

bool TelechargerFichier(const QString& caption, const QString& serveur, const QString& cheminDistant,
                        const QString& cheminLocal, int tentatives, bool verifierEmpreinte,
                        IssueTelechargement* issue)
{
    TfTelechargement dialogue;
    fTelechargement = &dialogue;
    bool resultat = false;
    // Each attempt overwrites issue, and the first success ends the loop. With tentatives at zero
    // or below nothing is tried, the result is false and issue keeps what the caller put there.
    for (int i = 0; i < tentatives && !resultat; ++i)
        resultat =
            dialogue.Telecharger(caption, serveur, cheminDistant, cheminLocal, verifierEmpreinte, issue);
    fTelechargement = nullptr;
    return resultat;
}

QString AdresseServeurMiseAJour()
{
    // An absent value becomes an empty string, which AdresseSurServeur passes on as "no server"
    // and Telecharger reports as such.
    return StockRegistre().lireTexte(QStringLiteral("UpdateServer")).value_or(QString());
}

QString AdresseSurServeur(const QString& serveur, const QString& chemin)
{
    QString base = serveur.trimmed();
    if (base.isEmpty())
        return {};
    // The path brings its own leading "/", so those ending the server go: a server ending in "//"
    // with "/a b.txt" yields a single slash and "a%20b.txt". Blanks are the only characters
    // escaped here.
    while (base.endsWith(u'/'))
        base.chop(1);
    QString suite = chemin;
    return base + suite.replace(u' ', QStringLiteral("%20"));
}
